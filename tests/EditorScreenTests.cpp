/*
 * Drives the plugin editor through the EditorTest fixture to check which screen it shows and how
 * it reacts. Each test adds processors, opens an editor on one, then acts on it by clicking,
 * choosing menu items, setting parameters or restoring state. It then checks the screen mode,
 * window size, trigger capture and shared state that result. State outlives a single editor: the
 * FakeKeyboard's running count, the recorded status item, and gTalkbackManager's record of which
 * instance holds the Mic Channel. Tests that loop therefore close editors, clear processors or
 * call resetProcessWideState between rows. HostRecorder and lockMarkPainted let tests see host
 * parameter messages and the painted lock mark from outside the editor.
 */
#include "EditorFixture.h"
#include "editor/HostType.h"
#include "triggers/GlobalKeyVST3Helper.h"
#include "triggers/MidiManager.h"

namespace
{
    // Points in editor coordinates used for clicks and hit tests on the function screen. The tests
    // rely on the first lying inside the mic area, the second inside the output area and the third
    // in neither.
    const juce::Point<int> insideMicArea    { 500, 300 };
    const juce::Point<int> insideOutputArea { 100, 300 };
    const juce::Point<int> outsideBothAreas { 350, 100 };

    /** Records what the host would see of the parameters, in order. */
    class HostRecorder : public juce::AudioProcessorListener
    {
    public:
        // Writes one line per value change, with the value to two decimals and " in gesture" while
        // a begin for that index is open, so a test can compare the whole log to a single expected
        // line. A missing index reads as false because the map's operator[] inserts it.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            log.add ("change " + juce::String (index) + " " + juce::String (value, 2) + (inGesture[index] ? " in gesture" : ""));
        }

        // A plain flag per index rather than a count, so nested begins on one index close at the
        // first end.
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override    { inGesture[index] = true; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override      { inGesture[index] = false; }
        // Non-parameter changes are dropped so they never reach the log.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        juce::StringArray log;
        std::map<int, bool> inGesture;
    };

    // Gives the index the host-facing listener receives for a parameter ID, so expected log lines
    // can be built to match.
    int parameterIndex (VarnockAudioProcessor& processor, const juce::String& id)
    {
        return processor.apvts.getParameter (id)->getParameterIndex();
    }

