#include "engine/PluginProcessor.h"
#include "engine/TalkbackManager.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int numChannels = 2;
    constexpr float dimLevelDecibels = -20.0f;
    constexpr float dimmedGain = 0.1f;

    // The ramp is 0.05 s; a block never ramps longer than this.
    constexpr int rampSamples = 2400;

    const std::vector<int> blockSizes { 32, 128, 512, 2048 };

    const char* const baselineName = "Baseline";
    const char* const refillName = "Refill";

    //==============================================================================
    juce::AudioBuffer<float> makeTones (int numSamples)
    {
        juce::AudioBuffer<float> tones (numChannels, numSamples);

        // Unrelated tones at -6 dBFS keep every block audible and far from the
        // denormal range, whatever the block size.
        for (int channel = 0; channel < numChannels; ++channel)
        {
            const auto frequency = channel == 0 ? 997.0 : 1499.0;
            auto* samples = tones.getWritePointer (channel);

            for (int i = 0; i < numSamples; ++i)
                samples[i] = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate) + 0.01);
        }

        return tones;
    }

    /** The block handed to the code under test. It is refilled before every
        block because processing is in place: a closed or dimmed instance
        would otherwise drive it to zero within a few blocks. */
    struct TestSignal
    {
        explicit TestSignal (int numSamples)
            : source (makeTones (numSamples)),
              buffer (source)
        {
        }

        void refill() noexcept
        {
            for (int channel = 0; channel < numChannels; ++channel)
                buffer.copyFrom (channel, 0, source, channel, 0, source.getNumSamples());
        }

        bool equalsSource() const noexcept
        {
            for (int channel = 0; channel < numChannels; ++channel)
                for (int i = 0; i < source.getNumSamples(); ++i)
                    if (buffer.getSample (channel, i) != source.getSample (channel, i))
                        return false;

            return true;
        }

        const juce::AudioBuffer<float> source;
        juce::AudioBuffer<float> buffer;
    };

    //==============================================================================
    /** The instances of one case. The registry is emptied before they exist
        and again only once they are all gone, so no case sees another's. */
    class Session
    {
    public:
        explicit Session (int blockSizeToUse)
            : blockSize (blockSizeToUse)
        {
            VarnockAudioProcessor::resetSharedStateForTesting();
        }

        ~Session()
        {
            processors.clear();
            VarnockAudioProcessor::resetSharedStateForTesting();
        }

        VarnockAudioProcessor& makeMicChannel()
        {
            auto& processor = makeProcessor();
            setParameter (processor, Params::id (Params::Names::pluginFunction), (float) Params::micChannel);
            processor.registerFunction (Params::micChannel);
            gTalkbackManager.addProcessor (&processor);
            return processor;
        }

        VarnockAudioProcessor& makeOutputChannel()
        {
            auto& processor = makeProcessor();
            setParameter (processor, Params::id (Params::Names::pluginFunction), (float) Params::outputChannel);
            setParameter (processor, Params::id (Params::Names::dimLevel), dimLevelDecibels);
            processor.registerFunction (Params::outputChannel);
            return processor;
        }

        static void setTalk (VarnockAudioProcessor& processor, bool shouldTalk)
        {
            processor.talkSectionParameter->setValueNotifyingHost (shouldTalk ? 1.0f : 0.0f);
        }

    private:
        VarnockAudioProcessor& makeProcessor()
        {
            auto processor = std::make_unique<VarnockAudioProcessor>();
            processor->setPlayConfigDetails (numChannels, numChannels, sampleRate, blockSize);
            processor->prepareToPlay (sampleRate, blockSize);
            processors.push_back (std::move (processor));
            return *processors.back();
        }

        static void setParameter (VarnockAudioProcessor& processor, const juce::String& parameterId, float value)
        {
            auto* parameter = processor.apvts.getParameter (parameterId);
            jassert (parameter != nullptr);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        const int blockSize;
        std::vector<std::unique_ptr<VarnockAudioProcessor>> processors;

        JUCE_DECLARE_NON_COPYABLE (Session)
    };

    int blockSizeOf (const benchmark::State& state)
    {
        return (int) state.range (0);
    }

    /** Processes blocks until the gain has reached its target; false when it
        still ramps after far longer than one ramp. */
    bool settle (VarnockAudioProcessor& processor, TestSignal& signal, juce::MidiBuffer& midi)
    {
        const auto maxBlocks = 2 * (rampSamples / signal.buffer.getNumSamples() + 2);

        for (int block = 0; block < maxBlocks; ++block)
        {
            signal.refill();
            processor.processBlock (signal.buffer, midi);

            if (! processor.gain.isSmoothing())
                return true;
        }

        return false;
    }

    /** Measures blocks at a constant gain, after making sure the gain has
        settled at the level that the case is meant to measure. */
    void measureSteady (benchmark::State& state, VarnockAudioProcessor& processor, TestSignal& signal, float expectedGain)
    {
        juce::MidiBuffer midi;

        if (! settle (processor, signal, midi))
        {
            state.SkipWithError ("the gain never settled");
            return;
        }

        if (std::abs (processor.gain.getGainLinear() - expectedGain) > 1.0e-4f)
        {
            state.SkipWithError ("the gain settled at the wrong level");
            return;
        }

        for (auto _ : state)
        {
            signal.refill();
            processor.processBlock (signal.buffer, midi);
            benchmark::ClobberMemory();
        }

        if (processor.gain.isSmoothing())
            state.SkipWithError ("the gain ramped while measured");
    }

    /** Measures blocks whose gain target flips before each one, so the ramp
        restarts at every block start; a block that ends still smoothing has
        ramped for all of its samples, as a ramp lasts longer than any block. */
    void measureRamping (benchmark::State& state, VarnockAudioProcessor& processor, TestSignal& signal,
                         const std::function<void (bool)>& setTarget)
    {
        juce::MidiBuffer midi;

        setTarget (true);

        if (! settle (processor, signal, midi))
        {
            state.SkipWithError ("the gain never settled");
            return;
        }

        bool targetHigh = true;
        std::int64_t rampingBlocks = 0;

        for (auto _ : state)
        {
            targetHigh = ! targetHigh;
            setTarget (targetHigh);
            signal.refill();
            processor.processBlock (signal.buffer, midi);

            if (processor.gain.isSmoothing())
                ++rampingBlocks;

            benchmark::ClobberMemory();
        }

        if (rampingBlocks != (std::int64_t) state.iterations())
            state.SkipWithError ("a measured block did not ramp throughout");
    }

    //==============================================================================
    void refillOnly (benchmark::State& state)
    {
        TestSignal signal (blockSizeOf (state));

        for (auto _ : state)
        {
            signal.refill();
            benchmark::ClobberMemory();
        }
    }

    /** What the audio path costs at the least: one constant gain and the two
        levels, on the same refilled block as every case. */
    void baseline (benchmark::State& state)
    {
        const auto numSamples = blockSizeOf (state);
        TestSignal signal (numSamples);

        for (auto _ : state)
        {
            signal.refill();

            for (int channel = 0; channel < numChannels; ++channel)
                juce::FloatVectorOperations::multiply (signal.buffer.getWritePointer (channel), dimmedGain, numSamples);

            for (int channel = 0; channel < numChannels; ++channel)
            {
                auto level = signal.buffer.getRMSLevel (channel, 0, numSamples);
                benchmark::DoNotOptimize (level);
            }

            benchmark::ClobberMemory();
        }
    }

    void micChannelClosed (benchmark::State& state)
    {
        TestSignal signal (blockSizeOf (state));
        Session session (blockSizeOf (state));
        auto& mic = session.makeMicChannel();
        juce::MidiBuffer midi;

        // Closing after talking makes the gain arrive at silence along a
        // finished ramp, as it does in use.
        Session::setTalk (mic, true);

        if (! settle (mic, signal, midi))
        {
            state.SkipWithError ("the gain never opened");
            return;
        }

        Session::setTalk (mic, false);
        measureSteady (state, mic, signal, 0.0f);
    }

    void micChannelOpen (benchmark::State& state)
    {
        TestSignal signal (blockSizeOf (state));
        Session session (blockSizeOf (state));
        auto& mic = session.makeMicChannel();

        Session::setTalk (mic, true);
        measureSteady (state, mic, signal, 1.0f);
    }

    void outputChannelDimmed (benchmark::State& state)
    {
        TestSignal signal (blockSizeOf (state));
        Session session (blockSizeOf (state));
        auto& mic = session.makeMicChannel();
        auto& output = session.makeOutputChannel();

        Session::setTalk (mic, true);

        if (! output.talkActive)
        {
            state.SkipWithError ("the Output Channel was not told that the Mic talks");
            return;
        }

        measureSteady (state, output, signal, dimmedGain);
    }

    /** An Output Channel that the Mic does not dim: the steady open block of the
        instance that OutputRamp ramps. */
    void outputChannelOpen (benchmark::State& state)
    {
        TestSignal signal (blockSizeOf (state));
        Session session (blockSizeOf (state));
        session.makeMicChannel();
        auto& output = session.makeOutputChannel();

        measureSteady (state, output, signal, 1.0f);
    }

    void passThroughWithoutMic (benchmark::State& state)
    {
        TestSignal signal (blockSizeOf (state));
        Session session (blockSizeOf (state));
        auto& output = session.makeOutputChannel();
        juce::MidiBuffer midi;

        output.processBlock (signal.buffer, midi);

        if (! signal.equalsSource())
        {
            state.SkipWithError ("the audio did not pass untouched");
            return;
        }

        for (auto _ : state)
        {
            signal.refill();
            output.processBlock (signal.buffer, midi);
            benchmark::ClobberMemory();
        }
    }

    void micChannelRamping (benchmark::State& state)
    {
        TestSignal signal (blockSizeOf (state));
        Session session (blockSizeOf (state));
        auto& mic = session.makeMicChannel();
        auto& talk = static_cast<juce::AudioProcessorParameter&> (*mic.talkSectionParameter);

        // A plain store, as host automation delivers it on the render thread:
        // the listeners' message-thread work is not part of the audio path.
        measureRamping (state, mic, signal, [&talk] (bool talking) { talk.setValue (talking ? 1.0f : 0.0f); });
    }

    void outputChannelRamping (benchmark::State& state)
    {
        TestSignal signal (blockSizeOf (state));
        Session session (blockSizeOf (state));
        session.makeMicChannel();
        auto& output = session.makeOutputChannel();

        // The flag that the Mic Channel writes into each Output when talk changes.
        measureRamping (state, output, signal, [&output] (bool undimmed) { output.talkActive = ! undimmed; });
    }

    //==============================================================================
    struct Case
    {
        const char* name;
        void (*function) (benchmark::State&);

        /** A ramping case is measured against the steady open block of the
            same kind of instance, run just before it; others against the baseline. */
        const char* steadyOpenCase;
    };

    const std::vector<Case> cases {
        { "MicClosed",    micChannelClosed,      nullptr },
        { "MicOpen",      micChannelOpen,        nullptr },
        { "OutputDimmed", outputChannelDimmed,   nullptr },
        { "OutputOpen",   outputChannelOpen,     nullptr },
        { "NoMicPass",    passThroughWithoutMic, nullptr },
        { "MicRamp",      micChannelRamping,     "MicOpen" },
        { "OutputRamp",   outputChannelRamping,  "OutputOpen" },
    };

    /** The ratio that a case should stay within (to its steady open case when it
        ramps, else to the baseline); 0 where none is set. */
    double targetRatio (const Case& c, int blockSize)
    {
        if (c.steadyOpenCase != nullptr)
        {
            // A linear ramp is as easy to vectorise as a constant gain.
            if (blockSize == 32)   return 2.0;
            if (blockSize == 512)  return 1.5;
            return 0.0;
        }

        if (blockSize == 32)   return 3.0;
        if (blockSize == 512)  return 1.5;
        return 0.0;
    }

    void registerBenchmarks()
    {
        // Grouped by block size, with the baseline first, so each case is
        // compared with a baseline taken moments before it at the same size.
        for (const auto blockSize : blockSizes)
        {
            benchmark::RegisterBenchmark (baselineName, baseline)->Arg (blockSize);
            benchmark::RegisterBenchmark (refillName, refillOnly)->Arg (blockSize);

            for (const auto& c : cases)
                benchmark::RegisterBenchmark (c.name, c.function)->Arg (blockSize);
        }
    }

    //==============================================================================
    /** Passes every run on to the usual display with its ratio to the latest
        baseline of the same block size, and keeps the times for a summary. */
    class RatioReporter final : public benchmark::BenchmarkReporter
    {
    public:
        explicit RatioReporter (std::unique_ptr<benchmark::BenchmarkReporter> displayToUse)
            : display (std::move (displayToUse))
        {
        }

        bool ReportContext (const Context& context) override
        {
            return display->ReportContext (context);
        }

        void ReportRuns (const std::vector<Run>& runs) override
        {
            auto annotated = runs;

            for (auto& run : annotated)
            {
                if (run.error_occurred)
                    continue;

                const auto& name = run.run_name.function_name;
                const auto blockSize = juce::String (run.run_name.args).getIntValue();
                const auto nanoseconds = run.GetAdjustedCPUTime() * nanosecondsPerUnit (run.time_unit);

                if (run.run_type == Run::RT_Iteration)
                {
                    if (name == baselineName)
                        latestBaseline[blockSize] = nanoseconds;

                    if (const auto found = latestBaseline.find (blockSize); found != latestBaseline.end())
                        run.counters["ratio"] = benchmark::Counter (nanoseconds / found->second);
                }

                // With repetitions the median stands for the case; otherwise its only run.
                if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                    measured[{ blockSize, name }] = nanoseconds;
            }

            display->ReportRuns (annotated);
        }

        void Finalize() override
        {
            display->Finalize();
        }

        /** Each case beside its baseline; "net" leaves out the refill of the
            block that every measurement includes; "steady" is a ramping case's
            ratio to the steady open block of the same kind of instance, which
            is what its target applies to. */
        void printSummary() const
        {
            std::printf ("\n%-13s %7s %12s %12s %8s %8s %8s %8s  %s\n",
                         "case", "samples", "case ns", "baseline ns", "ratio", "net", "steady", "target", "verdict");

            for (const auto blockSize : blockSizes)
            {
                const auto baselineTime = find (blockSize, baselineName);
                const auto refillTime = find (blockSize, refillName);

                if (baselineTime <= 0.0)
                    continue;

                for (const auto& c : cases)
                {
                    const auto caseTime = find (blockSize, c.name);

                    if (caseTime <= 0.0)
                        continue;

                    const auto ratio = caseTime / baselineTime;
                    const auto net = refillTime > 0.0 && baselineTime > refillTime
                                         ? (caseTime - refillTime) / (baselineTime - refillTime)
                                         : ratio;
                    const auto steadyTime = c.steadyOpenCase != nullptr ? find (blockSize, c.steadyOpenCase) : 0.0;
                    const auto steadyRatio = steadyTime > 0.0 ? caseTime / steadyTime : 0.0;
                    const auto judged = c.steadyOpenCase != nullptr ? steadyRatio : ratio;
                    const auto target = targetRatio (c, blockSize);
                    const auto* verdict = target <= 0.0 || judged <= 0.0 ? "-" : (judged <= target ? "met" : "MISSED");

                    std::printf ("%-13s %7d %12.1f %12.1f %8.2f %8.2f %8s %8s  %s\n",
                                 c.name, blockSize, caseTime, baselineTime, ratio, net,
                                 steadyRatio > 0.0 ? juce::String (steadyRatio, 2).toRawUTF8() : "-",
                                 target > 0.0 ? juce::String (target, 1).toRawUTF8() : "-", verdict);
                }
            }

            std::fflush (stdout);
        }

    private:
        static double nanosecondsPerUnit (benchmark::TimeUnit unit) noexcept
        {
            switch (unit)
            {
                case benchmark::kNanosecond:   return 1.0;
                case benchmark::kMicrosecond:  return 1.0e3;
                case benchmark::kMillisecond:  return 1.0e6;
                case benchmark::kSecond:       return 1.0e9;
            }

            return 1.0;
        }

        double find (int blockSize, const std::string& name) const
        {
            const auto found = measured.find ({ blockSize, name });
            return found != measured.end() ? found->second : 0.0;
        }

        std::unique_ptr<benchmark::BenchmarkReporter> display;
        std::map<int, double> latestBaseline;
        std::map<std::pair<int, std::string>, double> measured;
    };

    /** The processors write presets and preferences; none may reach the user's own. */
    juce::File makePrivateHome()
    {
        auto home = juce::File::createTempFile ("varnock-bench-home");
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        return home;
    }
}

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    const auto home = makePrivateHome();

    {
        // The main thread becomes JUCE's message thread, as in a host.
        const juce::ScopedJuceInitialiser_GUI juceInitialiser;

        registerBenchmarks();

        RatioReporter reporter (std::unique_ptr<benchmark::BenchmarkReporter> (benchmark::CreateDefaultDisplayReporter()));
        benchmark::RunSpecifiedBenchmarks (&reporter);
        benchmark::Shutdown();

        reporter.printSummary();
    }

    home.deleteRecursively();
    return 0;
}
