#include "EngineFixture.h"
#include "editor/HostType.h"
#include "editor/PresetDialogs.h"
#include "editor/SettingsWindow.h"
#include "engine/MessageThreadHold.h"
#include "triggers/MidiManager.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
    /** What a host whose UI thread (the message thread here) waits for a
        worker of its own does: the job runs on another thread while the
        message thread waits for it without running its loop. Returns whether
        the job finished by the deadline. One that did not is let finish with
        the loop running, so that a job stuck on the message thread fails the
        test instead of hanging it. */
    bool runWhileTheMessageThreadWaits (const std::vector<std::function<void()>>& jobs, std::chrono::seconds deadline)
    {
        std::mutex mutex;
        std::condition_variable finished;
        int done = 0;
        std::vector<std::thread> threads;

        for (const auto& job : jobs)
        {
            threads.emplace_back ([&]
            {
                job();
                const std::lock_guard<std::mutex> guard (mutex);
                ++done;
                finished.notify_all();
            });
        }

        const auto allDone = [&] { return done == (int) jobs.size(); };
        bool inTime = false;

        {
            std::unique_lock<std::mutex> guard (mutex);
            inTime = finished.wait_for (guard, deadline, allDone);
        }

        if (! inTime)
            TestHelpers::pumpUntil ([&] { const std::lock_guard<std::mutex> guard (mutex); return allDone(); }, 120000);

        for (auto& thread : threads)
            thread.join();

        return inTime;
    }

    /** The message thread runs its loop again and is seen answering: a hold
        from another thread waits for it and gets it once more. */
    void expectTheMessageThreadHeldAgain()
    {
        EXPECT_TRUE (TestHelpers::pumpUntil ([] { return MessageThreadHold::isMessageThreadAnswering(); }));

        bool heldAgain = false;
        TestHelpers::runOnOtherThread ([&]
        {
            const MessageThreadHold hold (5000);
            heldAgain = hold.isHeld();
        });

        EXPECT_TRUE (heldAgain) << "the message thread runs its loop again, yet no hold waits for it";
    }

    /** Far beyond the one wait of half a second that a teardown may take
        while the message thread waits for it, far below the half second for
        each of thirty instances that it took when every hold waited. */
    constexpr auto blockedTeardownDeadline = std::chrono::seconds (6);
}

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
    const auto timedOutBefore = MessageThreadHold::getNumTimedOut();
    MessageThreadHold hold;
    std::thread other ([&] { hold.takeFromAnotherThread (100); });
    other.join();   // the message thread waits here, between no messages at all
    EXPECT_FALSE (hold.isHeld());
    EXPECT_EQ (MessageThreadHold::getNumTimedOut() - timedOutBefore, 1);
    EXPECT_FALSE (MessageThreadHold::isMessageThreadAnswering());

    // Until it is seen answering, a later hold does not wait for it at all.
    MessageThreadHold later;
    std::thread another ([&] { later.takeFromAnotherThread (5000); });
    another.join();
    EXPECT_FALSE (later.isHeld());
    EXPECT_EQ (MessageThreadHold::getNumTimedOut() - timedOutBefore, 1) << "a later hold waited its whole time again";

    // It is seen answering once it runs its loop again; one that runs its
    // loop is held, and runs nothing until the hold goes.
    EXPECT_TRUE (TestHelpers::pumpUntil ([] { return MessageThreadHold::isMessageThreadAnswering(); }));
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

    // A hold let go may be taken again.
    bool heldTwice = false;

    TestHelpers::runOnOtherThread ([&]
    {
        MessageThreadHold twice (5000);
        twice.release();
        twice.takeFromAnotherThread (5000);
        heldTwice = twice.isHeld();
    });

    EXPECT_TRUE (heldTwice);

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

