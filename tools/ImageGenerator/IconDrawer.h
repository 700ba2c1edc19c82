#pragma once

#include <juce_graphics/juce_graphics.h>

/** Draws the small icons: lock marks, the refusal cursor and the settings gear,
    each in pixels of the image it fills.
*/
class IconDrawer
{
public:
    IconDrawer() = default;

    void drawLock (juce::Graphics& g, juce::Rectangle<float> area, bool locked) const;

    /** The mark over a function that another instance already holds. */
    void drawWarningLock (juce::Graphics& g, juce::Rectangle<float> area) const;

    void drawRefusalCursor (juce::Graphics& g, juce::Rectangle<float> area) const;

    void drawSettingsGear (juce::Graphics& g, juce::Rectangle<float> area) const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IconDrawer)
};
