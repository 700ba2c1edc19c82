#include "EngineFixture.h"
#include "engine/MessageThreadHold.h"
#include "triggers/MidiManager.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

TEST_F (EngineTest, FreshInstanceRegistersNothing)
{
    const auto processor = makeProcessor();

    EXPECT_FALSE (processor->talkSectionParameter->get());
    EXPECT_EQ (processor->registeredFunction.load(), Params::none);
    EXPECT_EQ (VarnockAudioProcessor::micChannelInstanceCount.load(), 0);
    EXPECT_EQ (VarnockAudioProcessor::outputChannelInstanceCount.load(), 0);
    EXPECT_FLOAT_EQ (processor->outputLevelLeft.load(), -60.0f);
    EXPECT_FLOAT_EQ (processor->outputLevelRight.load(), -60.0f);
    EXPECT_EQ (processor->midiTriggerNote.load(), -1);
    EXPECT_EQ (processor->triggerSource.load(), (int) TriggerSource::mouse);
    EXPECT_EQ (processor->getName(), juce::String ("Varnock"));
    EXPECT_TRUE (processor->acceptsMidi());
    EXPECT_FALSE (processor->producesMidi());
    EXPECT_FALSE (processor->isMidiEffect());
    EXPECT_EQ (processor->getNumPrograms(), 1);
    EXPECT_TRUE (gTalkbackManager.micProcessors.empty());

    // The menu-bar task of a function-less instance leaves the icon alone.
    processor->deliverHandoffs();
    EXPECT_EQ (statusItems->created, 0);
}

