#pragma once

#include <juce_graphics/juce_graphics.h>

/** The push-to-talk button's pictures, in the button's own coordinates
    (765 x 405; the pictures hold twice as many pixels).

    The status caption under PUSH TO TALK ("MIC MUTED", "MIC OPEN") has
    pictures of its own, each covering `statusBand` across the button: the
    button draws it over its face only while it is large enough to be read.
*/
namespace TalkButtonLayout
{
    inline constexpr float width = 765.0f, height = 405.0f;

    inline const juce::Rectangle<float> statusBand { 0.0f, 266.0f, width, 40.0f };

    /** The caption's font height at full size. */
    inline constexpr float statusCaptionHeight = 13.0f;

    /** Below this font height in screen pixels the caption is a smudge. */
    inline constexpr float smallestReadableCaptionHeight = 10.0f;
}
