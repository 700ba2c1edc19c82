#include "engine/ChoiceParameters.h"

#include "engine/PluginProcessor.h"
#include "engine/TalkbackManager.h"

PluginFunctionAudioParameterChoice::PluginFunctionAudioParameterChoice (const juce::ParameterID& parameterID,
                                                                        const juce::String& parameterName,
                                                                        const juce::StringArray& choiceTexts,
                                                                        int defaultItemIndex,
                                                                        const juce::AudioParameterChoiceAttributes& attributes,
                                                                        VarnockAudioProcessor* owner)
    : juce::AudioParameterChoice (parameterID, parameterName, choiceTexts, defaultItemIndex, attributes),
      processor (owner)
{
}

void PluginFunctionAudioParameterChoice::valueChanged (int newIndex)
{
    // Only the editor's function choice registers here; a restored state
    // registers its function itself and construction registers nothing.
    if (processor == nullptr || processor->getActiveEditor() == nullptr)
        return;

    switch (newIndex)
    {
        case Params::micChannel:
            if (Params::isMicFunction (processor->registeredFunction))
                return;

            if (VarnockAudioProcessor::micChannelInstanceCount != 0)
            {
                // Another instance is the Mic Channel: showing "MIC CHANNEL"
                // here while the microphone is never muted would mislead.
                processor->refuseMicChannel();
                return;
            }

            processor->registerFunction (Params::micChannel);
            gTalkbackManager.addProcessor (processor);
            break;

        case Params::outputChannel:
            processor->registerFunction (Params::outputChannel);
            gTalkbackManager.removeProcessor (processor);
            break;

        case Params::none:
            processor->registerFunction (Params::none);
            gTalkbackManager.removeProcessor (processor);
            break;

        default:
            break;
    }
}

PushToTalkAudioParameterChoice::PushToTalkAudioParameterChoice (const juce::ParameterID& parameterID,
                                                                const juce::String& parameterName,
                                                                const juce::StringArray& choiceTexts,
                                                                int defaultItemIndex,
                                                                const juce::AudioParameterChoiceAttributes& attributes,
                                                                VarnockAudioProcessor* owner)
    : juce::AudioParameterChoice (parameterID, parameterName, choiceTexts, defaultItemIndex, attributes),
      processor (owner)
{
}

void PushToTalkAudioParameterChoice::valueChanged (int newIndex)
{
    if (processor != nullptr && processor->getActiveEditor() != nullptr)
        processor->triggerSource = newIndex;
}
