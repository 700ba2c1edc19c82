#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VarnockAudioProcessor;

/** The gear in the corner of every full screen. */
class SettingsButtons : public juce::ImageComponent
{
public:
    SettingsButtons (VarnockAudioProcessor& processorToUse, const juce::Image& gearImage);
    ~SettingsButtons() override;

    juce::MouseCursor getMouseCursor() override;

private:
    [[maybe_unused]] VarnockAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsButtons)
};
