/*
 * Checks the editor's layout on each screen. Each test opens a processor showing one screen
 * through the fixture, opens its editor and compares controls with expected values: pixel bounds
 * in window coordinates, whether each control is shown, the size of the window and whether it can
 * be resized. Tests that loop over screens close the editor and clear the processors at the end of
 * each round, so the next screen starts from a new processor. The placement table and the screen
 * sizes are shared between the tests below.
 */
#include "EditorFixture.h"

#include <functional>

namespace
{
    using Bounds = juce::Rectangle<int>;
    using ControlOf = std::function<const juce::Component* (const VarnockProcessorEditor&)>;

    // One row of the layout table: the screen it belongs to, a label used in failure messages (and
    // whose words decide which controls skip the shown check), a function that finds the control
    // in an open editor, and its expected bounds in the editor window.
    struct Placement
    {
        int screen;
        const char* control;
        ControlOf find;
        Bounds expected;
    };

    // Named finders for controls looked up by more than one row or test; the settings gear appears
    // on all three full screens at the same place.
    const juce::Component* functionMenu (const VarnockProcessorEditor& e)   { return &e.selectFunctionSection->functionDropdown; }
    const juce::Component* settingsGear (const VarnockProcessorEditor& e)   { return e.settingsButton.get(); }
    const juce::Component* behaviour (const VarnockProcessorEditor& e)      { return e.buttonBehaviorModeSection.get(); }
    const juce::Component* trigger (const VarnockProcessorEditor& e)        { return e.triggerSection.get(); }

    const std::vector<Placement>& placements()
    {
        // Built once, on the first call. Each lambda casts its control to const juce::Component*
        // so that every entry, whatever the member's type, converts to the same ControlOf.
        static const std::vector<Placement> table {
            { 0, "function menu",        functionMenu,                                              { 376, 23, 214, 32 } },
            { 0, "click layer",          [] (auto& e) { return (const juce::Component*) e.transparentOverlays.get(); }, { 0, 0, 841, 600 } },
            { 0, "mic click area",       [] (auto& e) { return (const juce::Component*) e.transparentOverlays->micArea.get(); }, { 395, 200, 400, 352 } },
            { 0, "output click area",    [] (auto& e) { return (const juce::Component*) e.transparentOverlays->outputArea.get(); }, { 16, 166, 310, 380 } },
            { 0, "settings gear",        settingsGear,                                              { 43, 545, 20, 20 } },

            { 1, "mic preset menu",      [] (auto& e) { return (const juce::Component*) e.micPresetMenu.get(); }, { 276, 23, 214, 32 } },
            { 1, "compact switch",       [] (auto& e) { return (const juce::Component*) e.compactSwitch.get(); }, { 704, 102, 22, 22 } },
            { 1, "toggle switch",        [] (auto& e) { return (const juce::Component*) &e.buttonBehaviorModeSection->toggleSwitch; }, { 39, 98, 32, 32 } },
            { 1, "latch switch",         [] (auto& e) { return (const juce::Component*) &e.buttonBehaviorModeSection->latchSwitch; }, { 208, 98, 32, 32 } },
            { 1, "auto switch",          [] (auto& e) { return (const juce::Component*) &e.buttonBehaviorModeSection->autoSwitch; }, { 359, 98, 32, 32 } },
            { 1, "revauto switch",       [] (auto& e) { return (const juce::Component*) &e.buttonBehaviorModeSection->revAutoSwitch; }, { 497, 98, 32, 32 } },
            { 1, "behaviour row",        behaviour,                                                 { 0, 52, 765, 78 } },
            { 1, "push-to-talk button",  [] (auto& e) { return (const juce::Component*) e.pttButtonSection->pushToTalkButton.get(); }, { 0, 130, 765, 405 } },
            { 1, "trigger strip",        trigger,                                                   { 0, 540, 765, 52 } },
            { 1, "trigger menu",         [] (auto& e) { return (const juce::Component*) &e.triggerSection->triggerSourceMenu; }, { 256, 540, 254, 32 } },
            { 1, "keyboard box",         [] (auto& e) { return (const juce::Component*) &e.triggerSection->keyboardInputBox; }, { 530, 540, 114, 32 } },
            { 1, "MIDI box",             [] (auto& e) { return (const juce::Component*) &e.triggerSection->midiInputBox; }, { 530, 540, 80, 32 } },
            { 1, "MIDI lock",            [] (auto& e) { return (const juce::Component*) &e.triggerSection->lockImage; }, { 617, 547, 15, 18 } },
            { 1, "settings gear",        settingsGear,                                              { 43, 545, 20, 20 } },

            { 2, "output preset menu",   [] (auto& e) { return (const juce::Component*) e.outputPresetMenu.get(); }, { 135, 23, 194, 32 } },
            { 2, "dim knob",             [] (auto& e) { return (const juce::Component*) &e.dimLevelKnob; }, { 51, 60, 350, 350 } },
            { 2, "left meter",           [] (auto& e) { return (const juce::Component*) e.leftLevelMeter.get(); }, { 76, 470, 300, 20 } },
            { 2, "right meter",          [] (auto& e) { return (const juce::Component*) e.rightLevelMeter.get(); }, { 76, 495, 300, 20 } },
            { 2, "meter hover area",     [] (auto& e) { return (const juce::Component*) e.levelMeterHoverArea.get(); }, { 76, 470, 300, 52 } },
            { 2, "output section",       [] (auto& e) { return (const juce::Component*) e.outputChannelSection.get(); }, { 0, 52, 452, 548 } },
            { 2, "settings gear",        settingsGear,                                              { 43, 545, 20, 20 } },
        };

        return table;
    }

