#pragma once

#include <juce_graphics/juce_graphics.h>

/** Draws the faces of the small text boxes: the MIDI note box, the keyboard
    key box (which leaves a bay on its right for the lock icon it draws) and
    the knob's dB entry box.
*/
class InputWindowDrawer
{
public:
    InputWindowDrawer() = default;

    /** A plain entry box, in the box's own coordinates. */
    void drawEntryBox (juce::Graphics& g, juce::Rectangle<float> area) const;

    /** The key box: text on the left, the lock icon at x 87 in a bay on the right. */
    void drawKeyBox (juce::Graphics& g, juce::Rectangle<float> area) const;

    /** The dB box, in pixels: it is stretched unevenly onto an 84 x 46 box,
        so it keeps its corners small.
    */
    void drawValueBox (juce::Graphics& g, juce::Rectangle<float> area) const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputWindowDrawer)
};