    // Paints the overlays into a cleared ARGB image of their own size and reports whether any
    // pixel inside mark has non-zero alpha. Because the image starts fully transparent, anything
    // drawn there counts as the lock mark, and an empty rectangle always gives false.
    bool lockMarkPainted (TransparentOverlays& overlays, juce::Rectangle<int> mark)
    {
        juce::Image image (juce::Image::ARGB, overlays.getWidth(), overlays.getHeight(), true);
        {
            // The inner scope ends the Graphics context before any pixel is read back.
            juce::Graphics g (image);
            overlays.paintEntireComponent (g, false);
        }

        for (int y = mark.getY(); y < mark.getBottom(); ++y)
            for (int x = mark.getX(); x < mark.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                    return true;

        return false;
    }
}

// Adds a FakeKeyboard whose runningCount shows whether the keyboard trigger capture is armed.
class EditorScreenTest : public EditorTest
{
protected:
    FakeKeyboard keyboard;
};

// Each row opens a fresh editor for a processor saved with a function and compact flag, after
// setting the compact size parameters to 600 by 326. Only the row with function 1 and compact on
// ends on screen 3 with exactly that 600 by 326 size. The other rows show their screen's fixed
// size whatever the compact flag says.
TEST_F (EditorScreenTest, ANewEditorOpensOnTheScreenOfItsFunction)
{
    struct Case { int function; bool compact; int screen; int width, height; };

    const Case table[] {
        { 0, false, 0, 841, 600 },
        { 0, true,  0, 841, 600 },
        { 1, false, 1, 765, 600 },
        { 1, true,  3, 600, 326 },
        { 2, false, 2, 452, 600 },
        { 2, true,  2, 452, 600 },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE ("function " + std::to_string (row.function) + (row.compact ? " compact" : ""));

        auto& processor = addProcessorShowing (row.function, row.compact);
        // Set before opening so the compact Mic row's expected size can only have come from these
        // stored parameters.
        setParameter (processor, "Compact Window Width", 600.0f);
        setParameter (processor, "Compact Window Height", 326.0f);

        auto& editor = openEditor (processor);
        EXPECT_EQ (editor.getCurrentMode(), row.screen);
        EXPECT_EQ (editor.getWidth(), row.width);
        EXPECT_EQ (editor.getHeight(), row.height);

        // Closing and clearing leaves no instance registered, so the next row opens on a clean
        // registry.
        closeEditor (editor);
        processors.clear();
    }
}

TEST_F (EditorScreenTest, FunctionScreenLocksTheMicChoiceWhileAnotherInstanceIsTheMicChannel)
{
    {
        // The baseline: with no Mic Channel anywhere, both areas are free, menu item 2 is enabled
        // and nothing is painted over the mic area.
        auto& editor = openEditor (addProcessorShowing (Params::none));
        auto& overlays = *editor.transparentOverlays;

        EXPECT_TRUE (overlays.micArea->available);
        EXPECT_TRUE (overlays.outputArea->available);
        EXPECT_TRUE (editor.selectFunctionSection->functionDropdown.isItemEnabled (2));
        EXPECT_FALSE (lockMarkPainted (overlays, TransparentOverlays::micLockBounds()));
        closeEditor (editor);
    }

    // Once another instance holds the Mic Channel, a freshly opened function screen has to show
    // the lock.
    auto& other = addProcessor();
    makeMicChannel (other);

    auto& editor = openEditor (addProcessorShowing (Params::none));
    auto& overlays = *editor.transparentOverlays;
    auto& menu = editor.selectFunctionSection->functionDropdown;

    EXPECT_FALSE (overlays.micArea->available);
    EXPECT_TRUE (overlays.outputArea->available);
    EXPECT_TRUE (lockMarkPainted (overlays, TransparentOverlays::micLockBounds()));
    EXPECT_FALSE (lockMarkPainted (overlays, TransparentOverlays::outputLockBounds()));

    // Menu item IDs are the function value plus one, as the later tests show with item 2 giving
    // the Mic Channel and ID 1 meaning function 0. So only the Mic choice is disabled here.
    EXPECT_TRUE (menu.isItemEnabled (1));
    EXPECT_FALSE (menu.isItemEnabled (2));
    EXPECT_TRUE (menu.isItemEnabled (3));

    // The "no" cursor is an image cursor, the free area's the pointing hand.
    EXPECT_NE (overlays.micArea->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    // The free output area keeps the standard pointing-hand cursor, which makes the mic area's
    // differing cursor observable.
    EXPECT_EQ (overlays.outputArea->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // The lock stays until the screen is shown again, even after the other Mic left.
    other.registerFunction (Params::none);
    // The other instance gives up its function and leaves the registry, yet the overlay keeps the
    // state it read when the screen was built.
    gTalkbackManager.removeProcessor (&other);
    EXPECT_FALSE (overlays.micArea->available);

    // Rebuilding the function screen reads the registry again, which clears the lock and
    // re-enables the menu item.
    editor.switchUIState (Params::none);
    EXPECT_TRUE (overlays.micArea->available);
    EXPECT_TRUE (menu.isItemEnabled (2));
}

TEST_F (EditorScreenTest, ClickingTheOutputAreaChoosesOutputChannelAndShowsItsView)
{
    auto& processor = addProcessorShowing (Params::none);
    auto& editor = openEditor (processor);
    // Putting the editor on the desktop gives a peer, so the click goes through real hit testing
    // rather than a direct call.
    auto& peer = putOnDesktop (editor);

    // A click outside both areas is not taken by the click layer.
    auto* under = editor.getComponentAt (outsideBothAreas);
    // The overlays and both areas must let clicks outside the areas through to whatever lies
    // beneath.
    EXPECT_NE (under, editor.transparentOverlays.get());
    EXPECT_NE (under, editor.transparentOverlays->micArea.get());
    EXPECT_NE (under, editor.transparentOverlays->outputArea.get());

    click (peer, insideOutputArea);

    // One click has to reach all of these: the parameter, the registered function, the shared
    // count of Output instances and the screen. The 452 width matches the output screen's size in
    // the first test's table.
    EXPECT_EQ (functionParameter (processor), (int) Params::outputChannel);
    EXPECT_EQ (processor.registeredFunction.load(), (int) Params::outputChannel);
    EXPECT_EQ (VarnockAudioProcessor::outputChannelInstanceCount.load(), 1);
    EXPECT_EQ (editor.getCurrentMode(), (int) Params::outputChannel);
    EXPECT_EQ (editor.getWidth(), 452);
    // The output view creates both level meters and has the dim knob's frames ready as it appears.
    EXPECT_NE (editor.leftLevelMeter, nullptr);
    EXPECT_NE (editor.rightLevelMeter, nullptr);
    EXPECT_TRUE (editor.dimLevelKnob.hasFilmstrip()) << "the knob has its frames as the view appears";
    // Choosing Output arms no key capture and makes no show or hide call on the status item.
    EXPECT_EQ (keyboard.runningCount(), 0);
    EXPECT_EQ (statusItems->showCalls + statusItems->hideCalls, 0) << "the Output view leaves the icon as it was";
}

TEST_F (EditorScreenTest, ClickingTheMicAreaRegistersFirstThenArmsTheKeyboardAndShowsTheMicView)
{
    auto& processor = addProcessorShowing (Params::none);
    // Both the parameter and the processor's triggerSource field are set, so the keyboard trigger
    // is in force before the editor opens.
    setParameter (processor, "Push To Talk Sources", (float) TriggerSource::keyboard);
    setParameter (processor, "Keyboard Key Code", 38.0f);
    processor.triggerSource = (int) TriggerSource::keyboard;

    auto& editor = openEditor (processor);
    auto& peer = putOnDesktop (editor);

    click (peer, insideMicArea);

    EXPECT_EQ (functionParameter (processor), (int) Params::micChannel);
    EXPECT_EQ (processor.registeredFunction.load(), (int) Params::micChannel);
    // The capture can only be armed once the Mic Channel is registered, so a count of one shows
    // the registration happened first.
    EXPECT_EQ (keyboard.runningCount(), 1) << "the key capture is armed once the function is registered";
    EXPECT_EQ (editor.getCurrentMode(), (int) Params::micChannel);
    EXPECT_EQ (editor.getWidth(), 765);
    // The Mic view sets the status item's visibility from the shared flag rather than leaving it
    // alone as the Output view does.
    EXPECT_TRUE (statusItems->visible) << "the Mic view shows the icon by the shared flag";
}

TEST_F (EditorScreenTest, AMicClickAfterAnotherInstanceTookTheMicChannelStaysOnTheFunctionScreen)
{
    auto& processor = addProcessorShowing (Params::none);
    auto& editor = openEditor (processor);
    auto& peer = putOnDesktop (editor);
    // The area is free when the screen is built. The other instance takes the Mic Channel only
    // afterwards, so the click lands on an area that still looks available.
    ASSERT_TRUE (editor.transparentOverlays->micArea->available);

    auto& other = addProcessor();
    makeMicChannel (other);

    click (peer, insideMicArea);
    // Gives any asynchronous follow-up to the refused click time to run before the checks.
    TestHelpers::pumpMessages (50);

    EXPECT_EQ (functionParameter (processor), (int) Params::none);
    EXPECT_EQ (processor.registeredFunction.load(), (int) Params::none);
    // The registry keeps the first holder and never adds the clicking instance.
    EXPECT_TRUE (gTalkbackManager.isInMicList (&other));
    EXPECT_FALSE (gTalkbackManager.isInMicList (&processor));
    EXPECT_EQ (editor.getCurrentMode(), (int) Params::none);
    EXPECT_FALSE (editor.transparentOverlays->micArea->available) << "the click shows the lock it found";
}

TEST_F (EditorScreenTest, AMicChoiceTheRegistryRefusesNeverShowsTheMicView)
{
    auto& other = addProcessor();
    makeMicChannel (other);

    auto& processor = addProcessorShowing (Params::none);
    auto& editor = openEditor (processor);

    // The host (or a stale menu) asks for Mic Channel anyway. The refusal lands
    // later: the screen must not have switched in the meantime.
    setParameter (processor, "Plugin Function", 1.0f);

    // Checked at once, before any message is pumped: the screen and its 841 width are still the
    // function screen's.
    EXPECT_EQ (editor.getCurrentMode(), (int) Params::none);
    EXPECT_EQ (editor.getWidth(), 841);
    // The refusal arrives later and puts the parameter back to 0. The menu then shows ID 1, the
    // item for function 0.
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return functionParameter (processor) == 0; }));
    EXPECT_EQ (editor.getCurrentMode(), (int) Params::none);
    EXPECT_EQ (editor.selectFunctionSection->functionDropdown.getSelectedId(), 1);
}

