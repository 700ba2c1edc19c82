#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VarnockAudioProcessor;

/** The gear in the corner of every full screen: each press opens a new
    settings window for the processor. */
class SettingsButtons : public juce::ImageComponent
{
public:
    SettingsButtons (VarnockAudioProcessor& processorToUse, const juce::Image& gearImage);
    ~SettingsButtons() override;

    void mouseDown (const juce::MouseEvent&) override;
    juce::MouseCursor getMouseCursor() override;

private:
    VarnockAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsButtons)
};
