/*
 * Lists every parameter the processor's tree holds, in the order they are added. Each ID, taken
 * from Params, is also the parameter's display name. The only exception is the compact-mode
 * switch. Switches are made as SwitchParameter, integers as IntegerParameter, and the three widest
 * integers as WideIntegerParameter.
 */
#include "engine/ChoiceParameters.h"
#include "engine/NumberParameters.h"
#include "engine/PluginProcessor.h"
#include "engine/SwitchParameter.h"

namespace
{
    using Names = Params::Names;

    juce::ParameterID parameterId (const juce::String& id)
    {
        // Version hint 1 for every ID.
        return { id, 1 };
    }

    // Switches are automatable unless a caller passes false.
    std::unique_ptr<juce::AudioParameterBool> makeBool (Names key, bool defaultValue, bool automatable = true)
    {
        const auto& id = Params::id (key);
        return std::make_unique<SwitchParameter> (parameterId (id), id, defaultValue,
                                                  juce::AudioParameterBoolAttributes().withAutomatable (automatable));
    }

    std::unique_ptr<juce::AudioParameterInt> makeInt (Names key, int minimum, int maximum, int defaultValue)
    {
        const auto& id = Params::id (key);
        return std::make_unique<IntegerParameter> (parameterId (id), id, minimum, maximum, defaultValue,
                                                   juce::AudioParameterIntAttributes());
    }

    /** 0 to 2147483647, which the framework's own integer cannot show or read at its top. */
    std::unique_ptr<juce::AudioParameterInt> makeWideInt (Names key)
    {
        const auto& id = Params::id (key);
        return std::make_unique<WideIntegerParameter> (parameterId (id), id);
    }
}

// The order of these adds is the order of the processor's parameters.
juce::AudioProcessorValueTreeState::ParameterLayout VarnockAudioProcessor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    const auto& dimLevel = Params::id (Names::dimLevel);
    // Linear from -60 to 0 in 0.1 steps. The default of 0 dB is a gain of 1, so dimming changes
    // nothing until the level is lowered. -60 dB gives a gain of 0.001.
    layout.add (std::make_unique<FiniteFloatParameter> (parameterId (dimLevel), dimLevel,
                                                        juce::NormalisableRange<float> (-60.0f, 0.0f, 0.1f, 1.0f, false),
                                                        0.0f, juce::AudioParameterFloatAttributes()));

    layout.add (makeBool (Names::talkSection, false));

    // Neither choice can be automated.
    const auto choiceAttributes = juce::AudioParameterChoiceAttributes().withAutomatable (false);

    const auto& function = Params::id (Names::pluginFunction);
    // The indices match PluginFunctionChoices: 0 none, 1 micChannel, 2 outputChannel. The compact
    // value 3 has no entry here.
    layout.add (std::make_unique<PluginFunctionAudioParameterChoice> (parameterId (function), function,
                                                                      juce::StringArray { "SELECT A FUNCTION", "MIC CHANNEL", "OUTPUT CHANNEL" },
                                                                      0, choiceAttributes, this));

    const auto& sources = Params::id (Names::pushToTalkSources);
    // The indices match TriggerSource: 0 mouse, 1 keyboard, 2 midiController.
    layout.add (std::make_unique<PushToTalkAudioParameterChoice> (parameterId (sources), sources,
                                                                  juce::StringArray { "MOUSE (DEFAULT)", "KEYBOARD", "MIDI CONTROLLER" },
                                                                  0, choiceAttributes, this));

    // Toggle starts on, the same behaviour muteChoiceFromSwitches falls back to when every switch
    // is off.
    layout.add (makeBool (Names::micMutedToggle, true));
    layout.add (makeBool (Names::micMutedLatch, false));
    layout.add (makeBool (Names::micMutedAuto, false));
    layout.add (makeBool (Names::micMutedAutoRev, false));

    // The only parameter whose name differs from its ID.
    layout.add (std::make_unique<SwitchParameter> (parameterId (Params::compactModeId), "Compact Mode", false,
                                                   juce::AudioParameterBoolAttributes()));

    layout.add (makeWideInt (Names::keyboardKeyCode));
    layout.add (makeInt (Names::keyboardDisplayText, 0, 255, 0));
    // -1 stands for no note. A restore keeps values from -1 to 127.
    layout.add (makeInt (Names::midiDisplayText, -1, 127, -1));
    layout.add (makeInt (Names::midiKeyCode, -1, 127, -1));
    // These two hold deviceKey values, 0 for no device or 1 to 2^24 - 1, which the float stores
    // exactly.
    layout.add (makeWideInt (Names::midiDeviceId));
    layout.add (makeWideInt (Names::midiDeviceName));
    // The defaults are the largest sizes allowed.
    layout.add (makeInt (Names::compactWindowWidth, 484, 764, 764));
    layout.add (makeInt (Names::compactWindowHeight, 288, 415, 415));

    // Preferences are kept out of automation.
    layout.add (makeBool (Names::menuBarIconVisible, true, false));
    layout.add (makeBool (Names::toolTipsEnabled, false, false));

    return layout;
}