TEST_F (EditorScreenTest, MenuChoicesWriteTheParameterInAGestureBeforeTheEditorReacts)
{
    auto& processor = addProcessorShowing (Params::none);
    HostRecorder host;
    // Registered before the editor opens, so everything the editor sends the host is logged.
    processor.addListener (&host);
    auto& editor = openEditor (processor);

    const auto functionIndex = parameterIndex (processor, "Plugin Function");
    // sendNotificationSync runs the menu's handler inside this call, so all checks below see its
    // effects at once.
    editor.selectFunctionSection->functionDropdown.setSelectedId (2, juce::sendNotificationSync);

    EXPECT_EQ (processor.registeredFunction.load(), (int) Params::micChannel);
    EXPECT_EQ (editor.getCurrentMode(), (int) Params::micChannel);
    // The log has to be exactly this one line. That shows the change happened once and arrived
    // after the gesture began, before any other notification.
    EXPECT_EQ (host.log, juce::StringArray ("change " + juce::String (functionIndex) + " 0.50 in gesture"));

    host.log.clear();
    // Gives the keyboard trigger a key code before it is chosen. The log is cleared on both sides
    // so this write's own messages are not compared.
    setParameter (processor, "Keyboard Key Code", 38.0f);
    host.log.clear();

    const auto sourceIndex = parameterIndex (processor, "Push To Talk Sources");
    editor.triggerSection->triggerSourceMenu.setSelectedId (2, juce::sendNotificationSync);

    EXPECT_EQ (processor.triggerSource.load(), (int) TriggerSource::keyboard);
    EXPECT_EQ (keyboard.runningCount(), 1) << "choosing KEYBOARD arms the key capture at once";
    EXPECT_EQ (host.log, juce::StringArray ("change " + juce::String (sourceIndex) + " 0.50 in gesture"));

    // The recorder is a local, while the processor belongs to the fixture and outlives this test
    // body.
    processor.removeListener (&host);
}

