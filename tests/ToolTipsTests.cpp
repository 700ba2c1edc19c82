/*
 * Checks the tooltip controller from outside: a fixed table of texts keyed by asset type, and a
 * controller that, once enabled, starts a countdown when the pointer enters a registered control
 * and shows that control's text in a child view of the editor when the countdown ends. The fixture
 * builds a host window that holds an editor with three controls and registers two of them. It
 * calls the controller's mouse callbacks directly with synthetic events, so no desktop window or
 * real pointer is needed. Timing is checked by pumping the message loop for set spans and then
 * testing whether the tip view is showing.
 */
#include <gtest/gtest.h>

#include "TestHelpers.h"
#include "editor/ToolTips.h"

#include <functional>
#include <memory>

namespace
{
    using Type = ToolTips::ToolTipAssetType;

    constexpr int notYetMs = 600;        // well inside the 1.2 s rest
    constexpr int pastRestMs = 1600;     // well past the 1.2 s rest
    // Upper bound for waitForTip: pumpUntil returns false once it passes, so a tip that never
    // shows fails an assertion instead of hanging the run.
    constexpr int showTimeoutMs = 4000;

    // Looks the text up with at(), which throws for a type the table lacks, so only types held by
    // the table may be passed here.
    const juce::String& textOf (Type type)
    {
        return ToolTips::GetTooltipText().at (type);
    }

    /** An editor-like tree without a desktop window: the host's wrapper holds the
        editor, which holds the controls and the tip. The global mouse listener is
        driven here exactly as the framework calls it, with events whose component
        is the control under the pointer. */
    class ToolTipsTest : public ::testing::Test
    {
    public:
        // Host window and editor share the 765 by 600 size, and the controls sit well away from
        // the top-left corner where the tip is expected. The label is left unregistered so tests
        // can check that entering it starts nothing.
        void SetUp() override
        {
            hostWindow.setBounds (0, 0, 765, 600);
            editor.setBounds (hostWindow.getLocalBounds());
            hostWindow.addAndMakeVisible (editor);

            for (auto* control : { &pushButton, &dimKnob, &label })
                editor.addAndMakeVisible (control);

            pushButton.setBounds (100, 300, 200, 100);
            dimKnob.setBounds (500, 200, 120, 120);
            label.setBounds (500, 500, 120, 30);

            // The controller is created only after the editor has its children and bounds, and is
            // switched on explicitly because a new controller starts off.
            toolTips = std::make_unique<ToolTips> (editor);
            toolTips->setTooltip (&pushButton, Type::pushToTalkButton);
            toolTips->setTooltip (&dimKnob, Type::dimKnob);
            toolTips->setEnabled (true);
        }

        void TearDown() override
        {
            // Released before the fixture's components are destroyed, while the editor and the
            // registered controls it was given still exist.
            toolTips.reset();
        }

        // Builds an event from the main mouse source with zero positions, default pressure and no
        // clicks, timestamped now, with the given component as both event component and
        // originator.
        juce::MouseEvent eventOn (juce::Component& component) const
        {
            const auto now = juce::Time::getCurrentTime();
            return { juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                     juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                     &component, &component, now, {}, now, 0, false };
        }

        // These wrappers call the controller's listener methods directly, in place of the
        // framework's global mouse listener.
        void enter (juce::Component& c)   { toolTips->mouseEnter (eventOn (c)); }
        void leave (juce::Component& c)   { toolTips->mouseExit (eventOn (c)); }
        void press (juce::Component& c)   { toolTips->mouseDown (eventOn (c)); }

        // Leave comes before enter, matching the order in which a pointer crossing from one
        // control to the next is reported.
        void move (juce::Component& from, juce::Component& to)
        {
            leave (from);
            enter (to);
        }

        bool tipShown() const                   { return toolTips->getTipView().isShowing(); }
        juce::String tipText() const            { return toolTips->getTipView().getText(); }
        // True once the tip view is showing; false if showTimeoutMs passes first.
        bool waitForTip()                       { return TestHelpers::pumpUntil ([this] { return tipShown(); }, showTimeoutMs); }

        // ASSERT_TRUE inside a void helper returns only from this helper, so the calling test
        // carries on after a failure here.
        void restUntilShown (juce::Component& control)
        {
            enter (control);
            ASSERT_TRUE (waitForTip());
        }

