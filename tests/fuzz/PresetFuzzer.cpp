// Preset files: whatever bytes lie in a preset folder under the name of a
// preset, loaded by a Mic Channel and by an Output Channel, and listed.
//
// A listed file loads. A refused file leaves the instance
// exactly as it was. A loaded one leaves the instance's function as it was
// and every parameter finite and in range; the state the instance then saves
// holds only what the plug-in writes and restores into a fresh instance to the
// same values and name; and a preset it then saves is saved, listed and loads
// into another instance with the same values.
//
// The seeds of "preset-limits" (tools/run-fuzz.sh) are files padded to about
// the 1 MiB limit, fuzzed with a -max_len that reaches it.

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
        const auto listed = managerOf (*instance, function).getPresetNames().contains (presetName);

        const auto before = InstanceChecks::capture (*instance);
        const auto loaded = managerOf (*instance, function).loadPreset (presetName);
        FuzzEnvironment::settle (*instance);

        InstanceChecks::checkParameters (*instance, "a preset file loaded into " + where);

        // (A file whose "name" is another may load under its file's name, unlisted.)
        if (listed && ! loaded)
            FuzzEnvironment::fail ("a preset file listed does not load into " + where + ":\n" + before.values.describe());

        // A load never changes the function, nor the instance's place in the registry.
        const auto functionIndex = before.values.ids.indexOf (Params::id (Params::Names::pluginFunction));

        if (functionIndex < 0)
            FuzzEnvironment::fail ("no function parameter");

        if (const auto now = InstanceChecks::valuesOf (*instance).values[functionIndex];
            now != before.values.values[functionIndex] || instance->registeredFunction.load() != function)
            FuzzEnvironment::fail ("a preset file loaded into " + where + " changes its function to "
                                   + juce::String (now) + " (registered " + juce::String (instance->registeredFunction.load()) + ")");

        if (! loaded)
        {
            InstanceChecks::checkUnchanged (before, *instance, "a preset file loaded into " + where);
            return;
        }

        instance = InstanceChecks::checkSaveAndRestore (std::move (instance), "a preset file loaded into " + where);

        // What was loaded, saved as a preset of its own, is offered and loads back.
        if (! managerOf (*instance, function).savePreset (savedPresetName))
            FuzzEnvironment::fail ("a preset cannot be saved by " + where + " after loading a preset file:\n"
                                   + InstanceChecks::valuesOf (*instance).describe());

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