TEST_F (EditorScreenTest, TriggerMenuArmsTheChosenTriggerAndSetsTheButtonsMouseHandling)
{
    auto& processor = addProcessorShowing (Params::none);
    auto& editor = openEditor (processor);
    // Puts the editor on the Mic Channel view, where the trigger menu and push-to-talk button are
    // in use.
    editor.selectFunctionSection->functionDropdown.setSelectedId (2, juce::sendNotificationSync);
    setParameter (processor, "Keyboard Key Code", 38.0f);
    // The stored note is written directly. The table shows it reaches the MIDI manager only once
    // the MIDI controller item is chosen, hence -1 in the first row.
    processor.midiTriggerNote = 64;

    auto& menu = editor.triggerSection->triggerSourceMenu;
    auto& button = *editor.pttButtonSection->pushToTalkButton;

    struct Case { int itemId; bool captureRunning; bool buttonTakesMouse; int midiNote; };

    // The rows run in order, so each choice switches away from the previous one. The later rows
    // show the note stays in the MIDI manager after switching away, and that the capture and mouse
    // handling follow each switch back and forth.
    const Case table[] {
        { 2, true,  false, -1 },    // keyboard
        { 3, false, false, 64 },    // MIDI controller: the filter gets the stored note
        { 1, false, true,  64 },    // mouse
        { 2, true,  false, 64 },
        { 1, false, true,  64 },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE ("item " + std::to_string (row.itemId));
        menu.setSelectedId (row.itemId, juce::sendNotificationSync);

        EXPECT_EQ (keyboard.runningCount(), row.captureRunning ? 1 : 0);

        bool takesClicks = false, takesChildClicks = false;
        // Fills both flags. Only the first, whether the button itself takes clicks, is compared.
        button.getInterceptsMouseClicks (takesClicks, takesChildClicks);
        EXPECT_EQ (takesClicks, row.buttonTakesMouse);
        EXPECT_EQ (processor.midiManager->getTriggerNote(), row.midiNote);
    }
}

TEST_F (EditorScreenTest, AReopenedWindowKeepsTheMouseFromTheButtonWhileAnotherSourceTriggers)
{
    auto& processor = addProcessorShowing (Params::micChannel);
    // Set before the editor exists, so the button's mouse handling has to come from the stored
    // source when the window is built.
    setParameter (processor, "Push To Talk Sources", (float) TriggerSource::midiController);

    auto& editor = openEditor (processor);

    // Both flags start true, so a false result shows the editor actually wrote them.
    bool takesClicks = true, takesChildClicks = true;
    editor.pttButtonSection->pushToTalkButton->getInterceptsMouseClicks (takesClicks, takesChildClicks);
    EXPECT_FALSE (takesClicks);
}

