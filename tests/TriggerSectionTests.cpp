/*
 * Tests the editor's trigger section: MIDI lock learning, typed-note parsing, the MIDI box input
 * filter, abandoned learns, keyboard box learning, key naming, text layout and the refresh after a
 * preset load. The fixture builds a mic processor with a chosen trigger source, clicks the MIDI
 * lock with a real mouse click on the desktop peer, and injects note-ons tagged with a device
 * identifier and name. A FakeKeyboard stands in for the key capture, so keys can reach the capture
 * without passing through the editor's box. Most checks compare the box text, its lock state, the
 * host parameters and the MIDI manager's filter note and device.
 */
#include "EditorFixture.h"
#include "FakeKeyNames.h"
#include "triggers/GlobalKey.h"
#include "triggers/MidiManager.h"

namespace
{
    // A note-on on channel 1 at velocity 100, the only message the play helper sends.
    juce::MidiMessage noteOn (int note)    { return juce::MidiMessage::noteOn (1, note, (juce::uint8) 100); }
}

class TriggerSectionTest : public EditorTest
{
protected:
    // Sets both the host parameter and the processor's triggerSource field, so the two hold the
    // same source from the start.
    VarnockAudioProcessor& makeMicWithSource (TriggerSource source)
    {
        auto& processor = addProcessor();
        makeMicChannel (processor);
        setParameter (processor, "Push To Talk Sources", (float) source);
        processor.triggerSource = (int) source;
        return processor;
    }

    static MicChannelSection::TriggerSection& sectionOf (VarnockProcessorEditor& editor)
    {
        return *editor.triggerSection;
    }

    /** A click on the MIDI lock, as the section receives it from the lock icon. */
    static void clickMidiLock (VarnockProcessorEditor& editor)
    {
        // An editor that is not on the desktop has no peer, so it is put there first to let the
        // click be delivered.
        auto* peer = editor.getPeer();

        if (peer == nullptr)
            peer = &putOnDesktop (editor);

        click (*peer, boundsInWindow (editor, sectionOf (editor).lockImage).getCentre());
    }

    static void play (VarnockAudioProcessor& processor, int note, const juce::String& identifier = "dev-1",
                      const juce::String& name = "Keys")
    {
        // Calls the manager's message handler directly with the given device identifier and name,
        // bypassing any real MIDI device.
        processor.midiManager->handleMessageFrom (identifier, name, noteOn (note));
    }

    // The fake key capture device that the keyboard tests press and release keys on.
    FakeKeyboard keyboard;
};

TEST_F (TriggerSectionTest, TheLockLearnsTheFirstNotePlayedAndItsDevice)
{
    auto& processor = makeMicWithSource (TriggerSource::midiController);
    // Key code and display text 60 make the section open locked and show the note with its name,
    // "60 (C3)".
    setParameter (processor, "MIDI Display Text", 60.0f);
    setParameter (processor, "MIDI Key Code", 60.0f);

    auto& editor = openEditor (processor);
    auto& section = sectionOf (editor);
    EXPECT_EQ (section.midiInputBox.getText(), "60 (C3)");
    EXPECT_TRUE (section.isMidiLocked());

    clickMidiLock (editor);
    ASSERT_FALSE (section.isMidiLocked());
    EXPECT_EQ (section.midiInputBox.getText(), "LEARN");
    // While it learns, the filter is -1, so every note reaches the section.
    EXPECT_EQ (processor.midiManager->getTriggerNote(), -1) << "learning hears every note";

    // A chord: the first note wins, the later ones find the box locked.
    play (processor, 61, "dev-2", "Pads");
    // The later notes of the chord come from two devices, so the device and the note stored at the
    // end can only come from the first note.
    play (processor, 64, "dev-2", "Pads");
    play (processor, 67, "dev-1", "Keys");
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return section.isMidiLocked(); }));
    // Extra pumping after the lock gives any work queued by the later notes time to land and
    // overwrite the learn, which it must not do.
    TestHelpers::pumpMessages (30);

    EXPECT_EQ (section.midiInputBox.getText(), "61 (C#3)");
    EXPECT_EQ ((int) getParameter (processor, "MIDI Key Code"), 61);
    EXPECT_EQ ((int) getParameter (processor, "MIDI Display Text"), 61);
    EXPECT_EQ (processor.midiTriggerNote.load(), 61);
    EXPECT_EQ (processor.getMidiTriggerDeviceIdentifier(), "dev-2");
    EXPECT_EQ (processor.midiManager->getTriggerNote(), 61);
    EXPECT_EQ (processor.midiManager->getTriggerDeviceIdentifier(), "dev-2");
    // The stored device parameter is the processor's deviceKey of the identifier, not the
    // identifier text itself.
    EXPECT_EQ ((int) getParameter (processor, "MIDI Device ID"), VarnockAudioProcessor::deviceKey ("dev-2"));
}

