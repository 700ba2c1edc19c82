#include "EditorFixture.h"

namespace
{
    struct Switchboard
    {
        float toggle, latch, autoOn, revAutoOn;
    };
}

class BehaviourSwitchTest : public EditorTest
{
protected:
    enum class Which { toggle, latch, autoMode, revAutoMode };

    static void setSwitches (VarnockAudioProcessor& processor, Switchboard s)
    {
        setParameter (processor, "Mic Muted Toggle", s.toggle);
        setParameter (processor, "Mic Muted Latch", s.latch);
        setParameter (processor, "Mic Muted Auto", s.autoOn);
        setParameter (processor, "Mic Muted Auto Rev", s.revAutoOn);
    }

    static Switchboard readSwitches (VarnockAudioProcessor& processor)
    {
        return { getParameter (processor, "Mic Muted Toggle"),
                 getParameter (processor, "Mic Muted Latch"),
                 getParameter (processor, "Mic Muted Auto"),
                 getParameter (processor, "Mic Muted Auto Rev") };
    }

    static Switches& switchOf (VarnockProcessorEditor& editor, Which which)
    {
        auto& section = *editor.buttonBehaviorModeSection;

        switch (which)
        {
            case Which::toggle:      return section.toggleSwitch;
            case Which::latch:       return section.latchSwitch;
            case Which::autoMode:    return section.autoSwitch;
            case Which::revAutoMode: return section.revAutoSwitch;
        }

        return section.toggleSwitch;
    }
};

TEST_F (BehaviourSwitchTest, ClicksFollowTheSwitchesNewStateIntoTheParametersAndTheMode)
{
    const Switchboard toggleOn { 1, 0, 0, 0 }, latchOn { 0, 1, 0, 0 }, autoOn { 1, 0, 1, 0 }, revOn { 1, 0, 0, 1 };
    const Switchboard bothAutomatic { 1, 0, 1, 1 };

    struct Row { const char* name; Switchboard start; Which clicked; Switchboard end; int mode; bool latchUsable; bool latching; };
    const Row rows[] = {
        { "Toggle, click Latch",          toggleOn,      Which::latch,       latchOn,        0, true,  true  },
        { "Latch, click Toggle",          latchOn,       Which::toggle,      toggleOn,       0, true,  false },
        { "Toggle, click Toggle",         toggleOn,      Which::toggle,      toggleOn,       0, true,  false },
        { "Latch, click Auto",            latchOn,       Which::autoMode,    autoOn,         1, false, false },
        { "Auto, click Auto",             autoOn,        Which::autoMode,    toggleOn,       0, true,  false },
        { "Auto, click RevAuto",          autoOn,        Which::revAutoMode, revOn,          2, false, false },
        { "RevAuto, click Auto",          revOn,         Which::autoMode,    autoOn,         1, false, false },
        { "RevAuto, click RevAuto",       revOn,         Which::revAutoMode, toggleOn,       0, true,  false },
        { "Auto, click barred Latch",     autoOn,        Which::latch,       autoOn,         1, false, false },
        { "both automatic, click RevAuto", bothAutomatic, Which::revAutoMode, revOn,          2, false, false },
        { "both automatic, click Auto",   bothAutomatic, Which::autoMode,    toggleOn,       0, true,  false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);

        auto& processor = addProcessor();
        makeMicChannel (processor);
        setSwitches (processor, row.start);

        auto& editor = openEditor (processor);
        auto& peer = putOnDesktop (editor);

        click (peer, boundsInWindow (editor, switchOf (editor, row.clicked)).getCentre());

        const auto end = readSwitches (processor);
        EXPECT_EQ (end.toggle, row.end.toggle);
        EXPECT_EQ (end.latch, row.end.latch);
        EXPECT_EQ (end.autoOn, row.end.autoOn);
        EXPECT_EQ (end.revAutoOn, row.end.revAutoOn);
        EXPECT_EQ (processor.autoRevAutoManager.getMode(), row.mode);

        auto& section = *editor.buttonBehaviorModeSection;
        EXPECT_EQ (section.latchSwitch.isEnabled(), row.latchUsable);
        EXPECT_EQ (editor.pttButtonSection->pushToTalkButton->isLatching(), row.latching);
        EXPECT_EQ (section.autoSwitch.getToggleState(), row.mode == 1);
        EXPECT_EQ (section.revAutoSwitch.getToggleState(), row.mode == 2);

        closeEditor (editor);
        processors.pop_back();
    }
}

TEST_F (BehaviourSwitchTest, AutomaticModeTakingOverEndsALatchedTalk)
{
    auto& processor = addProcessor();
    makeMicChannel (processor);
    setSwitches (processor, { 0, 1, 0, 0 });
    setTalk (processor, true);

    auto& editor = openEditor (processor);
    auto& peer = putOnDesktop (editor);
    click (peer, boundsInWindow (editor, switchOf (editor, Which::autoMode)).getCentre());

    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return getParameter (processor, "Talk Section") < 0.5f; }));
    EXPECT_EQ (processor.autoRevAutoManager.getMode(), 1);
}

TEST_F (BehaviourSwitchTest, ChangesMadeElsewhereEndInTheSameModeAndParametersWithOrWithoutAWindow)
{
    // Whatever a host or a state writes, an open window only shows it: the
    // processor alone moves the mode, so both instances end alike.
    const Switchboard sequence[] = { { 1, 0, 0, 1 }, { 1, 0, 1, 1 }, { 0, 1, 0, 1 }, { 0, 1, 0, 0 }, { 1, 1, 1, 0 } };

    auto& withWindow = addProcessor();
    makeMicChannel (withWindow);
    auto& withoutWindow = addProcessor();
    makeOutputChannel (withoutWindow);

    auto& editor = openEditor (withWindow);

    for (const auto& step : sequence)
    {
        setSwitches (withWindow, step);
        setSwitches (withoutWindow, step);
        TestHelpers::pumpMessages (30);

        const auto a = readSwitches (withWindow);
        EXPECT_EQ (a.toggle, step.toggle);
        EXPECT_EQ (a.latch, step.latch);
        EXPECT_EQ (a.autoOn, step.autoOn);
        EXPECT_EQ (a.revAutoOn, step.revAutoOn);
        EXPECT_EQ (withWindow.autoRevAutoManager.getMode(), withoutWindow.autoRevAutoManager.getMode());

        auto& section = *editor.buttonBehaviorModeSection;
        EXPECT_EQ (section.autoSwitch.getToggleState(), withWindow.autoRevAutoManager.getMode() == 1);
        EXPECT_EQ (section.revAutoSwitch.getToggleState(), withWindow.autoRevAutoManager.getMode() == 2);
        EXPECT_EQ (section.latchSwitch.isEnabled(), withWindow.autoRevAutoManager.getMode() == 0);
    }

    // Changes made on a host thread reach the switches on the next tick.
    TestHelpers::runOnOtherThread ([&] { setSwitches (withWindow, { 0, 1, 0, 0 }); });
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return editor.buttonBehaviorModeSection->latchSwitch.getToggleState(); }));
    EXPECT_TRUE (editor.pttButtonSection->pushToTalkButton->isLatching());
}