TEST_F (EditorScreenTest, LeavingEitherMicScreenDisarmsTheKeyCapture)
{
    for (const bool compact : { false, true })
    {
        SCOPED_TRACE (compact ? "compact" : "full");
        // Each pass starts from a clean registry and status state, so the compact pass is not
        // refused by the Mic Channel the full pass registered.
        resetProcessWideState();

        auto& processor = addProcessorShowing (Params::none, compact);
        setParameter (processor, "Push To Talk Sources", (float) TriggerSource::keyboard);
        setParameter (processor, "Keyboard Key Code", 38.0f);
        processor.triggerSource = (int) TriggerSource::keyboard;

        auto& editor = openEditor (processor);
        editor.selectFunctionSection->functionDropdown.setSelectedId (2, juce::sendNotificationSync);
        // The full Mic view is mode 1 and the compact one mode 3, as in the first test's table.
        ASSERT_EQ (editor.getCurrentMode(), compact ? 3 : 1);
        ASSERT_EQ (keyboard.runningCount(), 1);

        setParameter (processor, "Plugin Function", 2.0f);
        // Lets any asynchronous screen change or capture shutdown finish before the checks.
        TestHelpers::pumpMessages (20);

        EXPECT_EQ (editor.getCurrentMode(), (int) Params::outputChannel);
        EXPECT_EQ (keyboard.runningCount(), 0);

        closeEditor (editor);
        processors.clear();
    }
}

TEST_F (EditorScreenTest, ChoosingMicWhileCompactModeIsOnEndsInTheCompactView)
{
    auto& processor = addProcessorShowing (Params::none, true);
    auto& editor = openEditor (processor);

    editor.selectFunctionSection->functionDropdown.setSelectedId (2, juce::sendNotificationSync);

    EXPECT_EQ (editor.getCurrentMode(), (int) Params::micChannelCompact);
    // The compact Mic view here is 764 by 415, resizable, with the trigger and button behaviour
    // sections hidden.
    EXPECT_EQ (editor.getWidth(), 764);
    EXPECT_EQ (editor.getHeight(), 415);
    EXPECT_TRUE (editor.isResizable());
    EXPECT_TRUE (editor.compactSwitch->getToggleState());
    EXPECT_FALSE (editor.triggerSection->isVisible());
    EXPECT_FALSE (editor.buttonBehaviorModeSection->isVisible());

    // Turning compact mode off returns the full view without the corner.
    setParameter (processor, Params::compactModeId, 0.0f);
    // Lets the screen change that follows the parameter run before the full view's 765 width and
    // fixed size are checked.
    TestHelpers::pumpMessages (20);

    EXPECT_EQ (editor.getCurrentMode(), (int) Params::micChannel);
    EXPECT_EQ (editor.getWidth(), 765);
    EXPECT_FALSE (editor.isResizable());
    EXPECT_TRUE (editor.triggerSection->isVisible());
}

TEST_F (EditorScreenTest, OutputViewMakesNewMetersEachTimeAndTheKnobKeepsItsFilmstrip)
{
    auto& processor = addProcessorShowing (Params::outputChannel);
    auto& editor = openEditor (processor);

    const auto* firstLeft = editor.leftLevelMeter.get();
    ASSERT_TRUE (editor.dimLevelKnob.hasFilmstrip());
    // Kept to check later that switching away and back brings the same frames rather than new
    // ones.
    const auto filmstrip = editor.dimLevelKnob.getFilmstripFrames();
    ASSERT_NE (firstLeft, nullptr);
    EXPECT_EQ (editor.dimLevelKnob.getFrameHeight(), 650);

    // Leaving the output view frees the meters and the editor's knobFilmstrip pointer, while the
    // knob keeps the frames it already holds.
    editor.switchUIState (Params::none);
    EXPECT_EQ (editor.leftLevelMeter, nullptr);
    EXPECT_EQ (editor.knobFilmstrip, nullptr);
    EXPECT_TRUE (editor.dimLevelKnob.hasFilmstrip());

    editor.switchUIState (Params::outputChannel);
    ASSERT_NE (editor.leftLevelMeter, nullptr);
    EXPECT_EQ (editor.dimLevelKnob.getFilmstripFrames(), filmstrip) << "the same frames come back, decoded frames and all";

    // The hover area stays above the new meters, so they keep their tool tip.
    editor.setVisible (true);
    // The hover area covers the meter position, so it stays above the recreated meters and keeps
    // their tool tip.
    EXPECT_EQ (editor.getComponentAt (juce::Point<int> (200, 480)), editor.levelMeterHoverArea.get());

    // The meters read the processor's level fields each time they are asked, with no message
    // pumping in between.
    processor.outputLevelLeft = -12.0f;
    processor.outputLevelRight = -30.0f;
    EXPECT_FLOAT_EQ (editor.leftLevelMeter->readLevel(), -12.0f);
    EXPECT_FLOAT_EQ (editor.rightLevelMeter->readLevel(), -30.0f);
}

