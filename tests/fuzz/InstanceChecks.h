#pragma once

#include "engine/PluginProcessor.h"

#include <memory>
#include <vector>

/** What the fuzz targets hold every instance to. Each check aborts through
    FuzzEnvironment::fail when it does not hold. */
namespace InstanceChecks
{
    /** What two instances are compared by: every parameter's value and the
        current preset name. */
    struct Values
    {
        juce::StringArray ids;
        juce::Array<float> values;
        juce::String presetName;

        /** Empty when the same; else the first difference, for the report. */
        juce::String differenceFrom (const Values& other) const;

        juce::String describe() const;
    };

    Values valuesOf (VarnockAudioProcessor& instance);

    /** The values and the state block the instance saves now. */
    struct FullState
    {
        Values values;
        juce::MemoryBlock block;
    };

    FullState capture (VarnockAudioProcessor& instance);

    juce::MemoryBlock saveState (VarnockAudioProcessor& instance);

    /** A new instance with its start-up hand-overs delivered. */
    std::unique_ptr<VarnockAudioProcessor> makeInstance();

    /** Every parameter holds a finite value inside its range, in its own units
        and normalised. */
    void checkParameters (VarnockAudioProcessor& instance, const juce::String& context);

    /** The same check for an instance checked again and again: its parameters
        are looked up by name once. */
    class ParameterTable
    {
    public:
        explicit ParameterTable (VarnockAudioProcessor& instance);

        void check (const juce::String& context) const;

    private:
        struct Entry
        {
            juce::RangedAudioParameter* parameter;
            const std::atomic<float>* value;
        };

        std::vector<Entry> entries;
    };

    /** Something refused: the instance saves exactly what it saved before. */
    void checkUnchanged (const FullState& before, VarnockAudioProcessor& instance, const juce::String& context);

    /** Something accepted: the state the instance saves is accepted by its own
        reader, holds one "PARAM" child for each parameter and nothing else, and restores into a fresh instance to the same values and name.
        The instance is destroyed first (a Mic Channel would keep a fresh one
        from becoming one); the fresh instance is returned. */
    std::unique_ptr<VarnockAudioProcessor> checkSaveAndRestore (std::unique_ptr<VarnockAudioProcessor> instance,
                                                                const juce::String& context);

    /** Whether every sample of the buffer is finite. */
    bool isFinite (const juce::AudioBuffer<float>& buffer) noexcept;
}