TEST_F (EngineTest, BusLayoutsAreAcceptedUnlessManyOutputsMeetFewInputs)
{
    const auto processor = makeProcessor();

    struct Case { juce::AudioChannelSet in, out; bool accepted; };
    const Case cases[] = {
        { juce::AudioChannelSet::stereo(),           juce::AudioChannelSet::stereo(),           true },
        { juce::AudioChannelSet::mono(),             juce::AudioChannelSet::mono(),             true },
        { juce::AudioChannelSet::stereo(),           juce::AudioChannelSet::create5point1(),    false },
        { juce::AudioChannelSet::create5point1(),    juce::AudioChannelSet::create5point1(),    true },
        { juce::AudioChannelSet::disabled(),         juce::AudioChannelSet::stereo(),           true },
        { juce::AudioChannelSet::disabled(),         juce::AudioChannelSet::quadraphonic(),     false },
    };

    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (processor->isBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST_F (EngineTest, PreparationSetsALinearRampOfFiftyMilliseconds)
{
    struct Case { double sampleRate; int rampSamples; };

    for (const auto& c : { Case { 48000.0, 2400 }, Case { 44100.0, 2205 } })
    {
        resetProcessWideState();
        const auto mic = makeProcessor (c.sampleRate);
        makeMicChannel (*mic);
        setTalk (*mic, true);

        // A new instance starts silent and opens along the ramp, one step a sample.
        juce::AudioBuffer<float> buffer (2, c.rampSamples + 10);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 1.0f, buffer.getNumSamples());

        juce::MidiBuffer midi;
        mic->processBlock (buffer, midi);

        SCOPED_TRACE (c.sampleRate);
        EXPECT_NEAR (buffer.getSample (0, 0), 1.0f / (float) c.rampSamples, 1.0e-5f);
        EXPECT_NEAR (buffer.getSample (0, c.rampSamples / 2 - 1), 0.5f, 1.0e-3f);
        EXPECT_LT (buffer.getSample (0, c.rampSamples - 2), 1.0f);
        EXPECT_FLOAT_EQ (buffer.getSample (1, c.rampSamples - 1), 1.0f);
        EXPECT_FLOAT_EQ (buffer.getSample (1, c.rampSamples + 9), 1.0f);
    }
}

TEST_F (EngineTest, ReleaseTurnsTalkOffOnlyOnTheMicChannel)
{
    const auto mic = makeProcessor();
    const auto output = makeProcessor();
    const auto loose = makeProcessor();
    makeMicChannel (*mic);
    makeOutputChannel (*output);

    for (auto* p : { mic.get(), output.get(), loose.get() })
        setTalk (*p, true);

    output->releaseResources();
    loose->releaseResources();
    EXPECT_TRUE (output->talkSectionParameter->get());
    EXPECT_TRUE (loose->talkSectionParameter->get());

    mic->releaseResources();
    EXPECT_FALSE (mic->talkSectionParameter->get());
    EXPECT_FALSE (output->talkActive.load()) << "the Outputs hear of it through the listeners";
}

TEST_F (EngineTest, DestroyingTheMicChannelReleasesIconCounterAndList)
{
    auto mic = makeProcessor();
    makeMicChannel (*mic);
    mic->deliverHandoffs();

    EXPECT_TRUE (MenuBarStatusIcon::getInstance().enabled.load());
    EXPECT_EQ (statusItems->liveItems(), 1);
    EXPECT_TRUE (statusItems->visible);

    mic.reset();

    EXPECT_FALSE (MenuBarStatusIcon::getInstance().enabled.load());
    EXPECT_EQ (statusItems->liveItems(), 0);
    EXPECT_EQ (VarnockAudioProcessor::micChannelInstanceCount.load(), 0);
    EXPECT_TRUE (gTalkbackManager.micProcessors.empty());

    // Without an enabled icon nothing shows it again.
    MenuBarStatusIcon::getInstance().show();
    EXPECT_EQ (statusItems->liveItems(), 0);
}

TEST_F (EngineTest, DestroyingKeepsCountersAtZeroAndLeavesTheMicListAnyway)
{
    auto stray = makeProcessor();
    gTalkbackManager.addProcessor (stray.get());   // listed without being counted
    stray.reset();

    EXPECT_EQ (VarnockAudioProcessor::micChannelInstanceCount.load(), 0);
    EXPECT_EQ (VarnockAudioProcessor::outputChannelInstanceCount.load(), 0);
    EXPECT_TRUE (gTalkbackManager.micProcessors.empty());
}

TEST_F (EngineTest, InstancesBuiltAndDestroyedOnOtherThreadsLeaveNoTaskBehind)
{
    // Hosts build and destroy instances on their own threads while the
    // message thread may be delivering their hand-overs.
    for (int round = 0; round < 20; ++round)
    {
        std::unique_ptr<VarnockAudioProcessor> processor;
        TestHelpers::runOnOtherThread ([&]
        {
            processor = std::make_unique<VarnockAudioProcessor>();
            processor->prepareToPlay (48000.0, 256);
            makeMicChannel (*processor);
            setTalk (*processor, true);
        });

        TestHelpers::pumpMessages (1);
        TestHelpers::runOnOtherThread ([&] { processor.reset(); });
    }

    TestHelpers::pumpMessages (20);
    EXPECT_EQ (VarnockAudioProcessor::micChannelInstanceCount.load(), 0);
    EXPECT_EQ (statusItems->liveItems(), 0);
}

TEST_F (EngineTest, InstancesDestroyedOnAHostThreadAmongTheirTreesTimerCallbacksLeaveNothingBehind)
{
    // Each instance's parameter tree runs a timer on the message thread. A
    // host destroying instances on a thread of its own must never pull a tree
    // from under that timer's callback, which the sanitizer passes would see.
    // With many trees the callbacks come often; each instance goes just after
    // a tick of the message thread's timers.
    constexpr int numInstances = 40;
    std::vector<std::unique_ptr<VarnockAudioProcessor>> instances;

    for (int i = 0; i < numInstances; ++i)
    {
        instances.push_back (makeProcessor());
        setParameter (*instances.back(), "Dim Level", -1.0f * (float) i);
    }

    struct Ticks final : juce::Timer
    {
        Ticks()             { startTimer (1); }
        ~Ticks() override   { stopTimer(); }
        void timerCallback() override    { ++count; }

        std::atomic<int> count { 0 };
    } probe;

    TestHelpers::runOnOtherThread ([&]
    {
        while (! instances.empty())
        {
            // Each one goes just after a tick, with the timers running.
            const auto ticksBefore = probe.count.load();

            while (probe.count.load() == ticksBefore)
                std::this_thread::yield();

            instances.pop_back();
        }
    });

    TestHelpers::pumpMessages (20);
    EXPECT_EQ (VarnockAudioProcessor::micChannelInstanceCount.load(), 0);
    EXPECT_TRUE (gTalkbackManager.outputProcessors.empty());
}

TEST (MessageThreadHoldTest, AHoldFromAnotherThreadWaitsOnlyAsLongAsItIsAllowed)
{
    // A message thread that waits on the destroying thread never comes: the
    // hold gives up after its time instead of waiting for good.
    MessageThreadHold hold;
    std::thread other ([&] { hold.takeFromAnotherThread (100); });
    other.join();   // the message thread waits here, between no messages at all
    EXPECT_FALSE (hold.isHeld());

    // One that runs its loop is held, and runs nothing until the hold goes.
    std::atomic<bool> ran { false };
    bool wasHeld = false, ranWhileHeld = false;

    TestHelpers::runOnOtherThread ([&]
    {
        MessageThreadHold runningLoopHold;
        runningLoopHold.takeFromAnotherThread (5000);
        wasHeld = runningLoopHold.isHeld();
        juce::MessageManager::callAsync ([&] { ran = true; });

        // The message thread had every chance to run it meanwhile.
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        ranWhileHeld = ran.load();
    });

    EXPECT_TRUE (wasHeld);
    EXPECT_FALSE (ranWhileHeld) << "a message ran while the message thread was held";
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return ran.load(); }));

    // On the message thread itself there is nothing to hold.
    MessageThreadHold own;
    own.takeFromAnotherThread (100);
    EXPECT_FALSE (own.isHeld());
}

