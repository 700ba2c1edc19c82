/*
 * Builds real instances in a fixed list of set-ups and returns what the plug-in's own code writes
 * from them: a state block, a preset file or a preferences file. makeInstanceIn turns a set-up
 * index into a settled instance, and both writeState and writePreset start from it. readAndRemove
 * reads each file the plug-in wrote to disk and then deletes it, so a call leaves no file behind.
 * writePreferences changes the process-wide preferences object and resets it once the file has
 * been read.
 */
#include "PluginWrittenFiles.h"

#include "FuzzEnvironment.h"
#include "InstanceChecks.h"
#include "engine/PreferencesManager.h"
#include "engine/PresetManager.h"

#include <vector>

namespace
{
    using Names = Params::Names;

    // One instance configuration: the function to set (Params::none leaves it as the new instance
    // has it), a preset name (empty leaves it unset) and parameter values in each parameter's own
    // units.
    struct Setup
    {
        int function;
        juce::String presetName;
        std::vector<std::pair<Names, float>> values;
    };

    const std::vector<Setup>& getSetups()
    {
        // Built on the first call and indexed by set-up number; other targets pick set-ups by
        // index (PresetFuzzer uses 3 and 5), so reordering entries changes what they start from.
        // Entries such as a key code of 2147483647 and a name with quotes, ampersand, angle
        // brackets and non-ASCII characters test the edges of what is written and read back.
        static const std::vector<Setup> setups
        {
            { Params::none, {}, {} },
            { Params::micChannel, "Stage Left", {} },
            { Params::outputChannel, "Monitors", { { Names::dimLevel, -20.0f } } },
            { Params::micChannel, "Pad", { { Names::pushToTalkSources, 2.0f }, { Names::midiKeyCode, 60.0f },
                                           { Names::midiDisplayText, 60.0f }, { Names::midiDeviceId, 1234567.0f },
                                           { Names::midiDeviceName, 7654321.0f }, { Names::micMutedToggle, 0.0f },
                                           { Names::micMutedLatch, 1.0f }, { Names::talkSection, 1.0f } } },
            { Params::micChannel, "Key", { { Names::pushToTalkSources, 1.0f }, { Names::keyboardKeyCode, 65.0f },
                                           { Names::keyboardDisplayText, 65.0f }, { Names::micMutedAuto, 1.0f },
                                           { Names::compactWindowWidth, 600.0f }, { Names::compactWindowHeight, 300.0f } } },
            { Params::outputChannel, "Quiet", { { Names::dimLevel, -60.0f }, { Names::micMutedAutoRev, 1.0f },
                                                { Names::toolTipsEnabled, 1.0f }, { Names::menuBarIconVisible, 0.0f },
                                                { Names::keyboardKeyCode, 2147483647.0f } } },
            { Params::micChannel, juce::String::fromUTF8 ("Live: A/B & \"more\" <\xc3\xbc> 'x'"),
              { { Names::dimLevel, -0.1f }, { Names::compactWindowWidth, 484.0f }, { Names::compactWindowHeight, 415.0f } } },
        };

        return setups;
    }

    // Writes a value given in the parameter's own units, converted to 0..1, inside a begin/end
    // gesture as host automation would. An id with no parameter is skipped silently, so a mistyped
    // key in a set-up has no effect and does not fail.
    void setParameter (VarnockAudioProcessor& instance, const juce::String& id, float value)
    {
        if (auto* parameter = instance.apvts.getParameter (id))
        {
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
            parameter->endChangeGesture();
        }
    }

    // at() throws for an index outside the list. The order is function, then the listed values,
    // then the name, and the instance is settled last so these writes are processed before a
    // caller saves.
    std::unique_ptr<VarnockAudioProcessor> makeInstanceIn (int setupIndex)
    {
        const auto& setup = getSetups().at ((size_t) setupIndex);
        auto instance = InstanceChecks::makeInstance();

        if (setup.function != Params::none)
            setParameter (*instance, Params::id (Names::pluginFunction), (float) setup.function);

        for (const auto& [key, value] : setup.values)
            setParameter (*instance, Params::id (key), value);

        if (setup.presetName.isNotEmpty())
            instance->setCurrentPresetName (setup.presetName);

        FuzzEnvironment::settle (*instance);
        return instance;
    }

    // A file that is missing or cannot be read fails the run and names its path. Otherwise the
    // file is deleted before its bytes are returned.
    juce::MemoryBlock readAndRemove (const juce::File& file)
    {
        juce::MemoryBlock bytes;

        if (! file.loadFileAsData (bytes))
            FuzzEnvironment::fail ("the plug-in wrote no " + file.getFullPathName());

        file.deleteFile();
        return bytes;
    }
}

int PluginWrittenFiles::getNumSetups()
{
    return (int) getSetups().size();
}

int PluginWrittenFiles::getFunctionOfSetup (int setup)
{
    return getSetups().at ((size_t) setup).function;
}

juce::MemoryBlock PluginWrittenFiles::writeState (int setup)
{
    auto instance = makeInstanceIn (setup);
    return InstanceChecks::saveState (*instance);
}

juce::MemoryBlock PluginWrittenFiles::writePreset (int setup, const juce::String& name)
{
    auto instance = makeInstanceIn (setup);
    // Only Mic Channel set-ups use the Mic Channel manager; set-ups with no function and Output
    // Channel set-ups both save through the Output Channel manager.
    auto& manager = getFunctionOfSetup (setup) == Params::micChannel ? *instance->micPresetManager
                                                                      : *instance->outputPresetManager;

    if (! manager.savePreset (name))
        FuzzEnvironment::fail ("the plug-in could not save the preset \"" + name + "\"");

    return readAndRemove (manager.getPresetFile (name));
}

// Sets both fields on the shared preferences object, saves them and reads the file back. The
// object is reset afterwards so these values do not carry into later use.
juce::MemoryBlock PluginWrittenFiles::writePreferences (bool toolTipsEnabled, bool menuBarIconVisible)
{
    auto& preferences = PreferencesManager::getInstance();
    preferences.toolTipsEnabled = toolTipsEnabled;
    preferences.menuBarIconVisible = menuBarIconVisible;

    if (! preferences.savePreferences())
        FuzzEnvironment::fail ("the plug-in could not save its preferences");

    auto bytes = readAndRemove (PreferencesManager::getPreferencesFile());
    preferences.resetForTesting();
    return bytes;
}
