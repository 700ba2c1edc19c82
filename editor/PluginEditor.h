#pragma once

#include "editor/ToolTips.h"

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
    bool areToolTipsEnabled() const noexcept    { return toolTips.isEnabled(); }

    // First member: every control registers with it, and it goes last.
    ToolTips toolTips { *this };

private:
    VarnockAudioProcessor& processor;
    juce::Image background;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VarnockProcessorEditor)
};
