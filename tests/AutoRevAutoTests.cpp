#include "EngineFixture.h"
#include "editor/Switches.h"

#include <atomic>
#include <functional>
#include <iostream>
#include <thread>

namespace
{
    struct RecordingObserver : Params::AudioPassingStateObserver
    {
        void onAudioPassingStateChanged (bool passing) override { states.push_back (passing); }
        std::vector<bool> states;
    };

    /** Spins until the condition holds; false only if it never does within a
        bound far beyond any real wait, so a broken hand-over fails instead of hanging. */
    bool spinUntil (const std::function<bool()>& condition)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 60000.0;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return false;

            std::this_thread::yield();
        }

        return true;
    }
}

class AutoRevAutoTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        processor = makeProcessor();
    }

    void TearDown() override
    {
        processor.reset();
        EngineTest::TearDown();
    }

    Params::AutoRevAutoManager& manager() { return processor->autoRevAutoManager; }

    std::unique_ptr<VarnockAudioProcessor> processor;
};

TEST_F (AutoRevAutoTest, PassingStateFollowsTheTransportAndTheButton)
{
    struct Row { int mode; bool talk; bool playing; bool passing; };
    const Row rows[] = {
        { 1, false, false, true  }, { 1, false, true, false }, { 1, true, false, false }, { 1, true, true, true  },
        { 2, false, false, false }, { 2, false, true, true  }, { 2, true, false, true  }, { 2, true, true, false },
        { 0, false, false, false }, { 0, true,  true, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.mode) + (row.talk ? " talk" : " no talk") + (row.playing ? " playing" : " stopped"));

        setParameter (*processor, "Mic Muted Auto", row.mode == 1 ? 1.0f : 0.0f);
        setParameter (*processor, "Mic Muted Auto Rev", row.mode == 2 ? 1.0f : 0.0f);
        setTalk (*processor, row.talk);
        manager().syncModeFromParameters();
        manager().setTransportPlaying (row.playing);
        manager().consumePassingState();   // drop any pending value

        EXPECT_EQ (manager().getMode(), row.mode);
        EXPECT_EQ (manager().getPassingState(), row.passing);
    }
}

TEST_F (AutoRevAutoTest, SwitchClicksMoveBetweenModesAndWriteTheSwitches)
{
    using Click = void (Params::AutoRevAutoManager::*)();
    const Click autoClick = &Params::AutoRevAutoManager::onAutoSwitchClicked;
    const Click revClick = &Params::AutoRevAutoManager::onRevAutoSwitchClicked;

    struct Step { const char* name; Click click; int mode; bool pending; bool pendingValue; float autoParam, revParam; };
    const Step steps[] = {
        { "off -> Auto",      autoClick, 1, true,  true,  1.0f, 0.0f },
        { "Auto -> off",      autoClick, 0, false, true,  0.0f, 0.0f },
        { "off -> RevAuto",   revClick,  2, true,  false, 0.0f, 1.0f },
        { "RevAuto -> Auto",  autoClick, 1, true,  true,  1.0f, 0.0f },
        { "Auto -> RevAuto",  revClick,  2, true,  false, 0.0f, 1.0f },
        { "RevAuto -> off",   revClick,  0, false, false, 0.0f, 0.0f },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);
        (manager().*step.click)();

        EXPECT_EQ (manager().getMode(), step.mode);
        EXPECT_EQ (manager().isPending(), step.pending);
        EXPECT_EQ (manager().getPendingValue(), step.pendingValue);
        EXPECT_EQ (manager().isAutoOn(), step.mode == 1);
        EXPECT_EQ (manager().isRevAutoOn(), step.mode == 2);
        EXPECT_EQ (getParameter (*processor, "Mic Muted Auto"), step.autoParam);
        EXPECT_EQ (getParameter (*processor, "Mic Muted Auto Rev"), step.revParam);
    }

    Switches autoSwitch, revSwitch;
    manager().onRevAutoSwitchClicked();
    manager().updateSwitchVisualStates (autoSwitch, revSwitch);
    EXPECT_FALSE (autoSwitch.getToggleState());
    EXPECT_TRUE (revSwitch.getToggleState());
}

TEST_F (AutoRevAutoTest, AutomaticModeEndsALatchedTalkInsideAGesture)
{
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }
        int begins = 0, ends = 0;
    } gestures;

    processor->talkSectionParameter->addListener (&gestures);

    // Talk off: no task.
    setParameter (*processor, "Mic Muted Latch", 1.0f);
    manager().onAutoSwitchClicked();
    TestHelpers::pumpMessages (10);
    EXPECT_EQ (gestures.begins, 0);
    manager().onAutoSwitchClicked();

    // Latched talk on: one task turns it off in a gesture.
    setTalk (*processor, true);
    manager().onAutoSwitchClicked();
    EXPECT_TRUE (processor->talkSectionParameter->get()) << "the task runs later, on the message thread";
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return ! processor->talkSectionParameter->get(); }));
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);

    processor->talkSectionParameter->removeListener (&gestures);
}

