/*
 * Hands out filmstrip frames either as clipped views into a strip image or, for a PNG in memory,
 * by decoding just one frame's rows from the file's compressed data. indexPng walks the chunks
 * once, checks the header for 8-bit non-interlaced RGBA, records each IDAT chunk as a band
 * pointing into the caller's buffer, and strips the zlib header from the first. It then inflates
 * that first band once to learn how many rows every band holds. getFrame serves frames from a
 * small most-recent-first list; on a miss, decodeFrame inflates each band the frame touches, from
 * its start, and converts the rows it needs.
 */
#include "editor/FilmstripFrames.h"

#include "editor/PngDecoder.h"

#include <algorithm>
#include <cstring>

namespace
{
    constexpr juce::uint8 pngSignature[] { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    constexpr int bytesPerPixel = 4;

    // A width of 650 gives 1 + 2600 = 2601 bytes per row.
    size_t bytesPerRow (int width) noexcept
    {
        // The filter type byte, then straight RGBA samples.
        return 1 + (size_t) width * bytesPerPixel;
    }

    /** A band's rows come out of a deflate segment that owes nothing to the bands before it. */
    class BandReader
    {
    public:
        // The memory stream neither copies nor owns the bytes, and the inflater reads raw deflate
        // with no zlib header, so a band must start at deflate data.
        BandReader (const juce::uint8* data, size_t size)
            : source (data, size, false),
              inflater (&source, false, juce::GZIPDecompressorInputStream::deflateFormat)
        {
        }

        /** Reads one whole unfiltered row; false for anything else. */
        bool readRow (juce::uint8* row, size_t rowBytes)
        {
            // A short read means the band ran out; only filter 0 (None) is accepted, since other
            // filters refer to neighbouring bytes or the previous row.
            return inflater.read (row, (int) rowBytes) == (int) rowBytes && row[0] == 0;
        }

        // Inflates to the end of the segment through one scratch buffer, counting bytes; run on
        // the first band only, to learn its row count.
        juce::int64 countRemainingBytes (juce::uint8* scratch, size_t scratchSize)
        {
            juce::int64 total = 0;

            for (int read; (read = inflater.read (scratch, (int) scratchSize)) > 0;)
                total += read;

            return total;
        }

    private:
        juce::MemoryInputStream source;
        juce::GZIPDecompressorInputStream inflater;

        JUCE_DECLARE_NON_COPYABLE (BandReader)
    };
}

FilmstripFrames::~FilmstripFrames() = default;

std::shared_ptr<FilmstripFrames> FilmstripFrames::fromImage (const juce::Image& stripImage, int frameCount)
{
    // Built with new because the constructor is private, which make_shared cannot reach.
    std::shared_ptr<FilmstripFrames> frames (new FilmstripFrames());
    frames->strip = stripImage;
    frames->numFrames = juce::jmax (0, frameCount);

    if (stripImage.isValid() && frameCount > 0)
    {
        frames->frameWidth = stripImage.getWidth();
        // Leftover rows are dropped: a strip 1000 high with 3 frames gives frames 333 high, and
        // the bottom row is never shown.
        frames->frameHeight = stripImage.getHeight() / frameCount;
    }

    return frames;
}

std::shared_ptr<FilmstripFrames> FilmstripFrames::fromPng (const void* data, size_t size, int frameCount, int framesKept)
{
    std::shared_ptr<FilmstripFrames> frames (new FilmstripFrames());
    frames->numFrames = juce::jmax (0, frameCount);
    // A framesKept below 1 still keeps one decoded frame.
    frames->framesToKeep = (size_t) juce::jmax (1, framesKept);

    // Failure leaves zero sizes, so isValid is false and getFrame returns null images.
    if (frameCount <= 0 || ! frames->indexPng (data, size))
    {
        frames->bands.clear();
        frames->frameWidth = frames->frameHeight = 0;
    }

    return frames;
}

bool FilmstripFrames::indexPng (const void* data, size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (bytes == nullptr || size < sizeof (pngSignature) || std::memcmp (bytes, pngSignature, sizeof (pngSignature)) != 0)
        return false;

    constexpr size_t chunkOverhead = 12;    // length, type and checksum
    auto position = sizeof (pngSignature);
    juce::int64 width = 0, height = 0;
    bool straightRgba = false;

    // A chunk is a 4-byte big-endian length, a 4-byte type, its content and a 4-byte checksum,
    // which is not checked; the walk stops at IEND or when fewer than 12 bytes remain.
    while (size - position >= chunkOverhead)
    {
        const auto length = (size_t) juce::ByteOrder::bigEndianInt (bytes + position);
        const auto* type = bytes + position + 4;
        const auto* content = bytes + position + 8;

        // Compared against the remaining size, so a huge length cannot overflow; a chunk running
        // past the end rejects the file.
        if (length > size - position - chunkOverhead)
            return false;

        if (std::memcmp (type, "IHDR", 4) == 0 && length == 13)
        {
            width = (juce::int64) juce::ByteOrder::bigEndianInt (content);
            height = (juce::int64) juce::ByteOrder::bigEndianInt (content + 4);

            // 8-bit RGBA, deflate, the standard filters, not interlaced.
            straightRgba = content[8] == 8 && content[9] == 6 && content[10] == 0 && content[11] == 0 && content[12] == 0;
        }
        else if (std::memcmp (type, "IDAT", 4) == 0)
        {
            // Bands point into the caller's buffer, which must therefore outlive this object;
            // other chunk types are skipped.
            bands.push_back ({ content, length });
        }
        else if (std::memcmp (type, "IEND", 4) == 0)
        {
            break;
        }

        position += length + chunkOverhead;
    }

    // The width cap keeps a row's byte count far inside the int used for reads; each frame needs
    // at least one row.
    if (! straightRgba || width <= 0 || height <= 0 || width > 65536 || height > std::numeric_limits<int>::max()
        || bands.empty() || height < numFrames)
        return false;

    // The first band carries the zlib header, which a deflate segment does not have.
    auto& first = bands.front();

    // A zlib header has method 8 in the first byte's low nibble, no preset-dictionary flag, and
    // both bytes as a big-endian number divisible by 31: 0x78 0x9C is 30876 = 31 x 996.
    if (first.size < 2 || (first.data[0] & 0x0f) != 8 || (first.data[1] & 0x20) != 0
        || ((first.data[0] << 8) | first.data[1]) % 31 != 0)
        return false;

    first.data += 2;
    first.size -= 2;

    const auto rowBytes = bytesPerRow ((int) width);
    juce::HeapBlock<juce::uint8> scratch (rowBytes);
    // The first band's inflated size sets every band's height: 26010 bytes at 2601 a row is 10
    // rows. It must be whole rows, at least one, and no more than the image.
    const auto firstBandBytes = BandReader (first.data, first.size).countRemainingBytes (scratch.get(), rowBytes);

    if (firstBandBytes <= 0 || firstBandBytes % (juce::int64) rowBytes != 0 || firstBandBytes / (juce::int64) rowBytes > height)
        return false;

    rowsPerBand = (int) (firstBandBytes / (juce::int64) rowBytes);

    // The band count must equal height divided by rowsPerBand, rounded up: 83 rows in 10-row bands
    // need 9 chunks, the last one shorter.
    if ((size_t) ((height + rowsPerBand - 1) / rowsPerBand) != bands.size())
        return false;

    frameWidth = (int) width;
    // Rows past numFrames times frameHeight are never decoded.
    frameHeight = (int) height / numFrames;
    return true;
}

juce::Image FilmstripFrames::getFrame (int index)
{
    if (! isValid() || index < 0 || index >= numFrames)
        return {};

    if (strip.isValid())
        return strip.getClippedImage ({ 0, index * frameHeight, frameWidth, frameHeight });

    const auto kept = std::find_if (recentFrames.begin(), recentFrames.end(),
                                    [index] (const auto& entry) { return entry.first == index; });

    if (kept != recentFrames.end())
    {
        // A hit moves to the front, so the list runs from latest use to oldest and the oldest is
        // dropped first.
        std::rotate (recentFrames.begin(), kept, kept + 1);
        return recentFrames.front().second;
    }

    auto frame = decodeFrame (index);

    // Failed decodes are not kept, so each request for such a frame decodes again.
    if (! frame.isValid())
        return {};

    recentFrames.insert (recentFrames.begin(), { index, frame });

    // One entry is added at a time, so one removal holds the list at framesToKeep.
    if (recentFrames.size() > framesToKeep)
        recentFrames.pop_back();

    return frame;
}

juce::Image FilmstripFrames::decodeFrame (int index) const
{
    // With 83-row frames, frame 3 spans rows 249 to 331.
    const auto firstRow = index * frameHeight;
    const auto endRow = firstRow + frameHeight;
    const auto rowBytes = bytesPerRow (frameWidth);
    juce::HeapBlock<juce::uint8> row (rowBytes);

    // Every pixel is written below, so the image need not be cleared first.
    juce::Image frame (juce::Image::ARGB, frameWidth, frameHeight, false);
    const juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::writeOnly);

    // A deflate segment can only be read from its start: with 10-row bands, rows 249 to 331 begin
    // at band 24, and rows 240 to 248 are read and discarded. The loop stops at the first band
    // starting at or past endRow.
    for (auto band = firstRow / rowsPerBand; band * rowsPerBand < endRow; ++band)
    {
        // A band missing for these rows makes the whole frame null rather than partly drawn.
        if ((size_t) band >= bands.size())
            return {};

        BandReader reader (bands[(size_t) band].data, bands[(size_t) band].size);
        const auto bandEnd = juce::jmin (endRow, (band + 1) * rowsPerBand);

        for (auto y = band * rowsPerBand; y < bandEnd; ++y)
        {
            if (! reader.readRow (row.get(), rowBytes))
                return {};

            // Rows before the frame are only inflated; the filter byte is skipped and the samples
            // go to frame row y - firstRow.
            if (y >= firstRow)
                PngDecoder::storeRgbaRow (row.get() + 1, pixels.getLinePointer (y - firstRow), frameWidth, pixels.pixelStride, true);
        }
    }

    return frame;
}