    // Window size of each full screen. Screen 2 and any other number give 452×600, so a screen
    // number outside 0 to 2 is not caught here.
    juce::Point<int> sizeOfScreen (int screen)
    {
        switch (screen)
        {
            case 0:  return { 841, 600 };
            case 1:  return { 765, 600 };
            default: return { 452, 600 };
        }
    }
}

class EditorLayoutTest : public EditorTest {};

TEST_F (EditorLayoutTest, EveryFullScreenPlacesEachControlAtItsPixelPosition)
{
    // Screens 0, 1 and 2 are the full screens; the compact view is tested separately because it
    // can be resized.
    for (int screen = 0; screen <= 2; ++screen)
    {
        SCOPED_TRACE ("screen " + std::to_string (screen));
        // Cleared before each screen so that a value stored while the previous screen was open
        // does not change the one opened next.
        resetProcessWideState();

        auto& processor = addProcessorShowing (screen);
        auto& editor = openEditor (processor);

        EXPECT_EQ (editor.getCurrentMode(), screen);
        EXPECT_EQ (juce::Point<int> (editor.getWidth(), editor.getHeight()), sizeOfScreen (screen));
        EXPECT_FALSE (editor.isResizable());

        for (const auto& row : placements())
        {
            if (row.screen != screen)
                continue;

            // If a finder returns null, ASSERT_NE ends the whole test, so screens after the one
            // with the missing control are not checked.
            const auto* control = row.find (editor);
            ASSERT_NE (control, nullptr) << row.control;
            EXPECT_EQ (boundsInWindow (editor, *control), row.expected) << row.control;
            // Only the box of the chosen trigger source shows; the default is the mouse.
            if (juce::String (row.control).contains ("box") || juce::String (row.control).contains ("lock"))
                continue;

            EXPECT_TRUE (shownInWindow (editor, *control)) << row.control << " is not shown";
        }

        closeEditor (editor);
        processors.clear();
    }
}

TEST_F (EditorLayoutTest, EachScreenShowsOnlyItsOwnSections)
{
    struct Expectation { int screen; bool functionMenu, micPreset, outputPreset, pttButton, trigger, knob, meters, overlays; };

    // Columns follow the order of Expectation. The pttButton column is also used for the behaviour
    // row, since both are expected to appear and hide together.
    const Expectation table[] {
        { 0, true,  false, false, false, false, false, false, true  },
        { 1, false, true,  false, true,  true,  false, false, false },
        { 2, false, false, true,  false, false, true,  true,  false },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE ("screen " + std::to_string (row.screen));
        auto& editor = openEditor (addProcessorShowing (row.screen));

        EXPECT_EQ (shownInWindow (editor, editor.selectFunctionSection->functionDropdown), row.functionMenu);
        EXPECT_EQ (shownInWindow (editor, *editor.micPresetMenu), row.micPreset);
        EXPECT_EQ (shownInWindow (editor, *editor.outputPresetMenu), row.outputPreset);
        EXPECT_EQ (shownInWindow (editor, *editor.pttButtonSection), row.pttButton);
        EXPECT_EQ (shownInWindow (editor, *editor.buttonBehaviorModeSection), row.pttButton);
        EXPECT_EQ (shownInWindow (editor, *editor.triggerSection), row.trigger);
        EXPECT_EQ (shownInWindow (editor, editor.dimLevelKnob), row.knob);
        // The left meter is only dereferenced when the pointer is set; a null meter counts as not
        // shown, so screens 0 and 1 pass whether it exists or not.
        EXPECT_EQ (editor.leftLevelMeter != nullptr && shownInWindow (editor, *editor.leftLevelMeter), row.meters);
        EXPECT_EQ (shownInWindow (editor, *editor.transparentOverlays), row.overlays);
        EXPECT_TRUE (shownInWindow (editor, *editor.settingsButton));

        // The function menu and the Mic preset menu share the header's place.
        EXPECT_FALSE (shownInWindow (editor, editor.selectFunctionSection->functionDropdown) && shownInWindow (editor, *editor.micPresetMenu));

        closeEditor (editor);
        processors.clear();
    }
}

