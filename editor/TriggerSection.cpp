/*
 * Builds the mic channel's trigger row: a source menu bound to the sources parameter, a MIDI note
 * box with its own lock image, and the keyboard key box. The menu's selected index decides which
 * box is shown and enabled, and a change of it stores the index on the processor. A MIDI learn
 * clears the manager's trigger note so any note arrives; the first note-on is posted to the
 * message thread and stored through setMidiTriggerNote before the box locks again. A keyboard
 * learn sets the key capture's learning flag and waits for the key-code parameter to change.
 */
#include "editor/MicChannelSection.h"

#include "BinaryData.h"
#include "engine/PluginProcessor.h"
#include "triggers/GlobalKey.h"
#include "triggers/MidiManager.h"

namespace MicChannelSection
{
    using Names = Params::Names;

    namespace
    {
        const juce::String learnText ("LEARN");
        const juce::String clickLockText ("CLICK LOCK");
        const juce::String noteBoxText ("Note");

        // Compared with getSelectedItemIndex, which counts from 0 even though the items were added
        // from ID 1.
        constexpr int midiSourceIndex = (int) TriggerSource::midiController;
        constexpr int keyboardSourceIndex = (int) TriggerSource::keyboard;
    }

    TriggerSection::TriggerSection (VarnockAudioProcessor& processorToUse, juce::AudioProcessorValueTreeState& state)
        : keyboardInputBox (&state),
          processor (processorToUse),
          apvts (state)
    {
        const auto& sourcesId = Params::id (Names::pushToTalkSources);

        if (auto* parameter = state.getParameter (sourcesId))
            triggerSourceMenu.addItemList (parameter->getAllValueStrings(), 1);

        addAndMakeVisible (triggerSourceMenu);

        // Made after the items are added, so the attachment can select the stored source.
        sourceAttachment = std::make_unique<ComboBoxAttachment> (state, sourcesId, triggerSourceMenu);
        triggerSourceMenu.setImageMode (CustomDropdownMenuLookAndFeel::triggerImage);

        lockedImage   = juce::ImageCache::getFromMemory (BinaryData::locked_png,   BinaryData::locked_pngSize);
        unlockedImage = juce::ImageCache::getFromMemory (BinaryData::unlocked_png, BinaryData::unlocked_pngSize);

        // Clicks on the image reach mouseUp, which tells them apart from the section's own by
        // eventComponent.
        lockImage.addMouseListener (this, false);
        addAndMakeVisible (lockImage);
        lockImage.setImage (lockedImage);

        addAndMakeVisible (midiInputBox);
        midiInputBox.useMidiFilter = true;
        midiInputBox.setEditable (true, false, false);
        midiInputBox.setText (noteBoxText, juce::dontSendNotification);
        midiInputBox.onAnyNote = [this] { onAnyNoteChosen(); };
        // Fires when typed text is committed; the "a" shortcut goes through onAnyNote instead and
        // is skipped there.
        midiInputBox.onTextChange = [this] { onMidiTextCommitted(); };

        // Removed again in the destructor, before the section stops taking notes.
        if (processor.midiManager != nullptr)
            processor.midiManager->addListener (this);

        addAndMakeVisible (keyboardInputBox);

        if (auto* keyCode = state.getParameter (Params::id (Names::keyboardKeyCode)))
            keyCodeAttachment = std::make_unique<ParameterAttachment> (*keyCode, [this] (float value)
            {
                // The callback gets the parameter's real value, not the 0 to 1 one, on each
                // change.
                onKeyCodeChanged (Params::toInt (value));
            });

        triggerSourceMenu.onChange = [this] { onSourceChanged(); };
        // onChange was set only now, so the box for the source the attachment restored is set up
        // here.
        updateTriggerInputBoxVisibility();
    }

    TriggerSection::~TriggerSection()
    {
        if (processor.midiManager != nullptr)
            processor.midiManager->removeListener (this);

        // A learn left open would keep taking every note from every device, or
        // make the next key pressed anywhere the trigger.
        cancelMidiLearn();

        if (processor.globalKey != nullptr)
            processor.globalKey->learning = false;

        lockImage.removeMouseListener (this);
        keyCodeAttachment.reset();
        sourceAttachment.reset();
    }

    void TriggerSection::commitSourceChoice()
    {
        if (sourceAttachment != nullptr)
            sourceAttachment->commitSelection();
    }

    //==============================================================================
    juce::String TriggerSection::noteText (int note)
    {
        // Example: 60 gives "60 (C3)", middle C being octave 3.
        return juce::String (note) + " (" + juce::MidiMessage::getMidiNoteName (note, true, true, 3) + ")";
    }

    // Reads leading digits only and ignores what follows, so the box's own "60 (C3)" parses back
    // to 60; " +64" gives 64, while "", "x" and "128" give -1.
    int TriggerSection::parseTypedNote (const juce::String& text)
    {
        const auto trimmed = text.trimStart();
        auto p = trimmed.getCharPointer();

        if (*p == '+')
            ++p;

        // Digits only, checked as they come: a long number is refused, never wrapped.
        int value = 0, digits = 0;

        for (; p.isDigit(); ++p)
        {
            value = value * 10 + (int) (*p - '0');
            ++digits;

            // Checked after each digit, so refusal comes by the third digit, long before an int
            // could overflow.
            if (value > 127)
                return -1;
        }

        return digits > 0 ? value : -1;
    }