TEST_F (AutoRevAutoTest, TransportChangesSetThePendingValueOnlyInAnAutomaticMode)
{
    manager().setTransportPlaying (true);
    EXPECT_FALSE (manager().isPending());
    EXPECT_TRUE (manager().getTransportPlaying());

    manager().onAutoSwitchClicked();
    manager().consumePassingState();
    manager().setTransportPlaying (false);
    EXPECT_TRUE (manager().isPending());
    EXPECT_TRUE (manager().getPendingValue());

    manager().onRevAutoSwitchClicked();
    manager().consumePassingState();
    manager().setTransportPlaying (true);
    EXPECT_TRUE (manager().isPending());
    EXPECT_TRUE (manager().getPendingValue());

    // A pending value decides exactly one read.
    EXPECT_TRUE (manager().consumePassingState());
    EXPECT_FALSE (manager().isPending());
}

TEST_F (AutoRevAutoTest, ObserversAreToldOfChangesOnlyAndNotAfterRemoval)
{
    RecordingObserver observer, removed;
    manager().addObserver (&observer);
    manager().addObserver (&observer);
    manager().addObserver (&removed);

    manager().onAutoSwitchClicked();           // passing becomes true
    manager().notifyObservers();               // no change: nothing more
    manager().removeObserver (&removed);       // before its delivery runs

    TestHelpers::pumpMessages (20);
    EXPECT_EQ (observer.states, std::vector<bool> { true });
    EXPECT_TRUE (removed.states.empty());

    manager().removeObserver (&observer);
    manager().onAutoSwitchClicked();           // back to off: false, with nobody listening
    EXPECT_FALSE (manager().getLastNotifiedPassingState());
    TestHelpers::pumpMessages (10);
    EXPECT_EQ (observer.states.size(), 1u);
}

TEST_F (AutoRevAutoTest, ModeFollowsTheSwitchesWhereNoEditorDrivesIt)
{
    // Automation, a restore or a preset sets the switch with no editor open:
    // the Mic in Auto must not stay muted in the old mode.
    setParameter (*processor, "Mic Muted Auto", 1.0f);
    EXPECT_EQ (manager().getMode(), Params::AutoRevAutoManager::autoMode);
    EXPECT_TRUE (manager().isPending());

    setParameter (*processor, "Mic Muted Auto Rev", 1.0f);
    EXPECT_EQ (manager().getMode(), Params::AutoRevAutoManager::autoMode) << "Auto wins while both are on";

    setParameter (*processor, "Mic Muted Auto", 0.0f);
    EXPECT_EQ (manager().getMode(), Params::AutoRevAutoManager::revAutoMode);
    EXPECT_FALSE (manager().getPendingValue());
}

TEST_F (AutoRevAutoTest, DeliveriesOfADestroyedManagerDoNothing)
{
    RecordingObserver observer;
    manager().addObserver (&observer);
    manager().onAutoSwitchClicked();

    processor.reset();
    TestHelpers::pumpMessages (20);
    EXPECT_TRUE (observer.states.empty());
}