// The button is first moved out of place, so the test only passes if the layout pass puts it back.
TEST_F (EditorLayoutTest, ALayoutPassAlwaysReturnsTheFullViewButtonToItsPlace)
{
    auto& editor = openEditor (addProcessorShowing (Params::micChannel));
    auto& button = *editor.pttButtonSection->pushToTalkButton;

    button.setBounds (5, 5, 10, 10);
    editor.pttButtonSection->placeButtonForFullView();
    editor.resized();

    // Bounds relative to the section. On screen 1 the section sits at y 130 in the window, which
    // is why the placement table lists this button at 0, 130, 765, 405.
    EXPECT_EQ (button.getBounds(), Bounds (0, 0, 765, 405));
}

TEST_F (EditorLayoutTest, TheKnobsValueBoxIsAnEditableBoxBelowIt)
{
    auto& editor = openEditor (addProcessorShowing (Params::outputChannel));
    const auto& knob = editor.dimLevelKnob;

    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (knob.getTextBoxWidth(), 84);
    EXPECT_EQ (knob.getTextBoxHeight(), 46);
    EXPECT_TRUE (knob.isTextBoxEditable());

    // The framework's slider layout puts the box at the bottom centre of the knob.
    const juce::Component* valueBox = nullptr;

    // The slider's value box is found as its Label child; if there were more than one Label, the
    // last one would win.
    for (auto* child : knob.getChildren())
        if (dynamic_cast<const juce::Label*> (child) != nullptr)
            valueBox = child;

    ASSERT_NE (valueBox, nullptr);
    // Worked from the knob at 51, 60, 350, 350: the box is centred, so x = 51 + (350 − 84) / 2 =
    // 184, and it sits on the bottom edge, so y = 60 + 350 − 46 = 364.
    EXPECT_EQ (boundsInWindow (editor, *valueBox), Bounds (184, 364, 84, 46));
}

TEST_F (EditorLayoutTest, CompactViewFollowsTheWindowSizeAndStoresIt)
{
    struct Case { int width, height; Bounds button, compactSwitch; };

    // Two window sizes, each with the expected bounds of the push-to-talk button and the compact
    // switch. The button shrinks from 726×394 to 460×274 as the window goes from 764×415 to
    // 484×288.
    const Case table[] {
        { 764, 415, { 19, 10, 726, 394 }, { 722, 20, 20, 20 } },
        { 484, 288, { 12,  7, 460, 274 }, { 458, 13, 13, 14 } },
    };

    // The extra argument asks for the compact variant of the mic screen; the ASSERT below stops
    // the test if a different mode opened.
    auto& processor = addProcessorShowing (Params::micChannel, true);
    auto& editor = openEditor (processor);

    ASSERT_EQ (editor.getCurrentMode(), (int) Params::micChannelCompact);
    EXPECT_TRUE (editor.isResizable());
    EXPECT_FALSE (editor.triggerSection->isVisible());
    EXPECT_FALSE (editor.settingsButton->isVisible());

    for (const auto& row : table)
    {
        // Each setSize must both lay the controls out again and write the new size into the two
        // window-size parameters, which are read back rounded to whole pixels.
        editor.setSize (row.width, row.height);

        EXPECT_EQ (boundsInWindow (editor, *editor.pttButtonSection->pushToTalkButton), row.button);
        EXPECT_EQ (boundsInWindow (editor, *editor.compactSwitch), row.compactSwitch);
        EXPECT_EQ (juce::roundToInt (getParameter (processor, "Compact Window Width")), row.width);
        EXPECT_EQ (juce::roundToInt (getParameter (processor, "Compact Window Height")), row.height);
    }
}

TEST_F (EditorLayoutTest, BackgroundIsDrawnOverTheWholeWindowOfEachFullScreen)
{
    for (int screen = 0; screen <= 2; ++screen)
    {
        SCOPED_TRACE ("screen " + std::to_string (screen));
        auto& editor = openEditor (addProcessorShowing (screen));

        // The image is cleared to transparent when created, so any pixel the paint call leaves
        // untouched has alpha 0.
        juce::Image painted (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        {
            juce::Graphics g (painted);
            editor.paint (g);
        }

        // Our backgrounds are opaque: every corner and the centre are painted.
        for (auto point : { juce::Point<int> (1, 1), juce::Point<int> (editor.getWidth() - 2, 1),
                            juce::Point<int> (1, editor.getHeight() - 2),
                            juce::Point<int> (editor.getWidth() - 2, editor.getHeight() - 2),
                            juce::Point<int> (editor.getWidth() / 2, editor.getHeight() / 2) })
            EXPECT_EQ (painted.getPixelAt (point.x, point.y).getAlpha(), 255) << point.toString();

        closeEditor (editor);
        processors.clear();
    }
}
