#pragma once

#include "CaptionPainter.h"
#include "WorkerPool.h"

/** Draws the dim knob's filmstrip: square frames stacked top to bottom,
    frame 0 at the lowest dim level and the last frame at 0 dB.

    The parts that do not move, captions included, are drawn once into a
    frame-sized image; the frames are then finished in parallel, each in an
    image of its own, and copied into the strip. Only the static layer uses
    the typeface, which must not be used from several threads at once.
*/
class KnobFilmstripDrawer
{
public:
    static constexpr int numFrames = 128;
    static constexpr int frameSize = 650;

    KnobFilmstripDrawer (const CaptionPainter& captions, WorkerPool& workers);

    /** Draws every frame into a cleared ARGB strip of frameSize x (frameSize * numFrames). */
    void draw (juce::Image& strip) const;

    /** The pointer's angle for a frame, in radians clockwise from 12 o'clock. */
    static float angleForFrame (int frame);

private:
    juce::Image drawStaticLayer() const;
    static void drawMovingParts (juce::Graphics& g, float angle);

    const CaptionPainter& captions;
    WorkerPool& workers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KnobFilmstripDrawer)
};