TEST_F (EditorScreenTest, AOneChannelInstanceShowsItsLeftLevelOnBothMeters)
{
    auto& processor = addProcessorShowing (Params::outputChannel);
    // One input and one output channel make the instance mono, so the right meter shows the left
    // level instead of the -100 written to the right field.
    processor.setPlayConfigDetails (1, 1, 48000.0, 512);
    auto& editor = openEditor (processor);

    processor.outputLevelLeft = -9.0f;
    processor.outputLevelRight = -100.0f;
    EXPECT_FLOAT_EQ (editor.rightLevelMeter->readLevel(), -9.0f);
}

TEST_F (EditorScreenTest, OnlyThePairedTriggerKeyIsKeptFromTheHost)
{
    auto& processor = addProcessorShowing (Params::micChannel);
    setParameter (processor, "Keyboard Key Code", 38.0f);
    auto& editor = openEditor (processor);

    struct Case { const char* what; int systemKeyDown; bool cubase; int editorKey; bool consumed; };

    // The rows build on each other. Once 'a' arrives while the system reports the trigger key, the
    // same pair is consumed again. Another editor key with that system key is not consumed, and in
    // Cubase even the paired key is passed on.
    const Case table[] {
        { "no key seen yet",            0,  false, 'a', false },
        { "trigger key pairs",          38, false, 'a', true  },
        { "the same key again",         38, false, 'a', true  },
        { "another key",                38, false, 'b', false },
        { "paired key in Cubase",       38, true,  'a', false },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.what);
        // The helper's static fields and the host override are process-wide, so each row sets them
        // before the key press.
        GlobalKeyVST3Helper::originalKeyCode = row.systemKeyDown;
        HostType::setCubaseForTesting (row.cubase);

        EXPECT_EQ (editor.keyPressed (juce::KeyPress (row.editorKey)), row.consumed);
    }

    // Resets the static helper fields and the host override so later tests start from the same
    // state.
    HostType::setCubaseForTesting ({});
    GlobalKeyVST3Helper::originalKeyCode = 0;
    GlobalKeyVST3Helper::translatedKeyCode = 0;
    GlobalKeyVST3Helper::hasTranslation = false;
}

// The widest key code's top, 2147483647, is held as 2^31: read as the
// framework rounds, it wrapped round to the bottom of int and never paired.
TEST_F (EditorScreenTest, TheTopKeyCodePairsLikeAnyOther)
{
    auto& processor = addProcessorShowing (Params::micChannel);
    // A normalised 1.0 puts the stored key code at the top of its range.
    processor.apvts.getParameter ("Keyboard Key Code")->setValueNotifyingHost (1.0f);
    auto& editor = openEditor (processor);

    // The system key is set to the same top value, so pairing succeeds only if the stored value is
    // read back as that number.
    GlobalKeyVST3Helper::originalKeyCode = 2147483647;
    HostType::setCubaseForTesting (false);
    EXPECT_TRUE (editor.keyPressed (juce::KeyPress ('a')));

    HostType::setCubaseForTesting ({});
    GlobalKeyVST3Helper::originalKeyCode = 0;
    GlobalKeyVST3Helper::translatedKeyCode = 0;
    GlobalKeyVST3Helper::hasTranslation = false;
}

TEST_F (EditorScreenTest, ANewEditorTakesTheSharedToolTipFlag)
{
    for (const bool shared : { true, false })
    {
        // The processor takes the flag from the preferences; the editor then
        // takes whatever the flag holds when it opens.
        auto& processor = addProcessor();
        VarnockAudioProcessor::sharedToolTipsEnabled = shared;
        auto& editor = openEditor (processor);

        // Read once when the editor is constructed, from the flag as it stands then.
        EXPECT_EQ (editor.areToolTipsEnabled(), shared);

        // The parameter follows from the message thread once the editor is open:
        // the constructor runs under the framework's active-editor lock.
        EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return (getParameter (processor, "Tool Tips Enabled") >= 0.5f) == shared; }));
        // Checked again after the parameter has caught up, so the later parameter write does not
        // flip the editor's own setting.
        EXPECT_EQ (editor.areToolTipsEnabled(), shared);

        closeEditor (editor);
        processors.clear();
    }
}