TEST_F (AutoRevAutoTest, PendingValueSetWhileTheAudioThreadReadsDecidesExactlyOneBlock)
{
    // The hand-over has no lock, so only a race shows whether a value set
    // while the audio thread takes the previous one survives. Each round ends
    // with a write whose pending value (true) differs from the value pending
    // just before it (false) and from the passing state the modes give once it
    // is used (false). The block that takes it returns true, so if no block
    // from that write on returns true, the value was lost (the flag cleared
    // after an older value was read) or its flag was taken before the value
    // was stored; and if the block after the round returns true, the value
    // decided two blocks.
    //
    // The rounds are hand-offs between two spinning threads, which crawl when
    // the threads do not each have a core. Each case runs until it has caught
    // the race or run its rounds; once past its fewest rounds, its time cuts
    // it short. A hand-over that reads the value before it takes the flag was
    // caught after 3 to 25000 rounds; under the thread sanitizer, two cores
    // shared with two busy loops run some 500 to 5000 rounds a second, and
    // with four loops some 50 to 170. A case that ran fewer has shown
    // nothing, so it fails rather than pass untried.
    auto& arm = manager();
    constexpr double timePerCaseMs = 2000.0;

    const auto setSwitches = [this] (float autoOn, float revAutoOn)
    {
        setParameter (*processor, "Mic Muted Auto", autoOn);
        setParameter (*processor, "Mic Muted Auto Rev", revAutoOn);
    };

    struct Case
    {
        const char* what;
        int fewestRounds, rounds;
        std::function<void()> prepare, leadIn, lastWrite, leadOut;
    };

    const Case cases[] =
    {
        // Losing the value takes the write to fall between two reads a few
        // instructions apart, which the fewest rounds meet.
        { "transport in Auto", 1000, 200000,
          [&] { setSwitches (1.0f, 0.0f); },
          [&] { arm.setTransportPlaying (true); },     // pending false, passing true
          [&] { arm.setTransportPlaying (false); },    // pending true, passing false
          [] {} },

        // What a restore or automation does from a host thread.
        { "switch parameters", 1000, 20000,
          [&] { setSwitches (0.0f, 0.0f); },
          [&] { setSwitches (0.0f, 1.0f); setSwitches (0.0f, 0.0f); },   // RevAuto leaves false behind
          [&] { setSwitches (1.0f, 0.0f); },
          [&] { setSwitches (0.0f, 0.0f); } },

        { "switch clicks", 1000, 20000,
          [&] { setSwitches (0.0f, 0.0f); },
          [&] { arm.onRevAutoSwitchClicked(); arm.onRevAutoSwitchClicked(); },
          [&] { arm.onAutoSwitchClicked(); },
          [&] { arm.onAutoSwitchClicked(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);

        // Talk on makes every pending value the opposite of what the modes
        // give; no latch, so entering a mode never posts a talk-off.
        setParameter (*processor, "Mic Muted Latch", 0.0f);
        setTalk (*processor, true);
        arm.setTransportPlaying (false);
        c.prepare();
        arm.consumePassingState();
        ASSERT_FALSE (arm.isPending());

        std::atomic<int> leadInDone { 0 }, ready { 0 }, lastWriteBegun { 0 }, writesDone { 0 }, roundChecked { 0 };
        std::atomic<int> roundsLost { 0 }, roundsUsedTwice { 0 }, stagger { 0 };
        std::atomic<bool> firstBlockPassed { false }, finished { false };

        std::thread audioThread ([&]
        {
            for (int checked = 0;; ++checked)
            {
                // Between callbacks while the round begins.
                while (leadInDone.load() == checked)
                {
                    if (finished.load())
                        return;

                    std::this_thread::yield();
                }

                // From here on the last write follows at once: wait for it
                // without sleeping, so that the first block meets it head on.
                ready.store (checked + 1);

                for (int spins = 1; lastWriteBegun.load() == checked; ++spins)
                    if (spins % 1000 == 0)
                        std::this_thread::yield();

                bool lastValueUsed = false;

                for (bool first = true;; first = false)
                {
                    const auto doneBeforeBlock = writesDone.load();
                    const auto passing = arm.consumePassingState();
                    lastValueUsed = lastValueUsed || passing;

                    if (first)
                        firstBlockPassed.store (passing);

                    // This block began after the write returned: the value has
                    // been used by now, so the modes decide the next block.
                    if (doneBeforeBlock > checked)
                        break;
                }

                if (! lastValueUsed)
                    ++roundsLost;

                if (arm.consumePassingState())
                    ++roundsUsedTwice;

                roundChecked.store (checked + 1);
            }
        });

        bool everyRoundChecked = true;
        int headStart = 0, roundsRun = 0;
        const auto endOfCase = juce::Time::getMillisecondCounterHiRes() + timePerCaseMs;

        const auto raceCaught = [&] { return roundsLost.load() + roundsUsedTwice.load() > 0; };

        const auto inTime = [&] (int round)
        {
            return round <= c.fewestRounds || juce::Time::getMillisecondCounterHiRes() < endOfCase;
        };

        for (int round = 1; round <= c.rounds && everyRoundChecked && ! raceCaught() && inTime (round); ++round)
        {
            c.leadIn();
            leadInDone.store (round);
            everyRoundChecked = spinUntil ([&] { return ready.load() == round; });

            lastWriteBegun.store (round);

            for (auto delay = headStart; delay > 0; --delay)
                stagger.fetch_add (1, std::memory_order_relaxed);

            c.lastWrite();
            writesDone.store (round);

            everyRoundChecked = everyRoundChecked && spinUntil ([&] { return roundChecked.load() == round; });

            // Steer the write towards the moment the audio thread reads: a first
            // block that already passed read after the write, so the write comes
            // later next time, and earlier if the block read before it.
            headStart = firstBlockPassed.load() ? juce::jmin (headStart + 1, 100000) : juce::jmax (headStart - 1, 0);

            c.leadOut();
            roundsRun = round;
        }

        finished = true;
        audioThread.join();

        EXPECT_TRUE (everyRoundChecked);

        if (everyRoundChecked && ! raceCaught())
        {
            EXPECT_GE (roundsRun, c.fewestRounds) << "too few rounds to show the race: not run";
        }

        EXPECT_EQ (roundsLost.load(), 0) << "of " << roundsRun << " rounds";
        EXPECT_EQ (roundsUsedTwice.load(), 0) << "of " << roundsRun << " rounds";
        std::cout << c.what << ": " << roundsRun << " of " << c.rounds << " rounds" << std::endl;
    }
}