    int TriggerSection::storedMidiNote() const
    {
        // The normalised value is mapped to the parameter's range and rounded; callers check that
        // the result lies in 0 to 127.
        if (auto* parameter = apvts.getParameter (Params::id (Names::midiDisplayText)))
            return juce::roundToInt (parameter->convertFrom0to1 (parameter->getValue()));

        return -1;
    }

    //==============================================================================
    void TriggerSection::updateTriggerInputBoxVisibility()
    {
        const auto source = triggerSourceMenu.getSelectedItemIndex();
        const auto keyboard = source == keyboardSourceIndex;
        const auto midi = source == midiSourceIndex;

        keyboardInputBox.setEnabled (keyboard);
        keyboardInputBox.setVisible (keyboard);
        midiInputBox.setEnabled (midi);
        midiInputBox.setVisible (midi);
        // The keyboard box draws its own lock, so this image belongs to MIDI alone.
        lockImage.setVisible (midi);

        if (midi)
            handleMIDIVisibility();
        else if (keyboard)
            handleKeyboardVisibility();
    }

    void TriggerSection::handleKeyboardVisibility()
    {
        if (keyboardInputBox.getText().isEmpty())
            keyboardInputBox.setText (clickLockText, juce::dontSendNotification);

        // Set again each time the keyboard source is shown, replacing the previous handler; the
        // box has already toggled its lock when this runs, so locked means the click ended a
        // learn.
        keyboardInputBox.onLockClicked = [this]
        {
            if (keyboardInputBox.isLocked())
            {
                // Re-locked without a key: the key capture stops learning too.
                if (processor.globalKey != nullptr)
                    processor.globalKey->learning = false;

                awaitingCapturedKey = false;
                return;
            }

            if (processor.globalKey != nullptr)
                processor.globalKey->learning = true;

            // Marks that the next key-code change made after the capture stops learning is the
            // captured key.
            awaitingCapturedKey = true;

            keyboardInputBox.setText (learnText, juce::dontSendNotification);
        };
    }

    void TriggerSection::handleMIDIVisibility()
    {
        // Without the parameter the box keeps whatever it shows.
        if (apvts.getParameter (Params::id (Names::midiDisplayText)) == nullptr)
            return;

        const auto note = storedMidiNote();

        // Any stored value outside 0 to 127 opens the box for learning instead.
        if (note >= 0 && note <= 127)
        {
            midiInputBox.setText (noteText (note), juce::dontSendNotification);
            lockMidiBox();
            return;
        }

        isLocked = false;
        lockImage.setImage (unlockedImage);
        midiInputBox.setText (learnText, juce::dontSendNotification);
        midiInputBox.setEditable (true, false, false);
    }

    void TriggerSection::lockMidiBox()
    {
        isLocked = true;
        lockImage.setImage (lockedImage);
        // Typing is turned off while locked; only the lock click or a learn changes the note.
        midiInputBox.setEditable (false, false, false);
    }

    //==============================================================================
    void TriggerSection::setMidiTriggerNote (int note)
    {
        // A note outside 0 to 127 is stored as -1, the any-note value the shortcut also writes;
        // the box text is then left as it is.
        currentMidiNote = note;

        if (note >= 0 && note <= 127)
            midiInputBox.setText (noteText (note), juce::dontSendNotification);
        else
            currentMidiNote = -1;

        // While the processor shuts down, only its own note is cleared; manager and parameters are
        // left untouched.
        if (processor.isShuttingDown)
        {
            processor.midiTriggerNote = -1;
            return;
        }

        processor.midiTriggerNote = currentMidiNote;

        if (processor.midiManager != nullptr)
            processor.midiManager->setTriggerNote (currentMidiNote, processor.getMidiTriggerDeviceIdentifier(),
                                                   processor.getMidiTriggerDeviceName());

        // Both parameters get the same note number.
        writeNoteParameter (Names::midiKeyCode, currentMidiNote);
        writeNoteParameter (Names::midiDisplayText, currentMidiNote);
    }