TEST_F (EditorScreenTest, TheMeterAreaShowsItsTipAfterTheRestAndLeavingHidesIt)
{
    auto& processor = addProcessorShowing (Params::outputChannel);
    // Set before opening so the new editor has tool tips enabled.
    VarnockAudioProcessor::sharedToolTipsEnabled = true;
    auto& editor = openEditor (processor);
    auto& peer = putOnDesktop (editor);
    const auto& tip = editor.toolTips.getTipView();

    // The first move lands outside the meter area, so the second is an entry into it that starts
    // the tip delay.
    moveMouse (peer, { 10, 300 });
    moveMouse (peer, { 200, 480 });
    // Allows up to 4000 ms for the delayed tip to appear.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return tip.isShowing(); }, 4000));
    EXPECT_EQ (tip.getText(), ToolTips::GetTooltipText().at (ToolTips::ToolTipAssetType::levelMeters));

    // No pumping follows, so the tip has to hide within the mouse move that leaves the area.
    moveMouse (peer, { 200, 560 });
    EXPECT_FALSE (tip.isShowing());
}

TEST_F (EditorScreenTest, CompactModeChangesOnlyEverSwitchBetweenTheTwoMicViews)
{
    auto& processor = addProcessorShowing (Params::none);
    auto& editor = openEditor (processor);
    editor.selectFunctionSection->functionDropdown.setSelectedId (2, juce::sendNotificationSync);
    // The compact switch exists only once the Mic view has been built, which the menu choice above
    // does.
    ASSERT_NE (editor.compactSwitch, nullptr);

    setParameter (processor, Params::compactModeId, 1.0f);
    EXPECT_EQ (editor.getCurrentMode(), (int) Params::micChannelCompact);

    setParameter (processor, Params::compactModeId, 0.0f);
    EXPECT_EQ (editor.getCurrentMode(), (int) Params::micChannel);

    // The instance becomes an Output Channel; a preset then brings the flag on.
    setParameter (processor, "Plugin Function", 2.0f);
    ASSERT_EQ (editor.getCurrentMode(), (int) Params::outputChannel);

    setParameter (processor, Params::compactModeId, 1.0f);
    // On the output screen the flag changes nothing: same mode, the 452 width and no resizing.
    EXPECT_EQ (editor.getCurrentMode(), (int) Params::outputChannel);
    EXPECT_EQ (editor.getWidth(), 452);
    EXPECT_FALSE (editor.isResizable());

    // Back to Mic Channel, the stored wish for the compact view holds.
    setParameter (processor, "Plugin Function", 1.0f);
    // The flag stays set while the instance is an Output, so returning to Mic goes straight to the
    // compact view.
    EXPECT_EQ (editor.getCurrentMode(), (int) Params::micChannelCompact);
}

TEST_F (EditorScreenTest, AStateRestoredOnAHostThreadSwitchesTheOpenWindow)
{
    juce::MemoryBlock outputState;
    {
        // The scratch instance exists only to produce a saved state whose function is Output
        // Channel.
        auto& scratch = addProcessorShowing (Params::outputChannel);
        scratch.getStateInformation (outputState);
    }

    auto& processor = addProcessorShowing (Params::none);
    setParameter (processor, "Push To Talk Sources", (float) TriggerSource::keyboard);
    setParameter (processor, "Keyboard Key Code", 38.0f);
    // Arms the keyboard trigger so the Mic view below starts its capture and the restore can be
    // seen stopping it.
    processor.triggerSource = (int) TriggerSource::keyboard;

    auto& editor = openEditor (processor);
    editor.selectFunctionSection->functionDropdown.setSelectedId (2, juce::sendNotificationSync);
    ASSERT_EQ (editor.getCurrentMode(), (int) Params::micChannel);
    ASSERT_EQ (keyboard.runningCount(), 1);

    // The restore runs off the message thread, so the editor can only switch through messages it
    // receives, hence the waits below.
    TestHelpers::runOnOtherThread ([&] { processor.setStateInformation (outputState.getData(), (int) outputState.getSize()); });

    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return editor.getCurrentMode() == (int) Params::outputChannel; }));
    EXPECT_EQ (editor.getWidth(), 452);
    EXPECT_EQ (processor.registeredFunction.load(), (int) Params::outputChannel);
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return keyboard.runningCount() == 0; }));
}