TEST_F (TriggerSectionTest, TypedNotesLockOnlyWhenTheyHoldANoteAndABadEntryKeepsTheLearnOpen)
{
    struct Row { const char* typed; int note; };
    // Accepted: 0 to 127, leading spaces and the "60 (C3)" display form. Rejected with -1: values
    // above 127, a number too large for an int, note names, a leading letter, an empty string and
    // negatives.
    const Row rows[] = {
        { "60", 60 }, { "  7", 7 }, { "127", 127 }, { "60 (C3)", 60 }, { "0", 0 },
        { "200", -1 }, { "128", -1 }, { "4294967356", -1 }, { "C3", -1 }, { "x1", -1 }, { "", -1 }, { "-5", -1 },
    };

    auto& processor = makeMicWithSource (TriggerSource::midiController);
    auto& editor = openEditor (processor);
    auto& section = sectionOf (editor);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String ("\"") + row.typed + "\"");

        EXPECT_EQ (MicChannelSection::TriggerSection::parseTypedNote (row.typed), row.note);

        // Each row starts learning, so a lock left by the previous valid row is clicked open
        // first.
        if (section.isMidiLocked())
            clickMidiLock (editor);

        ASSERT_FALSE (section.isMidiLocked());
        const auto noteBefore = (int) getParameter (processor, "MIDI Key Code");

        // Synchronous notification makes the box handle the text before the checks below run.
        section.midiInputBox.setText (row.typed, juce::sendNotificationSync);

        if (row.note >= 0)
        {
            EXPECT_TRUE (section.isMidiLocked());
            EXPECT_EQ (section.midiInputBox.getText(), MicChannelSection::TriggerSection::noteText (row.note));
            EXPECT_EQ ((int) getParameter (processor, "MIDI Key Code"), row.note);
            EXPECT_EQ (processor.midiManager->getTriggerNote(), row.note);
        }
        else
        {
            EXPECT_FALSE (section.isMidiLocked()) << "the box stays open for another try";
            EXPECT_EQ (section.midiInputBox.getText(), "LEARN");
            // A rejected entry leaves the stored key code as it was before this row.
            EXPECT_EQ ((int) getParameter (processor, "MIDI Key Code"), noteBefore);
            EXPECT_EQ (processor.midiManager->getTriggerNote(), -1) << "the learn filter stays open";
        }
    }
}

TEST_F (TriggerSectionTest, TheMidiBoxFilterLetsNoteTextThroughAndTurnsALoneAIntoAnyNote)
{
    auto& processor = makeMicWithSource (TriggerSource::midiController);
    setParameter (processor, "MIDI Display Text", -1.0f);
    auto& editor = openEditor (processor);
    auto& box = sectionOf (editor).midiInputBox;

    // The filter is built on the real box, while a standalone TextEditor is passed as the editor
    // whose text is filtered.
    CustomMIDITriggerInputBox::MidiInputFilter filter (box);
    juce::TextEditor textEditor;

    struct Row { const char* in; const char* out; };
    // Digits, note letters, '#' and '(' pass, and x passes when a digit follows; a lone x and a
    // lowercase b are dropped.
    for (const auto& row : { Row { "6", "6" }, Row { "x", "" }, Row { "x1", "x1" }, Row { "C", "C" },
                             Row { "#", "#" }, Row { "(", "(" }, Row { "A", "A" }, Row { "b", "" } })
        EXPECT_EQ (filter.filterNewText (textEditor, row.in), juce::String (row.out)) << row.in;

    ASSERT_FALSE (sectionOf (editor).isMidiLocked());
    // A device is stored first, so the lone "a" below can be seen to clear it.
    processor.setMidiTriggerDeviceInfo ("dev-1", "Keys");

    EXPECT_EQ (filter.filterNewText (textEditor, "a"), "a");
    // The lone lowercase a locks the box without a typed number, with the filter open to any note
    // and no device.
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return sectionOf (editor).isMidiLocked(); }));
    EXPECT_EQ (processor.midiManager->getTriggerNote(), -1);
    EXPECT_EQ (processor.getMidiTriggerDeviceIdentifier(), "") << "any note from any device";
}