        // Plain components act as the controls: the tests use only their identity and bounds.
        juce::Component hostWindow, editor, pushButton, dimKnob, label;
        std::unique_ptr<ToolTips> toolTips;
    };
}

//==============================================================================
TEST (ToolTipsTable, HoldsExactlyTheEighteenTextsUnderTheirValues)
{
    // Each row pins the enum value, the asset type and the exact text. With 0 and 16 checked as
    // absent, the values run from 1 to 19 with a gap at 16.
    struct Row { int value; Type type; const char* text; };

    const Row rows[] =
    {
        { 1,  Type::resizeHandle,        "Resize Handle: moving this will resize the window." },
        { 2,  Type::functionMenu,        "Function Menu: use this to chose either a Mic Channel instantiation or an Output Channel instantiation." },
        { 3,  Type::triggerMenu,         "Trigger Menu: use this to choose a trigger method for the Push To Talk Button. Choosing 'Keyboard' will prompt you to click the Lock, and then choose your trigger key. If you choose MIDI, you will be prompted to choose a MIDI keyboard key or pad. The default trigger is Mouse." },
        { 4,  Type::micChannelSelect,    "Click here to select an instantiation of Mic Channel. If you already have an instantiation of Mic Channel, this is no longer selectable." },
        { 5,  Type::outputChannelSelect, "Click here to select an instantiation of Output Channel. If you already have an instantiation of Output Channel, this is no longer selectable." },
        { 6,  Type::toggleSwitch,        "Toggle Switch: clicking this makes the Push to Talk Button work as a 'hold-down-to-use' button." },
        { 7,  Type::latchSwitch,         "Latch Switch: clicking this makes the Push to Talk Button work as a 'trigger once to engage, trigger again to disengage' button." },
        { 8,  Type::autoModeSwitch,      "Auto Mode: when the transport is inactive, audio is allowed to pass through. When the transport is active, audio does not pass through. The Push to Talk Button is still available to be used. However, the button will only act as a toggle (hold down to engage), not as a latch (trigger once to engage, trigger again to disengage." },
        { 9,  Type::revAutoModeSwitch,   "RevAuto Mode: when the transport is inactive, audio is not allowed to pass through. When the transport is active, audio is allowed to pass through. The Push to Talk Button is still available to be used. However, the button will only act as a toggle (hold down to engage), not as a latch (trigger once to engage, trigger again to disengage." },
        { 10, Type::compactModeSwitch,   "Compact Mode Switch: clicking this moves the Mic Channel window in and out of Compact Mode, which is a smaller, resizable window with just the Push to Talk Button and no other buttons or switches." },
        { 11, Type::toolTipsSwitch,      "Tool Tips Switch: an on/off switch for the display of Tool Tips." },
        { 12, Type::menuBarIconSwitch,   "Menu Bar Icon Switch: an on/off switch for the display of the Menu Bar Icon in the computer's menu bar." },
        { 13, Type::settingsSwitch,      "Settings switch: use this to access the Settings menu window." },
        { 14, Type::pushToTalkButton,    "Push to Talk Button: engaging this controls whether or not audio is muted on this channel; if there's an instantiation of Output Channel, it triggers the dim level on that track." },
        { 15, Type::triggerInputWindow,  "Trigger Input Window: used to enter and display a keyboard or MIDI trigger for the Push to Talk Button. To lock or unlock the Input Window, click on the lock/unlocked icon to the right." },
        { 17, Type::dimKnob,             "Dim Knob: use this to adjust the audio output level, or type in the desired audio output level in the input window below the knob. The range is -60 to 0." },
        { 18, Type::levelMeters,         "Level Meters: display the audio output level." },
        { 19, Type::presetMenu,          "Preset Menu: create, load, and delete user presets." },
    };

    const auto& table = ToolTips::GetTooltipText();
    // The size must equal the 18 rows, so the table holds nothing beyond those listed.
    EXPECT_EQ (table.size(), std::size (rows));

    for (const auto& row : rows)
    {
        // Adds the enum value to any failure reported in this iteration.
        SCOPED_TRACE (row.value);
        EXPECT_EQ (static_cast<int> (row.type), row.value);
        // ASSERT stops the test before at() is called on a missing key, which would throw.
        ASSERT_EQ (table.count (row.type), 1u);
        EXPECT_EQ (table.at (row.type), juce::String (row.text));
    }

    // AnEmptyTextIsNeverShown relies on 16 having no entry.
    EXPECT_EQ (table.count (static_cast<Type> (0)), 0u);
    EXPECT_EQ (table.count (static_cast<Type> (16)), 0u);
    // Getting the same address on a second call shows the table is one shared object, not built
    // anew on each call.
    EXPECT_EQ (&table, &ToolTips::GetTooltipText());
}

