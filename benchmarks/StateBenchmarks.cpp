#include "engine/PluginProcessor.h"

#include <benchmark/benchmark.h>

// Save and restore of one instance's state, as a host does at every session
// save and load.
namespace
{
    void stateSave (benchmark::State& state)
    {
        VarnockAudioProcessor processor;

        for (auto _ : state)
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            benchmark::DoNotOptimize (block.getData());
        }
    }

    void stateRestore (benchmark::State& state)
    {
        VarnockAudioProcessor processor;
        juce::MemoryBlock block;
        processor.getStateInformation (block);

        for (auto _ : state)
            processor.setStateInformation (block.getData(), (int) block.getSize());

        state.counters["bytes"] = (double) block.getSize();
    }
}

BENCHMARK (stateSave)->Unit (benchmark::kMicrosecond);
BENCHMARK (stateRestore)->Unit (benchmark::kMicrosecond);
