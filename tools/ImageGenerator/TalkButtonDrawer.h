#pragma once

#include "CaptionPainter.h"

/** Draws the three faces of the push-to-talk button, in the button's own
    coordinates (765 x 405).
*/
class TalkButtonDrawer
{
public:
    enum class State { up, hover, down };

    explicit TalkButtonDrawer (const CaptionPainter& captions);

    void draw (juce::Graphics& g, State state) const;

private:
    const CaptionPainter& captions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TalkButtonDrawer)
};
