#pragma once

#include "engine/FiniteValues.h"

class VarnockAudioProcessor;

/** "Plugin Function": a change registers the chosen function (a restored
    state registers its function itself). A value that is no finite number
    changes nothing (see FiniteParameter). */
class PluginFunctionAudioParameterChoice : public FiniteParameter<juce::AudioParameterChoice>
{
public:
    PluginFunctionAudioParameterChoice (const juce::ParameterID& parameterID,
                                        const juce::String& parameterName,
                                        const juce::StringArray& choiceTexts,
                                        int defaultItemIndex,
                                        const juce::AudioParameterChoiceAttributes& attributes,
                                        VarnockAudioProcessor* owner);

    ~PluginFunctionAudioParameterChoice() override = default;

    VarnockAudioProcessor* const processor;

protected:
    void valueChanged (int newIndex) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginFunctionAudioParameterChoice)
};

/** "Push To Talk Sources": a change is mirrored into the processor's trigger
    source, and the MIDI filter and the key capture follow it. A value that is
    no finite number changes nothing (see FiniteParameter). */
class PushToTalkAudioParameterChoice : public FiniteParameter<juce::AudioParameterChoice>
{
public:
    PushToTalkAudioParameterChoice (const juce::ParameterID& parameterID,
                                    const juce::String& parameterName,
                                    const juce::StringArray& choiceTexts,
                                    int defaultItemIndex,
                                    const juce::AudioParameterChoiceAttributes& attributes,
                                    VarnockAudioProcessor* owner);

    ~PushToTalkAudioParameterChoice() override = default;

    VarnockAudioProcessor* const processor;

protected:
    void valueChanged (int newIndex) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PushToTalkAudioParameterChoice)
};
