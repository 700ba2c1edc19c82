#include "IdleFigures.h"

#include "MessageLoop.h"

#include "engine/PluginProcessor.h"
#include "triggers/MenuBarStatusIcon.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    using Names = Params::Names;
    using namespace MessageLoop;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int restSeconds = 10;
    constexpr int transportChanges = 20;

    constexpr double wakeUpsBeyondFrameworkTarget = 10.0;
    constexpr double percentOfCoreTarget = 0.1;

    // What the hand-over cost when a timer looked for work every 5 ms (two
    // runs of this tool, before the hand-over woke the message thread itself:
    // medians 13.1 and 13.3 ms, worst 27.9 and 18.0 ms): the lamp may follow
    // no later, the Outputs in no later block.
    constexpr double lampMedianBeforeMs = 13.3;
    constexpr double lampWorstBeforeMs = 27.9;
    constexpr int outputBlockBefore = 2;

    double nowMilliseconds()
    {
        return juce::Time::getMillisecondCounterHiRes();
    }

    /** The lamp as a stand-in that notes when it last changed (the desktop
        here may have no place for the real one). Message thread only. */
    struct LampLog
    {
        bool on = false;
        double changedAt = 0.0;
    };

    class TimedLamp final : public StatusItemDelegate
    {
    public:
        explicit TimedLamp (std::shared_ptr<LampLog> logToWrite) : log (std::move (logToWrite)) {}

        void setIconState (bool on) override
        {
            if (on != log->on)
            {
                log->on = on;
                log->changedAt = nowMilliseconds();
            }
        }

        void showIcon() override {}
        void hideIcon() override {}

    private:
        std::shared_ptr<LampLog> log;
    };

    class TransportPlayHead final : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (playing);
            return info;
        }

        bool playing = false;   // the render thread's own
    };

    /** A host's render thread: every instance's block at the real block rate.
        The transport changes at the start of a block, on request; the block
        in which the watched Output first takes a new gain is noted. */
    class RenderThread final : private juce::Thread
    {
    public:
        RenderThread (std::vector<VarnockAudioProcessor*> instancesToRun, VarnockAudioProcessor& outputToWatch)
            : juce::Thread ("Varnock render"), instances (std::move (instancesToRun)), output (outputToWatch)
        {
            for (auto* instance : instances)
                instance->setPlayHead (&playHead);

            startThread (juce::Thread::Priority::highest);
        }

        ~RenderThread() override
        {
            stopThread (1000);

            for (auto* instance : instances)
                instance->setPlayHead (nullptr);
        }

        struct Change
        {
            double blockStart = 0.0;         // ms, the start of the block that saw the new transport
            int outputBlock = -1;            // blocks after that one until the Output's gain followed
            double outputFollowed = 0.0;     // ms, the end of the Output's block that followed
        };

        /** Changes the transport at the next block; the result is ready once
            the Output has followed (see hasFollowed). */
        void changeTransport (bool playing)
        {
            followed = false;
            wantedPlaying = playing;
        }

        bool hasFollowed() const noexcept    { return followed.load(); }
        Change lastChange() const noexcept   { return change; }   // read once hasFollowed()

        double blockMilliseconds() const noexcept    { return 1000.0 * blockSize / sampleRate; }

    private:
        void run() override
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            const auto blockDuration = std::chrono::duration<double> (blockSize / sampleRate);
            auto next = std::chrono::steady_clock::now();
            bool watching = false;
            float gainBefore = 0.0f;
            int blocksSince = 0;

            while (! threadShouldExit())
            {
                const auto start = nowMilliseconds();

                if (const auto wanted = wantedPlaying.load(); wanted != playHead.playing)
                {
                    playHead.playing = wanted;
                    change = {};
                    change.blockStart = start;
                    gainBefore = output.gain.getGainLinear();
                    blocksSince = 0;
                    watching = true;
                }

                for (auto* instance : instances)
                {
                    for (int c = 0; c < 2; ++c)
                        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, blockSize);

                    instance->processBlock (buffer, midi);
                }

                if (watching && output.gain.getGainLinear() != gainBefore)
                {
                    change.outputBlock = blocksSince;
                    change.outputFollowed = nowMilliseconds();
                    watching = false;
                    followed = true;
                }

                ++blocksSince;

                // A block that came late is not made up for with blocks in a
                // row: a host's device drops out instead.
                next = std::max (next + std::chrono::duration_cast<std::chrono::steady_clock::duration> (blockDuration),
                                 std::chrono::steady_clock::now());
                std::this_thread::sleep_until (next);
            }
        }

        std::vector<VarnockAudioProcessor*> instances;
        VarnockAudioProcessor& output;
        TransportPlayHead playHead;
        std::atomic<bool> wantedPlaying { false };
        std::atomic<bool> followed { false };
        Change change;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RenderThread)
    };

    /** A Mic Channel in Auto and an Output Channel, no editor, as a session
        holds them; the lamp is the timed stand-in. */
    struct AutoMicAndOutput
    {
        AutoMicAndOutput()
        {
            MenuBarStatusIcon::getInstance().setDelegateFactory ([log = lamp]() -> std::unique_ptr<StatusItemDelegate>
            {
                return std::make_unique<TimedLamp> (log);
            });

            for (auto* processor : { mic.get(), output.get() })
                processor->prepareToPlay (sampleRate, blockSize);

            setValue (*mic, Params::id (Names::pluginFunction), 1.0f);
            mic->registerChosenFunction (Params::micChannel);
            setValue (*mic, Params::id (Names::micMutedToggle), 0.0f);
            setValue (*mic, Params::id (Names::micMutedAuto), 1.0f);

            setValue (*output, Params::id (Names::pluginFunction), 2.0f);
            setValue (*output, Params::id (Names::dimLevel), -20.0f);
            output->registerChosenFunction (Params::outputChannel);
            pump (200);
        }

        ~AutoMicAndOutput()
        {
            output.reset();
            mic.reset();
            pump (20);
            VarnockAudioProcessor::resetSharedStateForTesting();
            MenuBarStatusIcon::getInstance().resetForTesting();
        }

        std::shared_ptr<LampLog> lamp = std::make_shared<LampLog>();
        std::unique_ptr<VarnockAudioProcessor> mic = std::make_unique<VarnockAudioProcessor>();
        std::unique_ptr<VarnockAudioProcessor> output = std::make_unique<VarnockAudioProcessor>();
    };

    double median (std::vector<double> values)
    {
        std::sort (values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    }

    double worst (const std::vector<double>& values)
    {
        return values.empty() ? 0.0 : *std::max_element (values.begin(), values.end());
    }

    struct Latencies
    {
        std::vector<double> lamp, outputBlocks, output;
        int missed = 0;
    };

    /** Starts and stops the transport in turn; each time waits until the lamp
        and the Output have followed and the blocks have settled. */
    Latencies measureLatencies (AutoMicAndOutput& session, RenderThread& render)
    {
        Latencies latencies;
        bool playing = false;

        for (int i = 0; i < transportChanges; ++i)
        {
            playing = ! playing;
            const auto lampBefore = session.lamp->on;
            render.changeTransport (playing);

            // The lamp changes inside a message: dispatch as a host does and
            // look after each one.
            const auto lampFollowed = dispatchUntil ([&] { return session.lamp->on != lampBefore; }, 2000.0);
            const auto outputFollowed = pumpUntil ([&] { return render.hasFollowed(); }, 2000);

            if (! lampFollowed || ! outputFollowed)
            {
                ++latencies.missed;
                continue;
            }

            const auto change = render.lastChange();
            latencies.lamp.push_back (session.lamp->changedAt - change.blockStart);
            latencies.outputBlocks.push_back ((double) change.outputBlock);
            latencies.output.push_back (change.outputFollowed - change.blockStart);

            // A few quiet blocks before the next change.
            pump ((int) (4 * render.blockMilliseconds()));
        }

        return latencies;
    }

    const char* verdict (bool met)
    {
        return met ? "met" : "MISSED";
    }

    void printLoad (const char* what, const Load& load, const Load& frameworkAlone, bool judged = true)
    {
        const auto beyond = load.wakeUpsPerSecond - frameworkAlone.wakeUpsPerSecond;
        std::printf ("  %-58s %5.2f %% of one core, %5.1f wake-ups a second (%+6.1f beyond the framework alone)",
                     what, load.percentOfCore, load.wakeUpsPerSecond, beyond);

        if (judged)
            std::printf (": %s", verdict (beyond <= wakeUpsBeyondFrameworkTarget && load.percentOfCore < percentOfCoreTarget));

        std::printf ("\n");
    }
}