TEST_F (TriggerSectionTest, AnAbandonedMidiLearnPutsTheStoredNoteAndDeviceBack)
{
    for (const bool leaveBySource : { false, true })
    {
        SCOPED_TRACE (leaveBySource ? "source changed" : "editor closed");

        auto& processor = makeMicWithSource (TriggerSource::midiController);
        // The stored trigger is note 60 from dev-1; starting the learn opens the filter to -1.
        setParameter (processor, "MIDI Display Text", 60.0f);
        processor.midiTriggerNote = 60;
        processor.setMidiTriggerDeviceInfo ("dev-1", "Keys");

        auto& editor = openEditor (processor);
        clickMidiLock (editor);
        ASSERT_EQ (processor.midiManager->getTriggerNote(), -1);

        if (leaveBySource)
            sectionOf (editor).triggerSourceMenu.setSelectedItemIndex ((int) TriggerSource::mouse, juce::sendNotificationSync);
        else
            closeEditor (editor);

        EXPECT_EQ (processor.midiManager->getTriggerNote(), 60);
        EXPECT_EQ (processor.midiManager->getTriggerDeviceIdentifier(), "dev-1");

        if (leaveBySource)
            closeEditor (editor);

        // The processor is dropped, so the next pass starts with a fresh one.
        processors.pop_back();
    }
}

