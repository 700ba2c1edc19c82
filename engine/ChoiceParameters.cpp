/*
 * Defines two choice parameters that hand each change of their chosen index to the owning
 * processor, one for the instance's function and one for its talk trigger sources. Both are built
 * on FiniteParameter, whose allowed values are the whole numbers from zero to the last choice
 * index, and both override valueChanged to forward the new index.
 */
#include "engine/ChoiceParameters.h"

#include "engine/PluginProcessor.h"

// The range follows the choice texts: with three texts the allowed indices are 0, 1 and 2. The
// owner may be null, in which case changes are stored but reach no processor.
PluginFunctionAudioParameterChoice::PluginFunctionAudioParameterChoice (const juce::ParameterID& parameterID,
                                                                        const juce::String& parameterName,
                                                                        const juce::StringArray& choiceTexts,
                                                                        int defaultItemIndex,
                                                                        const juce::AudioParameterChoiceAttributes& attributes,
                                                                        VarnockAudioProcessor* owner)
    : FiniteParameter (FiniteValues::wholeNumbers (0, choiceTexts.size() - 1),
                       parameterID, parameterName, choiceTexts, defaultItemIndex, attributes),
      processor (owner)
{
}

// The index is passed on as the parameter holds it; no mapping to a function happens here.
void PluginFunctionAudioParameterChoice::valueChanged (int newIndex)
{
    // Whoever changed it (the editor's menu, a host's parameter view, a host
    // without plug-in windows), the instance takes the function.
    if (processor != nullptr)
        processor->functionParameterChanged (newIndex);
}

// Built the same way as the function parameter, with the same index range and the same null-owner
// case.
PushToTalkAudioParameterChoice::PushToTalkAudioParameterChoice (const juce::ParameterID& parameterID,
                                                                const juce::String& parameterName,
                                                                const juce::StringArray& choiceTexts,
                                                                int defaultItemIndex,
                                                                const juce::AudioParameterChoiceAttributes& attributes,
                                                                VarnockAudioProcessor* owner)
    : FiniteParameter (FiniteValues::wholeNumbers (0, choiceTexts.size() - 1),
                       parameterID, parameterName, choiceTexts, defaultItemIndex, attributes),
      processor (owner)
{
}

void PushToTalkAudioParameterChoice::valueChanged (int newIndex)
{
    // Whoever changed it (the editor's menu, a host's parameter view, a host
    // without plug-in windows), the instance's triggers follow it.
    if (processor != nullptr)
        processor->triggerSourceParameterChanged (newIndex);
}