    void TriggerSection::writeNoteParameter (Names key, int note)
    {
        if (auto* parameter = apvts.getParameter (Params::id (key)))
        {
            // The gesture brackets the write so the host records it as one change.
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) note));
            parameter->endChangeGesture();
        }
    }

    // mouseUp cleared the manager's note to take any note; this puts back the note the processor
    // still holds. The lock state is not changed.
    void TriggerSection::cancelMidiLearn()
    {
        if (isLocked)
            return;

        if (processor.midiManager != nullptr)
            processor.midiManager->setTriggerNote (processor.midiTriggerNote.load(), processor.getMidiTriggerDeviceIdentifier(),
                                                   processor.getMidiTriggerDeviceName());
    }

    void TriggerSection::mouseUp (const juce::MouseEvent& e)
    {
        // Only a click on a locked lock does anything; relocking comes from a learned, typed or
        // any-note choice.
        if (e.eventComponent != &lockImage || ! isLocked)
            return;

        isLocked = false;
        lockImage.setImage (unlockedImage);

        if (triggerSourceMenu.getSelectedItemIndex() == midiSourceIndex)
        {
            // Note -1 with no device lets every note from every device through to onTriggerNoteOn
            // during the learn.
            if (processor.midiManager != nullptr)
                processor.midiManager->setTriggerNote (-1, {}, {});

            midiInputBox.setText (learnText, juce::dontSendNotification);
            midiInputBox.setEditable (true, false, false);
        }
    }

    void TriggerSection::onTriggerNoteOn (int note, const juce::String& deviceIdentifier, const juce::String& deviceName)
    {
        if (triggerSourceMenu.getSelectedItemIndex() != midiSourceIndex || isLocked)
            return;

        // The SafePointer drops the note if the section is gone before the posted call runs.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<TriggerSection> (this), note,
                                          identifier = deviceIdentifier, name = deviceName]
        {
            if (auto* section = safe.getComponent())
                section->learnNote (note, identifier, name);
        });
    }

    // Note-offs play no part in learning.
    void TriggerSection::onTriggerNoteOff (int, const juce::String&, const juce::String&) {}

    void TriggerSection::learnNote (int note, const juce::String& deviceIdentifier, const juce::String& deviceName)
    {
        // The first note of a chord wins: the box may have locked since this note was posted.
        if (isLocked || triggerSourceMenu.getSelectedItemIndex() != midiSourceIndex)
            return;

        setMidiTriggerNote (note);
        processor.setMidiTriggerDeviceInfo (deviceIdentifier, deviceName);
        lockMidiBox();
    }

    void TriggerSection::onMidiTextCommitted()
    {
        // setText with a notification while locked, or the box's own text, is ignored here.
        if (isLocked)
            return;

        const auto text = midiInputBox.getText().trim();

        // The any-note shortcut has a task of its own.
        if (text == "a")
            return;

        // Example: "64" stores 64, shows "64 (E3)" and locks; "x" shows LEARN again.
        const auto note = parseTypedNote (text);

        if (note < 0)
        {
            // Only the text goes back: the learn stays open for another try.
            midiInputBox.setText (learnText, juce::dontSendNotification);
            return;
        }

        setMidiTriggerNote (note);
        lockMidiBox();
    }

    void TriggerSection::onAnyNoteChosen()
    {
        setMidiTriggerNote (-1);
        processor.setMidiTriggerDeviceInfo ({}, {});
        lockMidiBox();
    }

    void TriggerSection::onSourceChanged()
    {
        const auto index = triggerSourceMenu.getSelectedItemIndex();

        // Leaving MIDI during a learn puts the stored filter back.
        if (index != midiSourceIndex)
            cancelMidiLearn();

        // Index -1 means nothing is selected; the processor keeps its source then.
        if (index >= 0)
            processor.triggerSource = index;

        updateTriggerInputBoxVisibility();
    }

    void TriggerSection::onKeyCodeChanged (int keyCode)
    {
        // Changes under another source are ignored, so they can neither end a keyboard learn nor
        // rename the box.
        if (triggerSourceMenu.getSelectedItemIndex() != keyboardSourceIndex)
            return;

        // The key capture stops learning before it stores the key it learned
        // (a press anywhere, not only in the box): a code that changes while
        // it still learns was set some other way. The key it learned is the
        // trigger, so the box shows it even when the box took a key of its
        // own meanwhile (J pressed with Shift: Shift is the trigger).
        if (awaitingCapturedKey && processor.globalKey != nullptr && ! processor.globalKey->learning)
        {
            // Cleared first, so later changes of the code are no longer taken as the captured key.
            awaitingCapturedKey = false;
            // The parameter carries the platform key code, which the box names as the framework
            // would.
            keyboardInputBox.learnPlatformKey (keyCode);
            return;
        }

        // A key stored for display as 255 is named by this code.
        if (keyboardInputBox.isLocked())
            keyboardInputBox.showStoredKey();
    }

    void TriggerSection::refreshAfterPresetLoad()
    {
        updateTriggerInputBoxVisibility();

        const auto index = triggerSourceMenu.getSelectedItemIndex();

        if (index == keyboardSourceIndex)
        {
            if (auto* parameter = apvts.getParameter (Params::id (Names::keyboardDisplayText)))
            {
                // The normalised value scaled to 0 to 255 and truncated: 0.2 gives 51, and 0 means
                // no key is stored.
                const auto code = (int) (parameter->getValue() * 255.0f);

                if (code > 0)
                {
                    keyboardInputBox.showStoredKey();
                    // Shown first, then locked, so any learn still open ends with the stored key
                    // on display.
                    keyboardInputBox.setLocked (true);
                }
                else
                {
                    keyboardInputBox.setText (clickLockText, juce::dontSendNotification);
                }
            }
        }
        else if (index == midiSourceIndex)
        {
            handleMIDIVisibility();
        }
    }
}