TEST_F (TriggerSectionTest, TheKeyboardBoxLearnsAKeyReLockingOrClosingEndsTheLearn)
{
    auto& processor = makeMicWithSource (TriggerSource::keyboard);
    // Builds the global key capture; the learn state below is read from it.
    processor.reinitializeGlobalKeyListener();
    ASSERT_NE (processor.globalKey, nullptr);

    auto& editor = openEditor (processor);
    auto& peer = putOnDesktop (editor);
    auto& box = sectionOf (editor).keyboardInputBox;
    EXPECT_EQ (box.getText(), "CLICK LOCK");

    // The lock's position in window coordinates, reused for every click on it.
    const auto lock = keyboardLockInWindow (editor, box);

    // The clicks alternate the box between learning and locked; learning also sets the capture's
    // learning flag.
    click (peer, lock);
    EXPECT_FALSE (box.isLocked());
    EXPECT_EQ (box.getText(), "LEARN");
    EXPECT_TRUE (processor.globalKey->learning.load());
    EXPECT_FALSE (box.isEditable()) << "no text editor may take the key from the box";

    click (peer, lock);
    EXPECT_TRUE (box.isLocked());
    EXPECT_FALSE (processor.globalKey->learning.load()) << "re-locking ends the learn";
    EXPECT_EQ (box.getText(), "CLICK LOCK");

    // A third click starts a new learn, which the key press below completes.
    click (peer, lock);
    // A letter arrives as its lower-case code on this platform.
    EXPECT_TRUE (box.keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (box.isLocked());
    EXPECT_EQ (box.getText(), "A");
    // The display parameter stores the character code 'a', while the box shows the letter in upper
    // case.
    EXPECT_EQ (juce::roundToInt (getParameter (processor, "Keyboard Display Text")), 'a');

    // Reopened, the box shows what learning showed.
    closeEditor (editor);
    auto& reopened = openEditor (processor);
    auto& reopenedBox = sectionOf (reopened).keyboardInputBox;
    EXPECT_EQ (reopenedBox.getText(), "A");

    // A learn the window leaves open ends with it.
    auto& reopenedPeer = putOnDesktop (reopened);
    click (reopenedPeer, keyboardLockInWindow (reopened, reopenedBox));
    ASSERT_TRUE (processor.globalKey->learning.load());
    closeEditor (reopened);
    // Closing the window with the box still learning also clears the capture's learning flag.
    EXPECT_FALSE (processor.globalKey->learning.load());
}

TEST_F (TriggerSectionTest, AKeyTheCaptureLearnsShowsInTheBoxAndLocksItWhereverTheKeyWasPressed)
{
    const FakeKeyNames names;
    auto& processor = makeMicWithSource (TriggerSource::keyboard);
    processor.reinitializeGlobalKeyListener();
    ASSERT_NE (processor.globalKey, nullptr);

    auto& editor = openEditor (processor);
    auto& peer = putOnDesktop (editor);
    auto& box = sectionOf (editor).keyboardInputBox;
    const auto lock = keyboardLockInWindow (editor, box);

    struct Row { int keyCode; juce::String text; int displayCode; };
    // A letter stores its character as the display code; keys without a framework code store 255
    // and are named from their key code.
    const Row rows[] = {
        { FakeKeyNames::j,         "J",           'j' },
        { FakeKeyNames::leftShift, "left shift",  255 },   // a key the framework has no code for
        { FakeKeyNames::f9,        "F9",          255 },
        { FakeKeyNames::left,      "cursor left", 255 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        click (peer, lock);
        ASSERT_FALSE (box.isLocked());
        ASSERT_TRUE (processor.globalKey->learning.load());

        // The key reaches only the capture, as when another window has the focus.
        keyboard.press (row.keyCode);
        keyboard.release (row.keyCode);

        // The box locks from the capture alone, with no key press sent to the box itself.
        EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return box.isLocked(); })) << "the box still learns";
        EXPECT_EQ (box.getText(), row.text);
        EXPECT_EQ (juce::roundToInt (getParameter (processor, "Keyboard Key Code")), row.keyCode);
        EXPECT_EQ (juce::roundToInt (getParameter (processor, "Keyboard Display Text")), row.displayCode);
        // The press consumed by the learn must not also switch talk on.
        EXPECT_FALSE (processor.talkSectionParameter->get()) << "the learned press does not talk";
    }

    // The box took J (pressed with Shift) before the capture stored Shift,
    // which is what triggers: the box shows the trigger.
    click (peer, lock);
    // The box takes Shift+J first, then the capture sees Shift go down before J and stores Shift
    // as the trigger, so the box ends up showing "left shift".
    EXPECT_TRUE (box.keyPressed (juce::KeyPress ('J', juce::ModifierKeys::shiftModifier, 'J')));
    keyboard.press (FakeKeyNames::leftShift);
    keyboard.press (FakeKeyNames::j);
    keyboard.release (FakeKeyNames::j);
    keyboard.release (FakeKeyNames::leftShift);
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return juce::roundToInt (getParameter (processor, "Keyboard Key Code")) == FakeKeyNames::leftShift; }));
    EXPECT_EQ (box.getText(), "left shift");
    EXPECT_EQ (juce::roundToInt (getParameter (processor, "Keyboard Display Text")), 255);

    // The next click on the lock learns again, and re-locking keeps the key.
    click (peer, lock);
    EXPECT_EQ (box.getText(), "LEARN");
    click (peer, lock);
    EXPECT_EQ (box.getText(), "left shift");

    closeEditor (editor);
    // A newly opened editor reads the same stored key and shows the same name.
    EXPECT_EQ (sectionOf (openEditor (processor)).keyboardInputBox.getText(), "left shift");
}

