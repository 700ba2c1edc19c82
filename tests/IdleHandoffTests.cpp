#include "EngineFixture.h"
#include "engine/WakeSignal.h"

#include <thread>

namespace
{
    struct Behaviour { const char* name; const char* switchId; };

    const Behaviour everyBehaviour[] = {
        { "Toggle", "Mic Muted Toggle" }, { "Latch", "Mic Muted Latch" },
        { "Auto", "Mic Muted Auto" },     { "RevAuto", "Mic Muted Auto Rev" },
    };

    void useBehaviour (VarnockAudioProcessor& processor, const char* switchId)
    {
        for (auto* id : { "Mic Muted Toggle", "Mic Muted Latch", "Mic Muted Auto", "Mic Muted Auto Rev" })
            if (auto* parameter = processor.apvts.getParameter (id))
                parameter->setValueNotifyingHost (juce::String (id) == switchId ? 1.0f : 0.0f);
    }

    /** A play head the message thread moves while the render thread reads it. */
    class SharedPlayHead final : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (playing.load());
            return info;
        }

        std::atomic<bool> playing { false };
    };
}

// A session sits idle for hours: a block in which nothing changed must leave
// the message thread nothing to do, or it wakes for every block.
TEST_F (EngineTest, BlocksThatChangeNothingHandNothingToTheMessageThread)
{
    for (const auto& behaviour : everyBehaviour)
    {
        for (const auto playing : { false, true })
        {
            resetProcessWideState();
            SCOPED_TRACE (juce::String (behaviour.name) + (playing ? ", transport playing" : ", transport stopped"));

            const auto mic = makeProcessor();
            const auto output = makeProcessor();
            makeMicChannel (*mic);
            makeOutputChannel (*output);
            useBehaviour (*mic, behaviour.switchId);

            FakePlayHead playHead;
            playHead.playing = playing;
            mic->setPlayHead (&playHead);
            output->setPlayHead (&playHead);

            // The first blocks hand on the transport, then the passing state
            // that follows from it; the message thread takes each.
            for (int round = 0; round < 3; ++round)
            {
                processConstant (*mic, 960);
                processConstant (*output, 960);
                mic->deliverHandoffs();
                output->deliverHandoffs();
            }

            processConstant (*mic, 4800);
            processConstant (*output, 4800);

            EXPECT_FALSE (mic->hasPendingHandoffs());
            EXPECT_FALSE (output->hasPendingHandoffs());

            mic->setPlayHead (nullptr);
            output->setPlayHead (nullptr);
        }
    }
}

// Nobody calls deliverHandoffs here: the render thread's request alone must
// wake the message thread, which runs its loop as a host does.
TEST_F (EngineTest, TransportChangesOnTheRenderThreadReachTheOutputsAndTheLampUnasked)
{
    const auto mic = makeProcessor();
    const auto output = makeProcessor();
    makeMicChannel (*mic);
    makeOutputChannel (*output);
    useBehaviour (*mic, "Mic Muted Auto");

    SharedPlayHead playHead;
    mic->setPlayHead (&playHead);
    output->setPlayHead (&playHead);

    std::atomic<bool> stop { false };
    std::thread render ([&]
    {
        while (! stop)
        {
            processConstant (*mic, 480);
            processConstant (*output, 480);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    const auto follows = [&] (bool passing)
    {
        return TestHelpers::pumpUntil ([&]
        {
            return output->remoteAudioState.load() == passing && statusItems->iconOn == passing;
        }, 5000);
    };

    // Auto passes while the transport is stopped.
    EXPECT_TRUE (follows (true));

    playHead.playing = true;
    EXPECT_TRUE (follows (false)) << "transport started";

    playHead.playing = false;
    EXPECT_TRUE (follows (true)) << "transport stopped";

    stop = true;
    render.join();
    mic->setPlayHead (nullptr);
    output->setPlayHead (nullptr);
}

// The render thread raises it on a request: a raise must never wait, even
// when nobody has taken the raises before it.
TEST (WakeSignalTest, RaisesNeverBlockAndWakeAWaitingThread)
{
    WakeSignal signal;
    ASSERT_TRUE (signal.isValid());

    // Many times what a pipe can hold.
    for (int i = 0; i < 100000; ++i)
        signal.raise();

    signal.wait();

    std::thread waiter ([&] { signal.wait(); });
    signal.raise();
    waiter.join();
}
