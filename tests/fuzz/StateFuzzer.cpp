// The host's state block: whatever bytes a host hands back to
// setStateInformation.
//
// A refused block leaves the instance exactly as it was; an accepted one leaves
// every parameter finite and in range, the state the instance then saves holds
// only what the plug-in writes and restores into a fresh instance to the same
// values and name, and a preset it then saves is saved, listed and loads back
// to the same values.
//
// The seeds of "state-limits" (tools/run-fuzz.sh) are blocks padded to about
// the 1 MiB limit, fuzzed with a -max_len that reaches it.

#include "FuzzEnvironment.h"
#include "InstanceChecks.h"
#include "PluginWrittenFiles.h"
#include "engine/AppliedState.h"
#include "engine/PresetManager.h"
#include "engine/StateBlockValidator.h"

#include <cstdint>

namespace
{
    /** An Output Channel with a name and values away from the defaults: a
        refusal that fell back to the defaults would show. */
    constexpr int startingSetup = 2;

    const juce::String presetName ("Fuzz State");

    void checkPresetOf (VarnockAudioProcessor& instance)
    {
        const auto* function = instance.apvts.getRawParameterValue (Params::id (Params::Names::pluginFunction));
        auto& manager = function != nullptr && Params::isMicFunction (Params::toInt (function->load()))
                          ? *instance.micPresetManager : *instance.outputPresetManager;

        manager.getPresetFile (presetName).deleteFile();

        // Whatever the plug-in accepted, it saves as a preset.
        if (! manager.savePreset (presetName))
            FuzzEnvironment::fail ("a preset cannot be saved after an accepted state block:\n"
                                   + InstanceChecks::valuesOf (instance).describe());

        FuzzEnvironment::settle (instance);
        const auto saved = InstanceChecks::valuesOf (instance);

        if (! manager.getPresetNames().contains (presetName))
            FuzzEnvironment::fail ("a preset saved after an accepted state block is not listed:\n" + saved.describe());

        if (! manager.loadPreset (presetName))
            FuzzEnvironment::fail ("a preset saved after an accepted state block does not load:\n" + saved.describe());

        FuzzEnvironment::settle (instance);
        InstanceChecks::checkParameters (instance, "a preset saved after an accepted state block, loaded");

        const auto loaded = InstanceChecks::valuesOf (instance);

        if (const auto difference = loaded.differenceFrom (saved); difference.isNotEmpty())
            FuzzEnvironment::fail ("a preset saved after an accepted state block loads otherwise: " + difference
                                   + "\nsaved:\n" + saved.describe() + "loaded:\n" + loaded.describe());
    }

    const juce::MemoryBlock& getStartingState()
    {
        static const auto block = PluginWrittenFiles::writeState (startingSetup);
        return block;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzEnvironment::initialise();
    getStartingState();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    FuzzEnvironment::resetProcessWideState();

    auto instance = InstanceChecks::makeInstance();
    const auto& start = getStartingState();
    instance->setStateInformation (start.getData(), (int) start.getSize());
    FuzzEnvironment::settle (*instance);

    const auto before = InstanceChecks::capture (*instance);

    instance->setStateInformation (data, (int) size);
    FuzzEnvironment::settle (*instance);

    InstanceChecks::checkParameters (*instance, "a state block");

    if (! AppliedState::prepare (StateBlockValidator::readStateBlock (data, size), instance->apvts).isValid())
    {
        InstanceChecks::checkUnchanged (before, *instance, "a state block");
        return 0;
    }

    instance = InstanceChecks::checkSaveAndRestore (std::move (instance), "an accepted state block");
    checkPresetOf (*instance);
    return 0;
}