TEST_F (EngineTest, InstancesDestroyedOnAHostThreadWhileTheMessageThreadWaitsForItAllGoAtOnce)
{
    // A host whose UI thread waits for the thread that destroys its thirty
    // instances: the message thread never comes to their holds. The first
    // hold waits its time; every later one, and the closing of each window,
    // goes on at once. A settings window holds the processor, so it is gone by
    // the time the processor is; a preset dialog holds nothing of it and goes
    // when the message thread comes back.
    constexpr int numInstances = 30;
    auto& desktop = juce::Desktop::getInstance();

    const auto openSettings = [&desktop] (VarnockAudioProcessor& processor) -> juce::Component*
    {
        SettingsWindow::SettingsPopup::show (processor);
        return desktop.getComponent (desktop.getNumComponents() - 1);
    };

    const auto openDialog = [] (VarnockAudioProcessor& processor) -> juce::Component*
    {
        return &PresetDialogs::showProblem ("Preset Not Saved", "The preset could not be saved.", processor.detachedWindows);
    };

    struct Case
    {
        const char* what;
        std::function<juce::Component* (VarnockAudioProcessor&)> open;
        bool logic, windowHoldsProcessor;
    };

    const Case cases[] = {
        { "no window", nullptr, false, false },
        { "a settings dialog on every third", openSettings, false, true },
        { "a settings window of its own on every third, as in Logic", openSettings, true, true },
        { "a preset dialog on every third", openDialog, false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        if (c.open != nullptr && std::getenv ("DISPLAY") == nullptr)
        {
            ADD_FAILURE() << "the windows need an X display (DISPLAY is not set)";
            continue;
        }

        HostType::setLogicForTesting (c.logic);
        const auto desktopWindowsBefore = desktop.getNumComponents();

        std::vector<std::unique_ptr<VarnockAudioProcessor>> instances;
        std::vector<juce::Component::SafePointer<juce::Component>> windows;

        for (int i = 0; i < numInstances; ++i)
        {
            instances.push_back (makeProcessor());
            setParameter (*instances.back(), "Dim Level", -1.0f * (float) i);

            // A window on every third, counted from the last made, which goes
            // first: it closes just after the hold that waited, the others
            // after holds that did not.
            if (c.open != nullptr && (numInstances - 1 - i) % 3 == 0)
            {
                windows.emplace_back (c.open (*instances.back()));
                ASSERT_NE (windows.back(), nullptr);
            }
        }

        TestHelpers::pumpMessages (20);

        const auto timedOutBefore = MessageThreadHold::getNumTimedOut();

        const auto inTime = runWhileTheMessageThreadWaits ({ [&]
        {
            while (! instances.empty())
                instances.pop_back();
        } }, blockedTeardownDeadline);

        const auto timedOut = MessageThreadHold::getNumTimedOut() - timedOutBefore;

        EXPECT_TRUE (inTime) << "the instances were not all gone within the deadline";
        EXPECT_LE (timedOut, 1) << "holds after the first one the message thread did not come to waited their whole time again";

        const auto windowsLeft = [&windows]
        {
            return (int) std::count_if (windows.begin(), windows.end(), [] (const auto& w) { return w != nullptr; });
        };

        // Before the message thread runs anything again, no window is left
        // that holds a processor.
        if (c.windowHoldsProcessor)
        {
            EXPECT_EQ (windowsLeft(), 0);
        }

        expectTheMessageThreadHeldAgain();
        EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return windowsLeft() == 0; }));
        TestHelpers::pumpMessages (20);
        EXPECT_EQ (desktop.getNumComponents(), desktopWindowsBefore);
    }

    HostType::setLogicForTesting ({});
}

TEST_F (EngineTest, InstancesBuiltOnHostThreadsWhileTheMessageThreadWaitsForThemAllStartAtOnce)
{
    // The same host builds its instances on several threads of its own while
    // its UI thread waits for them: each thread's first hold may wait its
    // time, no later one does.
    constexpr int builders = 3, instancesEach = 10;
    std::vector<std::vector<std::unique_ptr<VarnockAudioProcessor>>> built (builders);
    std::vector<std::function<void()>> jobs;

    for (auto& list : built)
    {
        jobs.push_back ([&list]
        {
            for (int i = 0; i < instancesEach; ++i)
                list.push_back (std::make_unique<VarnockAudioProcessor>());
        });
    }

    const auto timedOutBefore = MessageThreadHold::getNumTimedOut();
    const auto inTime = runWhileTheMessageThreadWaits (jobs, blockedTeardownDeadline);

    EXPECT_TRUE (inTime) << "the instances were not all built within the deadline";
    EXPECT_LE (MessageThreadHold::getNumTimedOut() - timedOutBefore, builders);

    for (const auto& list : built)
        EXPECT_EQ ((int) list.size(), instancesEach);

    expectTheMessageThreadHeldAgain();
}

TEST_F (EngineTest, InstancesBuiltOnSeveralHostThreadsWhileTheMessageThreadRunsTimersNeverRace)
{
    // Hosts build instances on several threads at once while the message
    // thread runs its timers, those of each new parameter tree among them.
    // Each tree starts its timer before it adds its parameters, so a tick may
    // come while they go in: the builder holds the message thread meanwhile.
    // The builders tell the message thread nothing until it has run the first
    // ticks of the trees they built, so that the thread sanitizer pass sees
    // every tick that nothing orders after the building of its table. Every
    // builder gets its hold, however many wait for it at once.
    constexpr int builders = 4, mostEach = 16;
    constexpr int timersRunMs = 600;   // several first ticks (a tree's comes 100 ms after it is made)
    constexpr int fewestEach = 2;
    std::vector<std::vector<std::unique_ptr<VarnockAudioProcessor>>> built (builders);
    std::vector<std::atomic<int>> made (builders);
    std::atomic<int> ready { 0 };
    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;

    const auto timedOutBefore = MessageThreadHold::getNumTimedOut();

    for (size_t b = 0; b < built.size(); ++b)
    {
        threads.emplace_back ([&, b]
        {
            ++ready;

            while (ready.load() < builders)
                std::this_thread::yield();

            while (! stop.load() && (int) built[b].size() < mostEach)
            {
                built[b].push_back (std::make_unique<VarnockAudioProcessor>());
                ++made[b];
            }
        });
    }

    TestHelpers::pumpMessages (timersRunMs);

    // A slow machine may need longer for each builder to make a few.
    EXPECT_TRUE (TestHelpers::pumpUntil ([&]
    {
        return std::all_of (made.begin(), made.end(), [fewest = fewestEach] (const auto& count) { return count.load() >= fewest; });
    }, 60000)) << "a builder made too few instances while the timers ran";

    stop = true;

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (MessageThreadHold::getNumTimedOut() - timedOutBefore, 0) << "a builder was not given its hold";

    // And they go on a host thread, among those timers.
    TestHelpers::runOnOtherThread ([&] { built.clear(); });
}