//==============================================================================
TEST_F (ToolTipsTest, ShowsTheControlsTextAfterTheRestAndNotBefore)
{
    // The counter is read before entering, so the measured span covers the whole countdown.
    const auto entered = juce::Time::getMillisecondCounter();
    enter (pushButton);

    TestHelpers::pumpMessages (notYetMs);
    EXPECT_FALSE (tipShown());

    ASSERT_TRUE (waitForTip());
    // The subtraction is on unsigned millisecond counters; the tip must have taken at least a
    // second to appear.
    EXPECT_GE (juce::Time::getMillisecondCounter() - entered, 1000u);
    EXPECT_EQ (tipText(), textOf (Type::pushToTalkButton));

    // The tip must be a child of the editor rather than its own desktop window, must lie wholly
    // inside the editor and must not cover the button it describes.
    const auto& tip = toolTips->getTipView();
    EXPECT_EQ (tip.getParentComponent(), &editor);
    EXPECT_FALSE (tip.isOnDesktop());
    EXPECT_TRUE (editor.getLocalBounds().contains (tip.getBounds()));
    EXPECT_FALSE (tip.getBounds().intersects (pushButton.getBounds()));
}

TEST_F (ToolTipsTest, EveryControlShowsItsTipAtTheSameTopLeftPlaceOfTheWindow)
{
    restUntilShown (pushButton);
    const auto firstBounds = toolTips->getTipView().getBounds();
    // The first tip's origin must lie within 40 pixels of the editor's top-left corner.
    EXPECT_LT (firstBounds.getX(), 40);
    EXPECT_LT (firstBounds.getY(), 40);

    move (pushButton, dimKnob);
    ASSERT_TRUE (waitForTip());
    EXPECT_EQ (tipText(), textOf (Type::dimKnob));
    // The knob sits elsewhere, yet its tip must appear at exactly the same point as the button's.
    EXPECT_EQ (toolTips->getTipView().getPosition(), firstBounds.getPosition());
}

TEST_F (ToolTipsTest, MovingToAnotherControlHidesTheTipAndRestartsTheCountdown)
{
    restUntilShown (pushButton);

    // Moving from one registered control to another hides a shown tip at once, before any pumping.
    move (pushButton, dimKnob);
    EXPECT_FALSE (tipShown());

    TestHelpers::pumpMessages (notYetMs);
    EXPECT_FALSE (tipShown());

    // A countdown restarted before it ran out: the first control's tip never comes.
    move (dimKnob, pushButton);
    // Worked timing: 1800 ms have passed since the knob was first entered, well past the rest, yet
    // no tip may show. Each move restarted the count, and the latest move came only 600 ms before
    // the check.
    TestHelpers::pumpMessages (notYetMs);
    move (pushButton, dimKnob);
    TestHelpers::pumpMessages (notYetMs);
    EXPECT_FALSE (tipShown());

    // After the full wait the tip shows the knob's text, because the knob was the control entered
    // last.
    ASSERT_TRUE (waitForTip());
    EXPECT_EQ (tipText(), textOf (Type::dimKnob));
}

