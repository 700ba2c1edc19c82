#include "BinaryData.h"
#include "editor/FilmstripFrames.h"

#include <benchmark/benchmark.h>

// Turning the dim knob from one end to the other: every one of its 128 frames
// is decoded from the embedded strip as the knob reaches it.
namespace
{
    constexpr int knobFrames = 128;

    void knobFullSweep (benchmark::State& state)
    {
        for (auto _ : state)
        {
            const auto frames = FilmstripFrames::fromPng (BinaryData::knobFilmstripCustom_png,
                                                          (size_t) BinaryData::knobFilmstripCustom_pngSize, knobFrames, 4);

            for (int k = 0; k < knobFrames; ++k)
                benchmark::DoNotOptimize (frames->getFrame (k));
        }

        state.counters["frames"] = benchmark::Counter ((double) knobFrames, benchmark::Counter::kIsIterationInvariantRate);
    }

    void knobFirstFrame (benchmark::State& state)
    {
        for (auto _ : state)
        {
            const auto frames = FilmstripFrames::fromPng (BinaryData::knobFilmstripCustom_png,
                                                          (size_t) BinaryData::knobFilmstripCustom_pngSize, knobFrames, 4);
            benchmark::DoNotOptimize (frames->getFrame (63));
        }
    }
}

BENCHMARK (knobFullSweep)->Unit (benchmark::kMillisecond);
BENCHMARK (knobFirstFrame)->Unit (benchmark::kMillisecond);
