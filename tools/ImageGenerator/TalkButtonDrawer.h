#pragma once

#include "CaptionPainter.h"

/** Draws the three faces of the push-to-talk button, in the button's own
    coordinates (765 x 405), and the status captions that go over them.
*/
class TalkButtonDrawer
{
public:
    enum class State { up, hover, down };

    explicit TalkButtonDrawer (const CaptionPainter& captions);

    /** The face without its status caption. */
    void draw (juce::Graphics& g, State state) const;

    /** The status caption drawn over a face, in the picture of the caption's
        band: "MIC OPEN" or "MIC MUTED", in the ink of that face. */
    void drawStatus (juce::Graphics& g, State state, bool micOpen) const;

private:
    static juce::Rectangle<float> faceAreaFor (State state);

    const CaptionPainter& captions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TalkButtonDrawer)
};
