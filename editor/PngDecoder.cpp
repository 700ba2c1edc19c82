#include "editor/PngDecoder.h"

// Where the framework reads PNG through the system's libpng (Debian's build
// of it, which this project uses on Linux), that library is linked into every
// program already. Elsewhere the framework carries its own hidden copy, and
// every PNG is left to the framework's reader.
#if ! JUCE_INCLUDE_PNGLIB_CODE
 #define VARNOCK_USE_SYSTEM_LIBPNG 1
#else
 #define VARNOCK_USE_SYSTEM_LIBPNG 0
#endif

#if VARNOCK_USE_SYSTEM_LIBPNG

#include <png.h>

#include <csetjmp>
#include <cstring>

namespace
{
    using Outcome = PngDecoder::Outcome;

    struct MemorySource
    {
        const unsigned char* data;
        size_t size;
        size_t position;
    };

    void readFromMemory (png_structp png, png_bytep destination, png_size_t length)
    {
        auto& source = *static_cast<MemorySource*> (png_get_io_ptr (png));

        if (length > source.size - source.position)
            png_error (png, "truncated");   // does not return

        std::memcpy (destination, source.data + source.position, length);
        source.position += length;
    }

    // Back to the setjmp of the function that called libpng, quietly: were
    // the callback to return, libpng would print the message first.
    [[noreturn]] void onError (png_structp png, png_const_charp)    { png_longjmp (png, 1); }
    void onWarning (png_structp, png_const_charp)                   {}

    struct Header
    {
        png_uint_32 width = 0, height = 0;
        bool hasAlpha = false;
    };

    /* The functions that call libpng hold only trivially destructible locals,
       so a jump back to their setjmp skips no destructor. */

    /** Reads the header and asks for the framework reader's transformations, in
        its order: 8-bit RGBA rows, whatever the stored colour type. */
    Outcome readHeader (png_structp png, png_infop info, Header& header) noexcept
    {
        if (setjmp (png_jmpbuf (png)) != 0)
            return Outcome::failed;

        png_read_info (png, info);

        int bitDepth = 0, colourType = 0, interlaceType = 0;
        png_get_IHDR (png, info, &header.width, &header.height, &bitDepth, &colourType, &interlaceType, nullptr, nullptr);

        // The rows of an interlaced image arrive in passes, not top to bottom.
        if (interlaceType != PNG_INTERLACE_NONE)
            return Outcome::unsupported;

        if (bitDepth == 16)
            png_set_strip_16 (png);

        if (colourType == PNG_COLOR_TYPE_PALETTE)
            png_set_expand (png);

        if (bitDepth < 8)
            png_set_expand (png);

        if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_gray_to_rgb (png);

        png_bytep transparentAlpha = nullptr;
        png_color_16p transparentColour = nullptr;
        int numTransparent = 0;
        png_get_tRNS (png, info, &transparentAlpha, &numTransparent, &transparentColour);

        header.hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || numTransparent != 0;

        if (png_get_valid (png, info, PNG_INFO_tRNS))
            png_set_expand (png);

        png_set_add_alpha (png, 0xff, PNG_FILLER_AFTER);
        png_read_update_info (png, info);

        if (png_get_rowbytes (png, info) != (size_t) header.width * 4)
            return Outcome::failed;

        return Outcome::decoded;
    }

    /** Decodes row after row into the image, converting each as the framework's
        reader does; looks at the flag before each row. */
    Outcome readRows (png_structp png, png_infop info, png_bytep row, const juce::Image::BitmapData* pixels,
                      bool hasAlpha, const std::atomic<bool>* cancelled) noexcept
    {
        if (setjmp (png_jmpbuf (png)) != 0)
            return Outcome::failed;

        for (int y = 0; y < pixels->height; ++y)
        {
            if (cancelled->load (std::memory_order_relaxed))
                return Outcome::cancelled;

            png_read_row (png, row, nullptr);
            PngDecoder::storeRgbaRow (row, pixels->getLinePointer (y), pixels->width, pixels->pixelStride, hasAlpha);
        }

        png_read_end (png, info);
        return Outcome::decoded;
    }

    /** Owns libpng's two structures for one decode. */
    struct Reader
    {
        Reader()
        {
            png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);

            if (png != nullptr)
                info = png_create_info_struct (png);
        }

        ~Reader()
        {
            if (png != nullptr)
                png_destroy_read_struct (&png, info != nullptr ? &info : nullptr, nullptr);
        }

        bool isValid() const noexcept   { return png != nullptr && info != nullptr; }

        png_structp png = nullptr;
        png_infop info = nullptr;

        JUCE_DECLARE_NON_COPYABLE (Reader)
    };
}

bool PngDecoder::isAvailable() noexcept
{
    return true;
}

juce::Image PngDecoder::decode (const void* data, size_t size, const std::atomic<bool>& cancelled, Outcome& outcome)
{
    constexpr size_t signatureSize = 8;

    if (data == nullptr || size < signatureSize
        || png_sig_cmp (static_cast<png_const_bytep> (data), 0, signatureSize) != 0)
    {
        outcome = Outcome::unsupported;
        return {};
    }

    Reader reader;

    if (! reader.isValid())
    {
        outcome = Outcome::failed;
        return {};
    }

    MemorySource source { static_cast<const unsigned char*> (data), size, 0 };
    png_set_read_fn (reader.png, &source, readFromMemory);

    Header header;
    outcome = readHeader (reader.png, reader.info, header);

    if (outcome != Outcome::decoded)
        return {};

    if (header.width == 0 || header.height == 0
        || header.width > (png_uint_32) std::numeric_limits<int>::max() / 4
        || header.height > (png_uint_32) std::numeric_limits<int>::max())
    {
        outcome = Outcome::failed;
        return {};
    }

    // Every pixel is written below, so the image need not be cleared first.
    juce::Image image (header.hasAlpha ? juce::Image::ARGB : juce::Image::RGB,
                       (int) header.width, (int) header.height, false);

    image.getProperties()->set ("originalImageHadAlpha", image.hasAlphaChannel());

    // As the framework's reader: the image type may not give what was asked for.
    const auto hasAlpha = image.hasAlphaChannel();

    juce::HeapBlock<png_byte> row ((size_t) header.width * 4);

    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        outcome = readRows (reader.png, reader.info, row.get(), &pixels, hasAlpha, &cancelled);
    }

    if (outcome != Outcome::decoded)
        return {};

    return image;
}

#else

bool PngDecoder::isAvailable() noexcept
{
    return false;
}

juce::Image PngDecoder::decode (const void*, size_t, const std::atomic<bool>&, Outcome& outcome)
{
    outcome = Outcome::unsupported;
    return {};
}

#endif

void PngDecoder::storeRgbaRow (const unsigned char* source, juce::uint8* destination, int width, int pixelStride,
                               bool hasAlpha) noexcept
{
    if (hasAlpha)
    {
        for (int x = 0; x < width; ++x)
        {
            auto* pixel = reinterpret_cast<juce::PixelARGB*> (destination);
            pixel->setARGB (source[3], source[0], source[1], source[2]);
            pixel->premultiply();
            destination += pixelStride;
            source += 4;
        }
    }
    else
    {
        for (int x = 0; x < width; ++x)
        {
            reinterpret_cast<juce::PixelRGB*> (destination)->setARGB (0, source[0], source[1], source[2]);
            destination += pixelStride;
            source += 4;
        }
    }
}

juce::Image PngDecoder::decode (const void* data, size_t size)
{
    const std::atomic<bool> never { false };
    auto outcome = Outcome::failed;
    return decode (data, size, never, outcome);
}