TEST_F (TriggerSectionTest, AKeyStoredForDisplayAs255IsNamedFromItsKeyCode)
{
    const FakeKeyNames names;
    auto& processor = makeMicWithSource (TriggerSource::keyboard);
    processor.reinitializeGlobalKeyListener();
    // Display code 255 with F9 as the key code makes the box name the key from its code.
    setParameter (processor, "Keyboard Key Code", (float) FakeKeyNames::f9);
    setParameter (processor, "Keyboard Display Text", 255.0f);

    auto& editor = openEditor (processor);
    auto& peer = putOnDesktop (editor);
    auto& box = sectionOf (editor).keyboardInputBox;
    EXPECT_EQ (box.getText(), "F9");

    setParameter (processor, "Keyboard Key Code", (float) FakeKeyNames::left);
    // presetLoaded queues the refresh, so the new name shows only after the message pump has run.
    processor.presetLoaded();
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return box.getText() == "cursor left"; })) << box.getText();

    // A key code the platform cannot name still tells keys apart.
    setParameter (processor, "Keyboard Key Code", (float) FakeKeyNames::unknown);
    // The fallback text carries the raw code, so two keys without names still show different text.
    EXPECT_EQ (box.getText(), "key 254");

    // Learned in the box before the capture has stored its key code, and after.
    for (const auto captureFirst : { false, true })
    {
        SCOPED_TRACE (captureFirst ? "capture first" : "box first");
        click (peer, keyboardLockInWindow (editor, box));
        ASSERT_FALSE (box.isLocked());

        if (captureFirst)
            keyboard.press (FakeKeyNames::f9);

        // In the box-first pass the wait ends at once; in the other pass it waits for the capture
        // to lock the box.
        EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return ! captureFirst || box.isLocked(); }));
        EXPECT_TRUE (box.keyPressed (juce::KeyPress (juce::KeyPress::F9Key)));
        EXPECT_EQ (box.getText(), "F9");

        if (! captureFirst)
            keyboard.press (FakeKeyNames::f9);

        // The capture must store F9's own code, and the display code stays 255 whichever of the
        // two learned first.
        EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return juce::roundToInt (getParameter (processor, "Keyboard Key Code")) == FakeKeyNames::f9; }));
        EXPECT_EQ (box.getText(), "F9");
        EXPECT_EQ (juce::roundToInt (getParameter (processor, "Keyboard Display Text")), 255) << "the stored value stays 255";
        keyboard.release (FakeKeyNames::f9);
        TestHelpers::pumpMessages (10);
        // Releases F9 and clears the key code, so the next pass starts without a stored F9.
        setParameter (processor, "Keyboard Key Code", 0.0f);
    }
}

TEST_F (TriggerSectionTest, TheKeyboardBoxTextKeepsClearOfTheBoxEdgeAndTheLockDivider)
{
    CustomKeyboardInputBox box;
    box.setBounds (0, 0, 114, 32);
    // A snapshot of the box with no text; every pixel that differs from it after setText counts as
    // drawn text.
    const auto empty = box.createComponentSnapshot (box.getLocalBounds(), false, 1.0f);

    // The lock and its divider take the right 34 pixels.
    const auto divider = box.getWidth() - 34;
    constexpr int margin = 5;

    for (const auto* text : { "CLICK LOCK", "LEARN", "cursor left", "backspace", "page down", "W" })
    {
        SCOPED_TRACE (text);
        box.setText (text, juce::dontSendNotification);
        const auto shown = box.createComponentSnapshot (box.getLocalBounds(), false, 1.0f);

        // left starts at the width and right at -1, so if nothing is drawn right stays -1 and the
        // check below fails.
        int left = box.getWidth(), right = -1;

        for (int y = 0; y < shown.getHeight(); ++y)
            for (int x = 0; x < shown.getWidth(); ++x)
                if (shown.getPixelAt (x, y) != empty.getPixelAt (x, y))
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                }

        ASSERT_GE (right, 0) << "the text is drawn";
        EXPECT_GE (left, margin);
        EXPECT_LE (right, divider - margin);
    }
}

TEST_F (TriggerSectionTest, APresetLoadShowsTheLoadedTriggerInTheOpenWindow)
{
    auto& processor = makeMicWithSource (TriggerSource::mouse);
    auto& editor = openEditor (processor);

    setParameter (processor, "Push To Talk Sources", (float) TriggerSource::keyboard);
    // 65 is the character code of 'A', the text that the refreshed box must show.
    setParameter (processor, "Keyboard Display Text", 65.0f);
    processor.presetLoaded();

    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return sectionOf (editor).keyboardInputBox.getText() == "A"; }));
    EXPECT_TRUE (sectionOf (editor).keyboardInputBox.isLocked());
    EXPECT_TRUE (shownInWindow (editor, sectionOf (editor).keyboardInputBox));

    // A refresh still queued when the window closes does nothing.
    processor.presetLoaded();
    closeEditor (editor);
    TestHelpers::pumpMessages (30);
}
