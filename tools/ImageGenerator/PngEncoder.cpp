#include "PngEncoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
    constexpr int bytesPerPixel = 4;
    constexpr int rowsPerBand = 128;
    constexpr int compressionLevel = 4;

    constexpr juce::uint8 signature[] { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

    // PNG stores straight (not premultiplied) RGBA, whereas the renderer keeps
    // premultiplied ARGB. Rows are stored unfiltered (filter type 0): on these
    // images, with their large flat and transparent areas, that compresses
    // better than PNG's predictors and costs nothing to compute.
    void appendStraightRgbaRow (const juce::Image::BitmapData& pixels, int y, std::vector<juce::uint8>& out)
    {
        out.push_back (0);
        const auto start = out.size();
        out.resize (start + (size_t) pixels.width * bytesPerPixel);
        auto* dest = out.data() + start;

        for (int x = 0; x < pixels.width; ++x)
        {
            juce::PixelARGB pixel;
            std::memcpy (&pixel, pixels.getPixelPointer (x, y), sizeof (pixel));
            pixel.unpremultiply();

            *dest++ = pixel.getRed();
            *dest++ = pixel.getGreen();
            *dest++ = pixel.getBlue();
            *dest++ = pixel.getAlpha();
        }
    }

    void writeChunk (juce::OutputStream& out, const char* type, const void* data, size_t size, bool& ok)
    {
        auto crc = crc32 (0L, nullptr, 0);
        crc = crc32 (crc, reinterpret_cast<const Bytef*> (type), 4);

        if (size > 0)
            crc = crc32 (crc, static_cast<const Bytef*> (data), (uInt) size);

        ok = ok && out.writeIntBigEndian ((int) size)
                && out.write (type, 4)
                && (size == 0 || out.write (data, size))
                && out.writeIntBigEndian ((int) (juce::uint32) crc);
    }
}

PngEncoder::PngEncoder (WorkerPool& workerPool)
    : workers (workerPool)
{
}

PngEncoder::Band PngEncoder::encodeBand (const juce::Image::BitmapData& pixels, int firstRow, int endRow, bool isLast)
{
    Band band;

    std::vector<juce::uint8> rows;
    rows.reserve ((size_t) (endRow - firstRow) * ((size_t) pixels.width * bytesPerPixel + 1));

    for (int y = firstRow; y < endRow; ++y)
        appendStraightRgbaRow (pixels, y, rows);

    band.rawSize = rows.size();
    band.checksum = adler32 (adler32 (0L, nullptr, 0), rows.data(), (uInt) rows.size());

    z_stream stream {};

    // Raw deflate segments: the zlib header and checksum are written once for the whole image.
    if (deflateInit2 (&stream, compressionLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return band;

    const auto capacity = (size_t) deflateBound (&stream, (uLong) rows.size()) + 64;
    band.compressed.setSize (capacity);

    stream.next_in = rows.data();
    stream.avail_in = (uInt) rows.size();
    stream.next_out = static_cast<Bytef*> (band.compressed.getData());
    stream.avail_out = (uInt) capacity;

    // A sync flush ends a segment on a byte boundary without marking the
    // stream as finished, so the next band's segment can follow it.
    const auto result = deflate (&stream, isLast ? Z_FINISH : Z_SYNC_FLUSH);

    band.ok = stream.avail_in == 0 && stream.avail_out > 0
                && (isLast ? result == Z_STREAM_END : result == Z_OK);
    band.compressed.setSize (capacity - stream.avail_out);
    deflateEnd (&stream);
    return band;
}

bool PngEncoder::write (const juce::Image& image, juce::OutputStream& out) const
{
    if (! image.isValid() || image.getFormat() != juce::Image::ARGB)
        return false;

    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    const auto height = image.getHeight();
    const auto numBands = (height + rowsPerBand - 1) / rowsPerBand;

    std::vector<Band> bands ((size_t) numBands);

    workers.runAll (numBands, [&] (int index)
    {
        const auto firstRow = index * rowsPerBand;
        bands[(size_t) index] = encodeBand (pixels, firstRow, juce::jmin (height, firstRow + rowsPerBand), index == numBands - 1);
    });

    auto checksum = adler32 (0L, nullptr, 0);

    for (const auto& band : bands)
    {
        if (! band.ok)
            return false;

        checksum = adler32_combine (checksum, band.checksum, (z_off_t) band.rawSize);
    }

    auto ok = out.write (signature, sizeof (signature));

    juce::MemoryOutputStream header;
    header.writeIntBigEndian (image.getWidth());
    header.writeIntBigEndian (height);
    header.writeByte (8);   // bits per channel
    header.writeByte (6);   // colour type: RGBA
    header.writeByte (0);   // deflate
    header.writeByte (0);   // filter method 0 (each row says which filter it uses)
    header.writeByte (0);   // not interlaced
    writeChunk (out, "IHDR", header.getData(), header.getDataSize(), ok);

    for (size_t index = 0; index < bands.size(); ++index)
    {
        juce::MemoryOutputStream data;

        if (index == 0)
        {
            data.writeByte ((char) 0x78);   // deflate with a 32 KB window
            data.writeByte ((char) 0x9c);   // default level; makes the header a multiple of 31
        }

        data << bands[index].compressed;

        if (index == bands.size() - 1)
            data.writeIntBigEndian ((int) (juce::uint32) checksum);

        writeChunk (out, "IDAT", data.getData(), data.getDataSize(), ok);
    }

    writeChunk (out, "IEND", nullptr, 0, ok);
    return ok;
}

bool PngEncoder::startsWithPngHeader (juce::InputStream& in, int width, int height)
{
    // Signature, then the IHDR chunk's length and type, then width and height.
    juce::uint8 start[24] {};

    if (in.read (start, (int) sizeof (start)) != (int) sizeof (start))
        return false;

    return std::equal (std::begin (signature), std::end (signature), start)
        && std::memcmp (start + 12, "IHDR", 4) == 0
        && (int) juce::ByteOrder::bigEndianInt (start + 16) == width
        && (int) juce::ByteOrder::bigEndianInt (start + 20) == height;
}
