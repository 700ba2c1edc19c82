#include "EngineFixture.h"
#include "editor/Switches.h"

namespace
{
    struct RecordingObserver : Params::AudioPassingStateObserver
    {
        void onAudioPassingStateChanged (bool passing) override { states.push_back (passing); }
        std::vector<bool> states;
    };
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

    // While an editor drives the mode from its switches, the processor leaves it alone.
    processor->editorFollowsSwitches = true;
    setParameter (*processor, "Mic Muted Auto Rev", 0.0f);
    EXPECT_EQ (manager().getMode(), Params::AutoRevAutoManager::revAutoMode);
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
