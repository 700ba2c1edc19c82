#pragma once

#include <juce_graphics/juce_graphics.h>

/** Draws the on/off switch images, in pixels of the image they fill. */
class SwitchDrawer
{
public:
    SwitchDrawer() = default;

    /** The round lamp used by the behaviour and settings switches (and the status icon). */
    void drawLampSwitch (juce::Graphics& g, juce::Rectangle<float> area, bool on) const;

    /** The lamp greyed out and struck through, for a choice that is barred. */
    void drawBarredSwitch (juce::Graphics& g, juce::Rectangle<float> area) const;

    /** The square compact-view switch: a small window when on, a large one when off. */
    void drawCompactSwitch (juce::Graphics& g, juce::Rectangle<float> area, bool on) const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchDrawer)
};
