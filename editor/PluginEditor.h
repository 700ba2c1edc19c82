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

private:
    VarnockAudioProcessor& processor;
    juce::Image background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VarnockProcessorEditor)
};
