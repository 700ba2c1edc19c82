#pragma once

#include "WorkerPool.h"

#include <juce_graphics/juce_graphics.h>

/** Encodes ARGB images as PNG, compressing bands of rows in parallel.

    The bands are independent deflate segments joined into the single
    stream that PNG requires; this keeps the knob's filmstrip, some two
    hundred megabytes of pixels, from taking most of the build's time.
    Each band is an IDAT chunk of its own and its rows are unfiltered: the
    editor decodes the knob's frames one at a time from the bands they lie
    in, and relies on that layout.
*/
class PngEncoder
{
public:
    explicit PngEncoder (WorkerPool& workers);

    /** Returns false when the image is not ARGB, compression fails or the stream refuses the data. */
    bool write (const juce::Image& image, juce::OutputStream& out) const;

    /** True when the stream starts with a PNG signature and a header of the given size. */
    static bool startsWithPngHeader (juce::InputStream& in, int width, int height);

private:
    struct Band
    {
        juce::MemoryBlock compressed;
        unsigned long checksum = 0;   // Adler-32 of the band's uncompressed rows
        size_t rawSize = 0;
        bool ok = false;
    };

    static Band encodeBand (const juce::Image::BitmapData& pixels, int firstRow, int endRow, bool isLast);

    WorkerPool& workers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PngEncoder)
};
