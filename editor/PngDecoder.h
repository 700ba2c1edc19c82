#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <cstddef>

/** Decodes a PNG held in memory into the same image that the framework's own
    PNG reader gives for it (same pixel format, same premultiplied pixels, same
    "originalImageHadAlpha" property), but one row at a time straight into the
    image: no second copy of the pixels is made (the framework's reader holds
    the whole picture twice while it converts), and a decode can be given up
    between two rows. Any thread. */
namespace PngDecoder
{
    enum class Outcome
    {
        decoded,        // the image is valid
        cancelled,      // the flag was raised before the last row
        unsupported,    // not a PNG, or an interlaced one: the framework's reader can take it
        failed          // a damaged PNG
    };

    /** False where the framework keeps its own copy of libpng to itself: then
        every PNG is `unsupported` here and left to the framework's reader. */
    bool isAvailable() noexcept;

    /** Reads the PNG; `cancelled` is looked at before every row. */
    juce::Image decode (const void* data, size_t size, const std::atomic<bool>& cancelled, Outcome& outcome);

    /** Converts one row of 8-bit straight RGBA samples into the image's pixels
        (premultiplied ARGB, or RGB when the image has no alpha), as the
        framework's reader does. */
    void storeRgbaRow (const unsigned char* rgba, juce::uint8* destination, int width, int pixelStride,
                       bool hasAlpha) noexcept;

    /** The same without a way to give up. */
    juce::Image decode (const void* data, size_t size);
}
