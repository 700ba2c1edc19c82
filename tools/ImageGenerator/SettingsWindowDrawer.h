#pragma once

#include "CaptionPainter.h"

/** Draws the settings window's background: the five headings above the
    credit lists and the switches, the sockets of the two switches and the
    product mark. The window draws the version, link, labels and credit
    lines itself on top.
*/
class SettingsWindowDrawer
{
public:
    explicit SettingsWindowDrawer (const CaptionPainter& captions);

    void draw (juce::Graphics& g) const;

private:
    void drawHeading (juce::Graphics& g, const juce::String& text, float x, float firstLineY, float width) const;
    void drawProductMark (juce::Graphics& g, juce::Rectangle<float> area) const;

    const CaptionPainter& captions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsWindowDrawer)
};
