#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

/** The frames of a filmstrip: equal frames stacked top to bottom, each handed
    out as an image of its own. Message thread only.

    Made from a strip image, a frame is a view into it. Made from a PNG written
    by our image generator, a frame is decoded from the file on its own and only
    the last few are kept: the whole strip (for the dim knob 650 x 83,200
    pixels, 216 MB) is never held. The generator stores the rows unfiltered in
    bands of equal height, each band one IDAT chunk that starts a deflate
    segment of its own, so a frame needs only the bands its rows lie in. A PNG
    laid out any other way gives no frames; its pixels, frame for frame, are
    those of the whole file's decoding. */
class FilmstripFrames
{
public:
    /** Frames cut from a strip image; the frame height is the image height
        divided by the count, rounded down. */
    static std::shared_ptr<FilmstripFrames> fromImage (const juce::Image& strip, int frameCount);

    /** Frames decoded from a PNG in memory, which must outlive this object;
        `framesKept` decoded frames are kept for the next request. */
    static std::shared_ptr<FilmstripFrames> fromPng (const void* data, size_t size, int frameCount, int framesKept);

    ~FilmstripFrames();

    /** False when there is nothing to show: a null strip, a PNG laid out
        otherwise, or frames less than a pixel high. */
    bool isValid() const noexcept           { return frameWidth > 0 && frameHeight > 0 && numFrames > 0; }

    int getNumFrames() const noexcept       { return numFrames; }
    int getFrameWidth() const noexcept      { return frameWidth; }
    int getFrameHeight() const noexcept     { return frameHeight; }

    /** The frame, or a null image when the index is out of range or the frame
        does not decode. */
    juce::Image getFrame (int index);

    /** The strip image the frames are cut from; null for frames from a PNG. */
    const juce::Image& getStripImage() const noexcept   { return strip; }

private:
    struct Band
    {
        const juce::uint8* data = nullptr;
        size_t size = 0;
    };

    FilmstripFrames() = default;

    bool indexPng (const void* data, size_t size);
    juce::Image decodeFrame (int index) const;

    juce::Image strip;
    int numFrames = 0, frameWidth = 0, frameHeight = 0;

    std::vector<Band> bands;
    int rowsPerBand = 0;
    size_t framesToKeep = 0;
    std::vector<std::pair<int, juce::Image>> recentFrames;   // the latest first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FilmstripFrames)
};
