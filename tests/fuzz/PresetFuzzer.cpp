// Preset files: whatever bytes lie in a preset folder under the name of a
// preset, loaded by a Mic Channel and by an Output Channel, and listed.
//
// A refused file leaves the instance exactly as it was. A loaded one leaves
// every parameter finite and in range; the state the instance then saves
// restores into a fresh instance to the same values and name; and a preset it
// then saves is listed and loads into another instance with the same values.

#include "FuzzEnvironment.h"
#include "InstanceChecks.h"
#include "PluginWrittenFiles.h"
#include "engine/PresetManager.h"

#include <cstdint>
#include <map>

namespace
{
    const juce::String presetName ("Fuzz");
    const juce::String savedPresetName ("Fuzz Saved");

    /** A Mic Channel on the MIDI trigger in Latch, talking; an Output Channel
        with another dim level and behaviour: each away from the defaults. */
    constexpr int startingSetups[] = { 3, 5 };

    const juce::MemoryBlock& getStartingState (int setup)
    {
        static std::map<int, juce::MemoryBlock> blocks;

        auto& block = blocks[setup];

        if (block.isEmpty())
            block = PluginWrittenFiles::writeState (setup);

        return block;
    }

    std::unique_ptr<VarnockAudioProcessor> makeStartingInstance (int setup)
    {
        auto instance = InstanceChecks::makeInstance();
        const auto& start = getStartingState (setup);
        instance->setStateInformation (start.getData(), (int) start.getSize());
        FuzzEnvironment::settle (*instance);
        return instance;
    }

    PresetManager& managerOf (VarnockAudioProcessor& instance, int function)
    {
        return function == Params::micChannel ? *instance.micPresetManager : *instance.outputPresetManager;
    }

    void loadInto (int setup)
    {
        const auto function = PluginWrittenFiles::getFunctionOfSetup (setup);
        const juce::String where (function == Params::micChannel ? "a Mic Channel" : "an Output Channel");

        auto instance = makeStartingInstance (setup);
        juce::ignoreUnused (managerOf (*instance, function).getPresetNames());

        const auto before = InstanceChecks::capture (*instance);
        const auto loaded = managerOf (*instance, function).loadPreset (presetName);
        FuzzEnvironment::settle (*instance);

        InstanceChecks::checkParameters (*instance, "a preset file loaded into " + where);

        if (! loaded)
        {
            InstanceChecks::checkUnchanged (before, *instance, "a preset file loaded into " + where);
            return;
        }

        instance = InstanceChecks::checkSaveAndRestore (std::move (instance), "a preset file loaded into " + where);

        // What was loaded, saved as a preset of its own, is offered and loads back.
        if (! managerOf (*instance, function).savePreset (savedPresetName))
            return;

        FuzzEnvironment::settle (*instance);
        const auto saved = InstanceChecks::valuesOf (*instance);

        if (! managerOf (*instance, function).getPresetNames().contains (savedPresetName))
            FuzzEnvironment::fail ("a preset saved by " + where + " after loading a preset file is not listed:\n"
                                   + saved.describe());

        instance.reset();

        auto other = makeStartingInstance (setup);

        if (! managerOf (*other, function).loadPreset (savedPresetName))
            FuzzEnvironment::fail ("a preset saved by " + where + " after loading a preset file does not load:\n"
                                   + saved.describe());

        FuzzEnvironment::settle (*other);
        InstanceChecks::checkParameters (*other, "a preset saved after loading a preset file");

        const auto reloaded = InstanceChecks::valuesOf (*other);

        if (const auto difference = reloaded.differenceFrom (saved); difference.isNotEmpty())
            FuzzEnvironment::fail ("a preset saved by " + where + " after loading a preset file loads otherwise: "
                                   + difference + "\nsaved:\n" + saved.describe() + "loaded:\n" + reloaded.describe());
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzEnvironment::initialise();

    for (auto setup : startingSetups)
        getStartingState (setup);

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    FuzzEnvironment::resetProcessWideState();

    const auto presets = FuzzEnvironment::getApplicationFolder().getChildFile ("Presets");
    presets.deleteRecursively();

    for (auto function : { Params::micChannel, Params::outputChannel })
    {
        const auto folder = presets.getChildFile (function == Params::micChannel ? "MicChannel" : "OutputChannel");
        FuzzEnvironment::writeFile (folder.getChildFile (PresetManager::getValidPresetFilename (presetName)), data, size);
    }

    for (auto setup : startingSetups)
        loadInto (setup);

    return 0;
}
