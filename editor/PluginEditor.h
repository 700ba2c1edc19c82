#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class VarnockAudioProcessor;

/** The instance's window. */
class VarnockProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit VarnockProcessorEditor (VarnockAudioProcessor& processorToEdit);
    ~VarnockProcessorEditor() override;

    void paint (juce::Graphics& g) override;

    /** Shows or hides the tool tips of every control. */
    void setToolTipsEnabled (bool shouldBeEnabled);
    bool areToolTipsEnabled() const noexcept    { return toolTipsEnabled; }

private:
    VarnockAudioProcessor& processor;
    juce::Image background;
    bool toolTipsEnabled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VarnockProcessorEditor)
};