void IdleFigures::print()
{
    pump (200);
    const auto frameworkAlone = measureLoad (restSeconds);

    AutoMicAndOutput session;
    const auto noAudio = measureLoad (restSeconds);

    Load withAudio;
    Latencies latencies;
    double blockMs = 0.0;

    {
        RenderThread render ({ session.mic.get(), session.output.get() }, *session.output);
        pump (200);
        withAudio = measureLoad (restSeconds);
        latencies = measureLatencies (session, render);
        blockMs = render.blockMilliseconds();
    }

    std::printf ("\nMessage thread at rest for %d s each (target: at most %g wake-ups a second beyond the framework\n"
                 "alone, under %g %% of one core):\n", restSeconds, wakeUpsBeyondFrameworkTarget, percentOfCoreTarget);
    printLoad ("the framework alone, no instance yet:", frameworkAlone, frameworkAlone, false);
    printLoad ("a Mic Channel (Auto) and an Output, no editor, no audio:", noAudio, frameworkAlone);
    printLoad ("the same, audio running, transport stopped:", withAudio, frameworkAlone);

    std::printf ("\nTransport start or stop to the Outputs and the lamp following an Auto Mic Channel (%g kHz,\n"
                 "%d-sample blocks of %.2f ms, %d changes; from the start of the block that saw the change;\n"
                 "target: no later than with the 5 ms polling pump):\n",
                 sampleRate / 1000.0, blockSize, blockMs, transportChanges);

    const auto lampMedian = median (latencies.lamp), lampWorst = worst (latencies.lamp);
    std::printf ("  the lamp:    median %6.2f ms, worst %6.2f ms (target: at most %.1f and %.1f): %s\n",
                 lampMedian, lampWorst, lampMedianBeforeMs, lampWorstBeforeMs,
                 verdict (lampMedian <= lampMedianBeforeMs && lampWorst <= lampWorstBeforeMs));

    const auto outputBlock = median (latencies.outputBlocks);
    std::printf ("  the Output:  median %6.2f ms, worst %6.2f ms; its gain moves in block +%.0f, worst +%.0f (target: +%d): %s\n",
                 median (latencies.output), worst (latencies.output), outputBlock, worst (latencies.outputBlocks),
                 outputBlockBefore, verdict (outputBlock <= outputBlockBefore));

    if (latencies.missed > 0)
        std::printf ("  NOT FOLLOWED within 2 s: %d of %d changes\n", latencies.missed, transportChanges);

    std::fflush (stdout);
}
