#pragma once

#include "CaptionPainter.h"
#include "WindowChrome.h"

/** Draws the four window backgrounds in window coordinates: every caption
    sits next to the control that the editor places over it.
*/
class ScreenBackgrounds
{
public:
    explicit ScreenBackgrounds (const CaptionPainter& captions);

    void drawFunctionSelection (juce::Graphics& g) const;
    void drawMicChannel (juce::Graphics& g) const;
    void drawOutputChannel (juce::Graphics& g) const;
    void drawCompact (juce::Graphics& g) const;

private:
    void drawFunctionPanel (juce::Graphics& g, juce::Rectangle<float> clickArea, juce::Rectangle<float> lockMark,
                            const juce::String& title, const juce::Path& icon, const juce::String& description) const;
    void drawBehaviourRow (juce::Graphics& g) const;
    void drawTriggerRow (juce::Graphics& g) const;
    void drawLevelMeterWell (juce::Graphics& g) const;

    const CaptionPainter& captions;
    WindowChrome chrome;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScreenBackgrounds)
};