TEST_F (ToolTipsTest, LeavingOrClickingHidesAShownTipForGood)
{
    struct Case { const char* name; std::function<void (ToolTipsTest&)> action; };

    // Leaving or pressing any component, registered or not, must hide the tip, and pumping past
    // the rest afterwards must not bring it back.
    const Case cases[] =
    {
        { "leaving the control",            [] (ToolTipsTest& t) { t.leave (t.pushButton); } },
        { "leaving another component",      [] (ToolTipsTest& t) { t.leave (t.label); } },
        { "clicking the control",           [] (ToolTipsTest& t) { t.press (t.pushButton); } },
        { "clicking elsewhere in the window", [] (ToolTipsTest& t) { t.press (t.label); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The fixture is reused across iterations, so each case re-enters the button and waits for
        // a fresh tip.
        restUntilShown (pushButton);

        c.action (*this);
        EXPECT_FALSE (tipShown());

        TestHelpers::pumpMessages (pastRestMs);
        EXPECT_FALSE (tipShown());
    }
}

TEST_F (ToolTipsTest, LeavingOrClickingBeforeTheRestShowsNothing)
{
    struct Case { const char* name; std::function<void (ToolTipsTest&)> action; };

    // Leaving after 1000 ms still falls inside the countdown. Both actions must cancel it, so
    // nothing appears even after pastRestMs.
    const Case cases[] =
    {
        { "leaving after 1 s",   [] (ToolTipsTest& t) { TestHelpers::pumpMessages (1000); t.leave (t.pushButton); } },
        { "clicking at once",    [] (ToolTipsTest& t) { t.press (t.pushButton); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        enter (pushButton);
        c.action (*this);

        TestHelpers::pumpMessages (pastRestMs);
        EXPECT_FALSE (tipShown());
    }
}

TEST_F (ToolTipsTest, DisablingHidesTheTipAndNoTipAppearsAfterwards)
{
    // Switched off while counting down: the countdown must not survive the switch.
    enter (pushButton);
    TestHelpers::pumpMessages (notYetMs);
    // Switching off must be reported at once by isEnabled.
    toolTips->setEnabled (false);
    EXPECT_FALSE (toolTips->isEnabled());
    TestHelpers::pumpMessages (pastRestMs);
    EXPECT_FALSE (tipShown());

    // Nor may switching back on revive it while the pointer still rests.
    toolTips->setEnabled (true);
    // The pointer has not entered anything since, so switching back on must start no new
    // countdown.
    TestHelpers::pumpMessages (pastRestMs);
    EXPECT_FALSE (tipShown());

    // Switched off while shown.
    restUntilShown (pushButton);
    // Switching off hides a tip that is already shown, without pumping.
    toolTips->setEnabled (false);
    EXPECT_FALSE (tipShown());
    TestHelpers::pumpMessages (pastRestMs);
    EXPECT_FALSE (tipShown());

    // Entering while off starts nothing.
    move (pushButton, dimKnob);
    TestHelpers::pumpMessages (pastRestMs);
    EXPECT_FALSE (tipShown());
}

TEST_F (ToolTipsTest, ANewControllerIsOffUntilSwitchedOn)
{
    // A second controller on the same editor that is never enabled; the fixture's own enabled
    // controller stays alive beside it.
    ToolTips fresh (editor);
    fresh.setTooltip (&pushButton, Type::pushToTalkButton);
    EXPECT_FALSE (fresh.isEnabled());

    fresh.mouseEnter (eventOn (pushButton));
    TestHelpers::pumpMessages (pastRestMs);
    EXPECT_FALSE (fresh.getTipView().isShowing());
}

TEST_F (ToolTipsTest, AnEmptyTextIsNeverShown)
{
    juce::Component untexted;
    editor.addAndMakeVisible (untexted);
    // Type 16 has no table entry. Registering it is accepted, but resting on the control must
    // neither show the tip nor leave it visible.
    toolTips->setTooltip (&untexted, static_cast<Type> (16));

    enter (untexted);
    TestHelpers::pumpMessages (pastRestMs);
    EXPECT_FALSE (tipShown());
    EXPECT_FALSE (toolTips->getTipView().isVisible());

    // A standalone TipView checks the rule directly: empty text hides the view, and non-empty text
    // makes it visible and paintable into a snapshot of its own width.
    ToolTips::TipView view;
    editor.addChildComponent (view);
    view.showText ({}, {});
    EXPECT_FALSE (view.isVisible());

    view.showText ("Shown", {});
    EXPECT_TRUE (view.isVisible());
    EXPECT_EQ (view.createComponentSnapshot (view.getLocalBounds()).getWidth(), view.getWidth());
    view.showText ({}, {});
    EXPECT_FALSE (view.isVisible());
}

TEST_F (ToolTipsTest, UnregisteredControlsStartNothing)
{
    // Worked timing: entering the label, the editor and the host window for 800 ms each, then
    // waiting another 800 ms, totals 3200 ms, with the host window entered 1600 ms before the
    // check. No tip may appear, since none of the three is registered.
    for (auto* component : { &label, &editor, &hostWindow })
    {
        enter (*component);
        TestHelpers::pumpMessages (pastRestMs / 2);
    }

    TestHelpers::pumpMessages (pastRestMs / 2);
    EXPECT_FALSE (tipShown());
}

TEST_F (ToolTipsTest, RegistrationKeepsOneEntryPerControlAndIgnoresNull)
{
    // Registering the button again replaces its type rather than adding a second entry, so its tip
    // shows the latch text. The null registration and null removal must change nothing.
    toolTips->setTooltip (&pushButton, Type::latchSwitch);
    toolTips->setTooltip (nullptr, Type::toggleSwitch);
    toolTips->removeTooltip (nullptr);

    restUntilShown (pushButton);
    EXPECT_EQ (tipText(), textOf (Type::latchSwitch));

    // One control removed: only that one stops showing.
    leave (pushButton);
    // Leaving first cancels the button's countdown, so re-entering tests only that its
    // registration is gone.
    toolTips->removeTooltip (&pushButton);
    enter (pushButton);
    TestHelpers::pumpMessages (pastRestMs);
    EXPECT_FALSE (tipShown());

    restUntilShown (dimKnob);
    EXPECT_EQ (tipText(), textOf (Type::dimKnob));
}

TEST_F (ToolTipsTest, RemovingAControlClearsItsFrameworkTipAndItsCountdown)
{
    // Both buttons carry a framework tooltip. Removing a control that was never registered must
    // still clear its framework text.
    juce::TextButton withFrameworkTip, neverRegistered;
    withFrameworkTip.setTooltip ("framework text");
    neverRegistered.setTooltip ("framework text");
    editor.addAndMakeVisible (withFrameworkTip);
    toolTips->setTooltip (&withFrameworkTip, Type::settingsSwitch);

    toolTips->removeTooltip (&neverRegistered);
    EXPECT_TRUE (neverRegistered.getTooltip().isEmpty());

    enter (withFrameworkTip);
    TestHelpers::pumpMessages (notYetMs);
    // Removal during the countdown must clear the framework text and also cancel the pending tip,
    // so nothing appears after pastRestMs.
    toolTips->removeTooltip (&withFrameworkTip);
    EXPECT_TRUE (withFrameworkTip.getTooltip().isEmpty());

    TestHelpers::pumpMessages (pastRestMs);
    EXPECT_FALSE (tipShown());
}

TEST_F (ToolTipsTest, AControlDeletedDuringTheCountdownShowsNothing)
{
    auto doomed = std::make_unique<juce::Component>();
    editor.addAndMakeVisible (*doomed);
    toolTips->setTooltip (doomed.get(), Type::presetMenu);

    enter (*doomed);
    // The component is destroyed while its countdown runs, and no tip may show for it afterwards.
    doomed.reset();

    TestHelpers::pumpMessages (pastRestMs);
    EXPECT_FALSE (tipShown());
}

TEST_F (ToolTipsTest, ControlsThatReportTheirOwnEntryShowAndHideTheSameWay)
{
    juce::ComboBox menu;
    editor.addAndMakeVisible (menu);
    menu.setBounds (300, 100, 214, 32);
    toolTips->setTooltip (&menu, Type::functionMenu);

    // The combo box reports entry and exit through mouseEnterHandler and mouseExitHandler instead
    // of the mouse listener. The same countdown, hiding and disabled rules must hold for it.
    toolTips->mouseEnterHandler (&menu);
    TestHelpers::pumpMessages (notYetMs);
    EXPECT_FALSE (tipShown());
    ASSERT_TRUE (waitForTip());
    EXPECT_EQ (tipText(), textOf (Type::functionMenu));

    toolTips->mouseExitHandler();
    EXPECT_FALSE (tipShown());
    TestHelpers::pumpMessages (pastRestMs);
    EXPECT_FALSE (tipShown());

    toolTips->setEnabled (false);
    toolTips->mouseEnterHandler (&menu);
    TestHelpers::pumpMessages (pastRestMs);
    EXPECT_FALSE (tipShown());
}

TEST_F (ToolTipsTest, TheLongestTipFitsInsideTheNarrowestWindow)
{
    // 452 is the narrowest editor width tested. The RevAuto text, the longest in the table, must
    // wrap to fit inside it, so the tip grows taller than 40 pixels.
    editor.setSize (452, 600);
    toolTips->setTooltip (&pushButton, Type::revAutoModeSwitch);

    restUntilShown (pushButton);
    const auto& tip = toolTips->getTipView();
    EXPECT_TRUE (editor.getLocalBounds().contains (tip.getBounds()));
    EXPECT_GT (tip.getHeight(), 40);
}
