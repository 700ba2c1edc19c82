#pragma once

#include "CaptionPainter.h"

/** The parts that every editor screen shares: backdrop, header band with the
    product name, and the settings gear's socket and caption.
*/
class WindowChrome
{
public:
    explicit WindowChrome (const CaptionPainter& captions);

    /** Backdrop and header band for a full screen of the given size. */
    void drawScreenBase (juce::Graphics& g, float width, float height) const;

    void drawBrand (juce::Graphics& g, juce::Rectangle<float> area, float textHeight) const;

    void drawSettingsGearSocket (juce::Graphics& g) const;

    /** A round well that a switch image is set into; the margin is how far
        the well reaches beyond the switch, as a fraction of its width.
    */
    static void drawSwitchSocket (juce::Graphics& g, juce::Rectangle<float> switchBounds, float margin = 0.16f);

private:
    const CaptionPainter& captions;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowChrome)
};