TEST_F (EngineTest, InstancesMadeAndPreparedOnSeveralThreadsAtOnceShareTheSystemMidiSafely)
{
    // Hosts build instances on several threads at once, and prepare one while
    // building others: each construction lists and opens the system's MIDI
    // inputs and each preparation with a stored device lists them again, all
    // through the framework's one MIDI client of the process. Those calls take
    // microseconds, so there are several rounds and every instance is prepared
    // many times.
    constexpr int builders = 4;
    constexpr int preparations = 20;
    constexpr int maxPreparationsMeanwhile = 1000;
    constexpr int rounds = 20;

    // Starts the jobs on threads of their own at the same moment and pumps the
    // message loop, which they may wait for, until every one has finished.
    const auto runTogether = [] (const std::vector<std::function<void()>>& jobs)
    {
        std::atomic<int> ready { 0 };
        std::atomic<int> finished { 0 };
        std::vector<std::thread> threads;

        for (const auto& job : jobs)
        {
            threads.emplace_back ([&]
            {
                ++ready;

                while (ready.load() < (int) jobs.size())
                    std::this_thread::yield();

                job();
                ++finished;
            });
        }

        const auto allFinished = TestHelpers::pumpUntil ([&] { return finished.load() == (int) jobs.size(); }, 60000);

        for (auto& thread : threads)
            thread.join();

        return allFinished;
    };

    // Only an instance with a stored device looks the devices up as it prepares.
    const auto storeADevice = [] (VarnockAudioProcessor& processor)
    {
        setParameter (processor, "MIDI Device ID", 12345.0f);
        setParameter (processor, "MIDI Device Name", 678.0f);
    };

    const auto preparing = std::make_unique<VarnockAudioProcessor>();
    storeADevice (*preparing);

    for (int round = 0; round < rounds; ++round)
    {
        // Built on the threads, destroyed here on the message thread.
        std::vector<std::unique_ptr<VarnockAudioProcessor>> built (builders);
        std::vector<std::function<void()>> jobs;
        std::atomic<int> buildersLeft { builders };

        for (auto& processor : built)
        {
            jobs.push_back ([&processor, &storeADevice, &buildersLeft]
            {
                processor = std::make_unique<VarnockAudioProcessor>();
                storeADevice (*processor);

                for (int i = 0; i < preparations; ++i)
                    processor->prepareToPlay (48000.0, 256);

                --buildersLeft;
            });
        }

        // The one instance the host prepares again and again while the others are built.
        jobs.push_back ([&]
        {
            for (int i = 0; i < maxPreparationsMeanwhile && buildersLeft.load() > 0; ++i)
                preparing->prepareToPlay (44100.0, 512);
        });

        ASSERT_TRUE (runTogether (jobs)) << "round " << round;

        for (const auto& processor : built)
            EXPECT_TRUE (processor->midiManager->isRunning());
    }
}