TEST_F (EditorScreenTest, AMicStateRestoredWhileTheWindowShowsTheFunctionScreenShowsTheMicView)
{
    // The restore puts the parameters in place, which the window hears of,
    // and registers the function after: the window must not take the Mic
    // choice it sees first for a refused one.
    juce::MemoryBlock micState;
    {
        auto& scratch = addProcessorShowing (Params::micChannel);
        setParameter (scratch, "Push To Talk Sources", (float) TriggerSource::keyboard);
        setParameter (scratch, "Keyboard Key Code", 38.0f);
        scratch.getStateInformation (micState);
        // Drops the scratch instance so its Mic Channel registration cannot make the registry
        // refuse the restored one.
        processors.clear();
    }

    for (const auto onHostThread : { false, true })
    {
        SCOPED_TRACE (onHostThread ? "host thread" : "message thread");
        // Editors are cleared before processors because each editor refers to its processor.
        editors.clear();
        processors.clear();
        resetProcessWideState();

        auto& processor = addProcessorShowing (Params::none);
        auto& editor = openEditor (processor);
        ASSERT_EQ (editor.getCurrentMode(), (int) Params::none);

        const auto restore = [&] { processor.setStateInformation (micState.getData(), (int) micState.getSize()); };

        if (onHostThread)
            TestHelpers::runOnOtherThread (restore);
        else
            restore();

        // On failure the message shows both the registered function and the screen, separating a
        // refusal from a window that did not follow.
        EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return editor.getCurrentMode() == (int) Params::micChannel; }))
            << "registered as " << processor.registeredFunction.load() << ", the window on screen " << editor.getCurrentMode();
        EXPECT_EQ (editor.getWidth(), 765);
        EXPECT_EQ (processor.registeredFunction.load(), (int) Params::micChannel);
        EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return keyboard.runningCount() == 1; }));
    }
}

TEST_F (EditorScreenTest, ALampItemMadeWhileTheMicTalksComesUpLit)
{
    // A new item starts dark and no window paints the lamp: whatever makes an
    // item, the Mic Channel's talk lights it.
    enum class Maker { micPreferenceShownAgain, outputPreferenceShownAgain, micViewOnceTheTrayAppears };
    const char* names[] = { "the preference shown again in the Mic's window",
                            "the preference shown again in an Output's window",
                            "the Mic view opened once a tray appears" };

    for (const auto maker : { Maker::micPreferenceShownAgain, Maker::outputPreferenceShownAgain, Maker::micViewOnceTheTrayAppears })
    {
        SCOPED_TRACE (names[(int) maker]);
        resetProcessWideState();
        // A fresh recording item after the reset, so counts and flags start at zero for each
        // maker.
        statusItems = RecordingStatusItem::install();

        // No tray yet: the desktop started its panel after the host.
        statusItems->failCreation = maker == Maker::micViewOnceTheTrayAppears;

        auto& mic = addProcessor();
        makeMicChannel (mic);
        setTalk (mic, true);
        // Waits until the Mic instance has no handoffs pending, so the lamp and item counts have
        // settled before the checks.
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return ! mic.hasPendingHandoffs(); }));
        // When tray creation fails, the talking Mic leaves no item at all.
        ASSERT_EQ (statusItems->liveItems(), maker == Maker::micViewOnceTheTrayAppears ? 0 : 1);

        switch (maker)
        {
            case Maker::micPreferenceShownAgain:
            case Maker::outputPreferenceShownAgain:
            {
                // The preference is shown again either in the Mic's own window or in a new Output
                // instance's window.
                auto& owner = maker == Maker::micPreferenceShownAgain ? mic : addProcessor();

                if (&owner != &mic)
                    makeOutputChannel (owner);

                openEditor (owner);
                // Turning the preference off destroys the item, as the next check shows, and
                // turning it on makes a new one that starts dark.
                setParameter (owner, "Menu Bar Icon Visible", 0.0f);
                ASSERT_EQ (statusItems->liveItems(), 0);
                setParameter (owner, "Menu Bar Icon Visible", 1.0f);
                break;
            }

            case Maker::micViewOnceTheTrayAppears:
                // The tray is available again, so opening the Mic's window creates the first item.
                statusItems->failCreation = false;
                openEditor (mic);
                break;
        }

        // Both conditions must hold together, since the item can appear before the talk state
        // reaches it.
        EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return ! mic.hasPendingHandoffs() && statusItems->liveItems() == 1; }));
        EXPECT_TRUE (statusItems->visible);
        EXPECT_TRUE (statusItems->iconOn) << "the Mic talks, yet its new lamp is dark";

        // Editors go before processors, and the next pass resets process-wide state again.
        editors.clear();
        processors.clear();
    }
}
