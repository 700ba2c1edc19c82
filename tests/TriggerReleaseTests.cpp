/*
 * Checks that talk started by a held trigger (a keyboard key, a MIDI note or the push-to-talk
 * button) ends at the release of a press the instance counted as its own, whatever changes while
 * it is held. The changes covered are a new key or note, a preset load, a state recall, a
 * behaviour switch and a source change. Every case resets the fixture's editors, processors and
 * process-wide state first, so no row inherits another's capture, filter or talk.
 * TalkGestureCounter listens to the processor for host gestures on "Talk Section", so a case can
 * check that each gesture a press opened was closed again. The checks read the talk state, the
 * output's talkActive flag and, where a status item is installed, its lamp.
 */
#include "HeldTriggerFixture.h"

/** Counts the host's gestures on "Talk Section": a host recording automation in
    touch or latch mode writes the lane while one is open. */
class TalkGestureCounter final : public juce::AudioProcessorListener
{
public:
    // Registers in the constructor and unregisters in the destructor, so the counter must go
    // before its processor; the tests declare it after the rig, and locals are destroyed in
    // reverse order.
    explicit TalkGestureCounter (VarnockAudioProcessor& p) : processor (p)   { processor.addListener (this); }
    ~TalkGestureCounter() override                                           { processor.removeListener (this); }

    // Begun minus ended, so 0 means every gesture that began also ended; one press that began a
    // gesture with no end yields 1.
    int open() const noexcept    { return begun - ended; }

    // Value and processor changes are ignored, because only gesture begins and ends are counted.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        // Compares against Talk Section's own index, so gestures on any other parameter leave the
        // counts alone.
        if (index == processor.talkSectionParameter->getParameterIndex())
            ++begun;
    }

    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        if (index == processor.talkSectionParameter->getParameterIndex())
            ++ended;
    }

private:
    VarnockAudioProcessor& processor;
    int begun = 0, ended = 0;
};

TEST_F (HeldTriggerTest, ATriggerChangedUnderAHeldPressStillEndsItsTalkAtTheRelease)
{
    // The key code and the note that each row moves the trigger to while the original trigger is
    // still held.
    constexpr int otherKey = 40;
    constexpr int otherNote = 61;

    // Four changes apply to a keyboard trigger and four to a MIDI note; the row's source decides
    // which trigger the rig arms.
    enum class Change { learnedKey, hostKeyCode, presetKey, recallKey, typedNote, learnedNote, presetNote, recallNote };

    struct Row { const char* name; Change change; TriggerSource source; };
    const Row rows[] = {
        { "another key learned by the capture",   Change::learnedKey,  TriggerSource::keyboard },
        { "a host writes another key code",       Change::hostKeyCode, TriggerSource::keyboard },
        { "a preset with another key",            Change::presetKey,   TriggerSource::keyboard },
        { "a recalled state with another key",    Change::recallKey,   TriggerSource::keyboard },
        { "another note typed in the box",        Change::typedNote,   TriggerSource::midiController },
        { "another note learned by playing it",   Change::learnedNote, TriggerSource::midiController },
        { "a preset with another note",           Change::presetNote,  TriggerSource::midiController },
        { "a recalled state with another note",   Change::recallNote,  TriggerSource::midiController },
    };

    for (const auto* behaviour : { "Mic Muted Toggle", "Mic Muted Auto", "Mic Muted Auto Rev" })
        for (const auto& row : rows)
        {
            SCOPED_TRACE (juce::String (behaviour) + ": " + row.name);
            // Editors are cleared before processors because a JUCE editor must be deleted before
            // the processor it belongs to.
            editors.clear();
            processors.clear();
            resetProcessWideState();
            // A fresh status item per case, so the lamp check at the end reads only this case's
            // state.
            statusItems = RecordingStatusItem::install();

            auto rig = makeRig (behaviour, row.source);
            const auto isKey = row.source == TriggerSource::keyboard;

            if (! isKey)
            {
                // The note goes into the atomic field, the manager's filter and the host
                // parameter, so all three agree before the press.
                rig.mic.midiTriggerNote = triggerNote;
                rig.mic.midiManager->setTriggerNote (triggerNote, {}, {});
                setParameter (rig.mic, "MIDI Key Code", (float) triggerNote);
            }

            // What the preset or the recalled state holds: the other trigger, talk off.
            juce::MemoryBlock saved;
            {
                // Stores the other trigger while talk is still off, captures it as both a state
                // block and the preset "Other", then puts the original trigger back.
                setParameter (rig.mic, isKey ? "Keyboard Key Code" : "MIDI Key Code", (float) (isKey ? otherKey : otherNote));
                rig.mic.getStateInformation (saved);
                ASSERT_TRUE (rig.mic.micPresetManager->savePreset ("Other"));
                setParameter (rig.mic, isKey ? "Keyboard Key Code" : "MIDI Key Code", (float) (isKey ? triggerKey : triggerNote));
                // Waits until Keyboard Key Code reads triggerKey again through its Value; in MIDI
                // rows that code was never changed, so the wait ends at once.
                ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return (int) rig.mic.apvts.getParameterAsValue ("Keyboard Key Code").getValue() == triggerKey; }));
            }

            // Created after the setup, so only gestures from the press onward are counted.
            const TalkGestureCounter gestures (rig.mic);
            isKey ? sendKey (true) : sendNote (rig.mic, triggerNote, true);
            ASSERT_TRUE (talks (rig.mic));

            // The fake keyboard's stop count from before the change, which lets waitForRearm see a
            // stop that happens afterwards.
            const auto stopsBefore = keyboard.stopCount();

            switch (row.change)
            {
                case Change::learnedKey:
                    // Learning is switched on directly and the other key is pressed and released
                    // through the fake keyboard, as the capture would see it.
                    rig.mic.globalKey->learning = true;
                    keyboard.send (otherKey, true);
                    keyboard.send (otherKey, false);
                    TestHelpers::pumpMessages (10);
                    EXPECT_EQ ((int) getParameter (rig.mic, "Keyboard Key Code"), otherKey);
                    break;

                case Change::hostKeyCode:
                    setParameter (rig.mic, "Keyboard Key Code", (float) otherKey);
                    break;

                case Change::presetKey:
                case Change::presetNote:
                    // One preset serves both sources, because it was saved with whichever trigger
                    // this row changed.
                    ASSERT_TRUE (rig.mic.micPresetManager->loadPreset ("Other"));
                    break;

                case Change::recallKey:
                case Change::recallNote:
                    rig.mic.setStateInformation (saved.getData(), (int) saved.getSize());
                    break;

                case Change::typedNote:
                    // Opens an editor and enters the note through its trigger section, as typing
                    // in the box would.
                    openEditor (rig.mic).triggerSection->setMidiTriggerNote (otherNote);
                    break;

                case Change::learnedNote:
                    // The box learns with every note let through; the note played is learned.
                    rig.mic.midiManager->setTriggerNote (-1, {}, {});
                    sendNote (rig.mic, otherNote, true);
                    // After the press passes the open filter, the filter is narrowed to otherNote,
                    // as a finished learn leaves it, before that note is let go.
                    rig.mic.midiManager->setTriggerNote (otherNote, {}, {});
                    sendNote (rig.mic, otherNote, false);
                    break;
            }

            if (row.change == Change::presetKey || row.change == Change::recallKey)
            {
                // In key rows a preset or a recall stops the key capture and starts it again, so
                // the release is sent only once waitForRearm reports the capture is back.
                ASSERT_TRUE (waitForRearm (stopsBefore));
            }

            // Lets any queued work from the change land before the release, so the release meets
            // the changed state.
            TestHelpers::pumpMessages (20);

            isKey ? sendKey (false) : sendNote (rig.mic, triggerNote, false);
            // Delivers queued handoffs and pumps messages, so the checks below see the settled
            // state rather than work still in flight.
            rig.mic.deliverHandoffs();
            TestHelpers::pumpMessages (20);

            EXPECT_FALSE (talks (rig.mic));
            EXPECT_FALSE (rig.output.talkActive.load()) << "the Outputs stay dimmed";
            EXPECT_EQ (gestures.open(), 0) << "the gesture the press opened is never closed";
            // In Auto and RevAuto the lamp shows whether the microphone passes.
            const auto automatic = juce::String (behaviour) != "Mic Muted Toggle";
            EXPECT_EQ (statusItems->iconOn, automatic && rig.mic.autoRevAutoManager.getPassingState()) << "the lamp tells the truth";
        }
}

// A release changes talk only if the instance counted the matching press as its own; the three
// rows each make the press foreign and then turn talk on some other way.
TEST_F (HeldTriggerTest, OnlyTheReleaseOfAPressOfOursChangesTalk)
{
    enum class Before { sourceWasMouse, noteWasNotTheFilter, sessionNotLoaded };

    struct Row { const char* name; Before before; };
    const Row rows[] = {
        { "a pad pressed before MIDI became the source",       Before::sourceWasMouse },
        { "a pad pressed before its note became the filter",   Before::noteWasNotTheFilter },
        { "a pad pressed before the session was recalled",     Before::sessionNotLoaded },
    };

    for (const auto* behaviour : { "Mic Muted Toggle", "Mic Muted Auto" })
        for (const auto& row : rows)
        {
            SCOPED_TRACE (juce::String (behaviour) + ": " + row.name);
            editors.clear();
            processors.clear();
            resetProcessWideState();

            // The session: this behaviour, MIDI with the trigger note, talk on.
            juce::MemoryBlock session;
            {
                // A separate processor used only to capture a session with this behaviour, MIDI as
                // the source, the trigger note and talk on; it is deleted when the block ends.
                const auto saved = std::make_unique<VarnockAudioProcessor>();
                setParameter (*saved, "Plugin Function", 1.0f);
                setParameter (*saved, behaviour, 1.0f);
                setParameter (*saved, "Push To Talk Sources", (float) TriggerSource::midiController);
                setParameter (*saved, "MIDI Key Code", (float) triggerNote);
                setParameter (*saved, "Talk Section", 1.0f);
                saved->getStateInformation (session);
            }

            // Only the sourceWasMouse row starts with the mouse as the source; the others start on
            // MIDI so that the filter or the session decides.
            auto rig = makeRig (behaviour, row.before == Before::sourceWasMouse ? TriggerSource::mouse
                                                                                : TriggerSource::midiController);
            rig.mic.midiTriggerNote = triggerNote;
            // With the filter on the next note up, the press of triggerNote reaches the manager
            // but is not a trigger press.
            rig.mic.midiManager->setTriggerNote (row.before == Before::noteWasNotTheFilter ? triggerNote + 1 : triggerNote, {}, {});

            if (row.before == Before::sessionNotLoaded)
                rig.mic.midiManager->setTriggerNote (-1, {}, {});   // the instance hears the pad, but not as the session's Mic

            // The mouse source as well, so the pad's press cannot count as a trigger before the
            // session arrives.
            if (row.before == Before::sessionNotLoaded)
                useSource (rig.mic, TriggerSource::mouse);

            sendNote (rig.mic, triggerNote, true);
            ASSERT_FALSE (talks (rig.mic)) << "the press was not ours";

            // Then the pad becomes the trigger, and talk is engaged some other way.
            switch (row.before)
            {
                case Before::sourceWasMouse:
                    // The source becomes MIDI through a host change on the message thread, then
                    // talk is set directly, so nothing is pressed.
                    changeSource (rig.mic, TriggerSource::midiController, SourceChange::hostOnMessageThread);
                    setTalk (rig.mic, true);
                    break;

                case Before::noteWasNotTheFilter:
                    // Narrowing the filter to triggerNote while the pad is down makes the pad the
                    // trigger only from now on.
                    rig.mic.midiManager->setTriggerNote (triggerNote, {}, {});
                    setTalk (rig.mic, true);
                    break;

                case Before::sessionNotLoaded:
                    // The recalled session brings the MIDI source, the filter note and talk on,
                    // and the pump lets its queued work finish.
                    rig.mic.setStateInformation (session.getData(), (int) session.getSize());
                    TestHelpers::pumpMessages (20);
                    break;
            }

            ASSERT_TRUE (talks (rig.mic));
            ASSERT_EQ (rig.mic.triggerSource.load(), (int) TriggerSource::midiController);

            // The release matches a press that was never counted as ours, so talk must stay on.
            sendNote (rig.mic, triggerNote, false);
            EXPECT_TRUE (talks (rig.mic)) << "a release that no press of ours began ended talk";
            EXPECT_TRUE (rig.output.talkActive.load());
        }
}

// With the filter open to any note, a chord holds talk until its last held note is released, in
// whatever order the notes go up.
TEST_F (HeldTriggerTest, TalkEndsWithTheReleaseOfTheLastHeldTriggerNote)
{
    for (const auto* behaviour : { "Mic Muted Toggle", "Mic Muted Auto" })
    {
        SCOPED_TRACE (behaviour);
        editors.clear();
        processors.clear();
        resetProcessWideState();

        auto rig = makeRig (behaviour, TriggerSource::midiController);
        rig.mic.midiManager->setTriggerNote (-1, {}, {});   // any note triggers
        const TalkGestureCounter gestures (rig.mic);

        sendNote (rig.mic, 60, true);
        sendNote (rig.mic, 64, true);
        sendNote (rig.mic, 67, true);
        // 64 and then 60 are let go first, which leaves 67 as the only note still held.
        sendNote (rig.mic, 64, false);
        sendNote (rig.mic, 60, false);
        EXPECT_TRUE (talks (rig.mic)) << "67 is still down";
        EXPECT_TRUE (rig.output.talkActive.load());

        sendNote (rig.mic, 67, false);
        EXPECT_FALSE (talks (rig.mic));
        EXPECT_FALSE (rig.output.talkActive.load());
        EXPECT_EQ (gestures.open(), 0);
    }
}

// A press made in a hold behaviour still ends talk at its release after the host switches to Latch
// under it; presses made after the switch then latch.
TEST_F (HeldTriggerTest, APressBegunInHoldToTalkEndsAtItsReleaseWhateverTheBehaviourBecomes)
{
    for (const auto source : { TriggerSource::keyboard, TriggerSource::midiController })
        for (const auto* behaviour : { "Mic Muted Toggle", "Mic Muted Auto", "Mic Muted Auto Rev" })
        {
            const auto isKey = source == TriggerSource::keyboard;
            SCOPED_TRACE (juce::String (isKey ? "key, " : "note, ") + behaviour + " then Latch");
            editors.clear();
            processors.clear();
            resetProcessWideState();

            auto rig = makeRig (behaviour, source);
            isKey ? sendKey (true) : sendNote (rig.mic, triggerNote, true);
            ASSERT_TRUE (talks (rig.mic));

            // The host switches to Latch alone; any talk-off the switch asks for lands first.
            for (auto* id : { "Mic Muted Toggle", "Mic Muted Auto", "Mic Muted Auto Rev" })
                setParameter (rig.mic, id, 0.0f);
            setParameter (rig.mic, "Mic Muted Latch", 1.0f);
            TestHelpers::pumpMessages (20);
            // Talk is forced back on after any talk-off from the switch has landed, so talk being
            // off afterwards can only come from the release.
            setTalk (rig.mic, true);

            isKey ? sendKey (false) : sendNote (rig.mic, triggerNote, false);
            EXPECT_FALSE (talks (rig.mic));
            EXPECT_FALSE (rig.output.talkActive.load());

            // In Latch a press flips talk and its release leaves it.
            isKey ? sendKey (true) : sendNote (rig.mic, triggerNote, true);
            isKey ? sendKey (false) : sendNote (rig.mic, triggerNote, false);
            EXPECT_TRUE (talks (rig.mic));
        }
}

TEST_F (HeldTriggerTest, EveryTriggerFollowsTheSameBehaviourWhenAStateHoldsTwoSwitches)
{
    // A recalled session or a preset may hold two switches on. Toggle outranks
    // Latch and Auto outranks both: the key must hold talk as the button and
    // the notes do, not flip it.
    struct Row { const char* name; std::vector<const char*> switchesOn; };
    const Row rows[] = {
        { "Toggle and Latch", { "Mic Muted Toggle", "Mic Muted Latch" } },
        { "Auto and Latch",   { "Mic Muted Auto", "Mic Muted Latch" } },
    };

    for (const auto source : { TriggerSource::keyboard, TriggerSource::midiController })
        for (const auto& row : rows)
        {
            const auto isKey = source == TriggerSource::keyboard;
            SCOPED_TRACE (juce::String (isKey ? "key, " : "note, ") + row.name);
            editors.clear();
            processors.clear();
            resetProcessWideState();

            // The rig starts with the first switch of the row, and the recall then adds the
            // second.
            auto rig = makeRig (row.switchesOn.front(), source);

            juce::MemoryBlock block;
            rig.mic.getStateInformation (block);
            // The state is parsed as a ValueTree so single parameter children can be edited before
            // the state is recalled.
            auto state = juce::ValueTree::readFromData (block.getData(), block.getSize());

            for (auto* id : row.switchesOn)
                state.getChildWithProperty ("id", id).setProperty ("value", 1.0f, nullptr);

            juce::MemoryOutputStream both;
            state.writeToStream (both);
            // writeToStream writes the binary form that readFromData reads, so setStateInformation
            // gets a block of the same kind as the one saved.
            rig.mic.setStateInformation (both.getData(), (int) both.getDataSize());
            TestHelpers::pumpMessages (20);

            // Both switches must really be on, otherwise the press checks below would test a state
            // with only one switch.
            for (auto* id : row.switchesOn)
                ASSERT_EQ (getParameter (rig.mic, id), 1.0f) << id;

            // Two full press and release cycles: a Latch reading would leave talk on after the
            // first release and turn it off at the second press.
            isKey ? sendKey (true) : sendNote (rig.mic, triggerNote, true);
            EXPECT_TRUE (talks (rig.mic));
            isKey ? sendKey (false) : sendNote (rig.mic, triggerNote, false);
            EXPECT_FALSE (talks (rig.mic)) << "the release ends a hold";
            isKey ? sendKey (true) : sendNote (rig.mic, triggerNote, true);
            EXPECT_TRUE (talks (rig.mic)) << "a second press holds again rather than flipping";
            isKey ? sendKey (false) : sendNote (rig.mic, triggerNote, false);
            EXPECT_FALSE (talks (rig.mic));
        }
}

// A held key's talk ends when a recall or preset moves the source to MIDI, with or without the
// editor open; all four combinations run.
TEST_F (HeldTriggerTest, ARecallOrPresetThatChangesTheSourceUnderAHeldKeyEndsTalkAlikeWithOrWithoutAWindow)
{
    for (const auto byPreset : { false, true })
        for (const auto withWindow : { false, true })
        {
            SCOPED_TRACE (juce::String (byPreset ? "preset" : "recall") + (withWindow ? ", window open" : ", no window"));
            editors.clear();
            processors.clear();
            resetProcessWideState();

            auto rig = makeRig ("Mic Muted Toggle", TriggerSource::keyboard);

            // Saved with MIDI as the source and talk on.
            useSource (rig.mic, TriggerSource::midiController);
            setTalk (rig.mic, true);
            juce::MemoryBlock saved;
            rig.mic.getStateInformation (saved);
            ASSERT_TRUE (rig.mic.micPresetManager->savePreset ("Midi"));
            setTalk (rig.mic, false);
            useSource (rig.mic, TriggerSource::keyboard);
            rig.mic.reinitializeGlobalKeyListener();

            // The window rows check that an open editor does not change how the recall ends talk.
            if (withWindow)
                openEditor (rig.mic);

            TestHelpers::pumpMessages (20);
            // The messages are pumped first, so the re-armed capture receives this press.
            sendKey (true);
            ASSERT_TRUE (talks (rig.mic));

            if (byPreset)
                ASSERT_TRUE (rig.mic.micPresetManager->loadPreset ("Midi"));
            else
                rig.mic.setStateInformation (saved.getData(), (int) saved.getSize());

            // A source other than the keyboard tears the capture down, which shows here as
            // globalKey becoming null.
            EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return rig.mic.globalKey == nullptr; })) << "the capture is disarmed";
            TestHelpers::pumpMessages (20);

            EXPECT_FALSE (talks (rig.mic)) << "the held key's talk ends with its capture";
            // The key's release, arriving after its capture is gone, must not turn talk back on.
            sendKey (false);
            EXPECT_FALSE (talks (rig.mic));
            EXPECT_FALSE (rig.output.talkActive.load());
        }
}

TEST_F (HeldTriggerTest, ThePushToTalkButtonHoldsTalkUntilTheLastHeldTriggerIsReleased)
{
    // The button is one of the triggers: a key or a note pressed while it is
    // held, or held when it is pressed, keeps talk on after the mouse lets go,
    // and the other way round.
    enum class Order { buttonReleasedFirst, windowClosedFirst, otherReleasedFirst, noteHeldBeforeTheButton };

    struct Row { const char* name; Order order; TriggerSource other; };
    const Row rows[] = {
        { "key pressed under the button, mouse up first",     Order::buttonReleasedFirst,     TriggerSource::keyboard },
        { "key pressed under the button, window closes",      Order::windowClosedFirst,       TriggerSource::keyboard },
        { "key pressed and released under the button",        Order::otherReleasedFirst,      TriggerSource::keyboard },
        { "note played under the button, mouse up first",     Order::buttonReleasedFirst,     TriggerSource::midiController },
        { "note played under the button, window closes",      Order::windowClosedFirst,       TriggerSource::midiController },
        { "note played and released under the button",        Order::otherReleasedFirst,      TriggerSource::midiController },
        { "note held, then the button, note released first",  Order::noteHeldBeforeTheButton, TriggerSource::midiController },
    };

    // The framework also asks the display where the pointer is.
    juce::Desktop::setMousePosition ({ 1200, 1000 });

    // Each of the three hold behaviours runs with every ordering of the button and the other
    // trigger.
    for (const auto* behaviour : { "Mic Muted Toggle", "Mic Muted Auto", "Mic Muted Auto Rev" })
        for (const auto& row : rows)
        {
            SCOPED_TRACE (juce::String (behaviour) + ": " + row.name);
            editors.clear();
            processors.clear();
            resetProcessWideState();
            statusItems = RecordingStatusItem::install();

            const auto isKey = row.other == TriggerSource::keyboard;
            const auto noteFirst = row.order == Order::noteHeldBeforeTheButton;
            // In the note-first row the rig starts on MIDI so the note's press counts; every other
            // row starts on the mouse, so the button is the first trigger.
            auto rig = makeRig (behaviour, noteFirst ? TriggerSource::midiController : TriggerSource::mouse);
            // The trigger note is set in every row, including key rows, so a later switch to MIDI
            // finds the note in place.
            rig.mic.midiTriggerNote = triggerNote;
            rig.mic.midiManager->setTriggerNote (triggerNote, {}, {});
            setParameter (rig.mic, "MIDI Key Code", (float) triggerNote);

            const TalkGestureCounter gestures (rig.mic);
            auto& editor = openEditor (rig.mic);
            auto& peer = putOnDesktop (editor);
            // The button's centre in window coordinates, the point that the synthetic mouse events
            // target on the peer.
            const auto centre = boundsInWindow (editor, *editor.pttButtonSection->pushToTalkButton).getCentre();

            const auto pressOther = [&] (bool down) { isKey ? sendKey (down) : sendNote (rig.mic, triggerNote, down); };

            if (noteFirst)
            {
                pressOther (true);
                ASSERT_TRUE (talks (rig.mic));
                // The note stays held while the source moves to the mouse on the render thread,
                // and the button is pressed next.
                changeSource (rig.mic, TriggerSource::mouse, SourceChange::hostOnRenderThread);
            }

            moveMouse (peer, centre);
            mouseEvent (peer, centre, true);
            TestHelpers::pumpMessages (10);
            ASSERT_TRUE (talks (rig.mic)) << "the button holds talk";

            if (! noteFirst)
            {
                // The source changes to the other trigger on the render thread while the button is
                // held.
                changeSource (rig.mic, row.other, SourceChange::hostOnRenderThread);

                if (isKey)
                {
                    // A key press sent before the capture is running would reach nothing, so the
                    // test waits until one capture is running.
                    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return keyboard.runningCount() == 1; })) << "the key is armed";
                }

                pressOther (true);
                ASSERT_TRUE (talks (rig.mic));
            }

            // Ends one of the two held triggers; closing the window stands in for the button's
            // release.
            switch (row.order)
            {
                case Order::buttonReleasedFirst:     mouseEvent (peer, centre, false); break;
                case Order::windowClosedFirst:       closeEditor (editor); break;
                case Order::otherReleasedFirst:
                case Order::noteHeldBeforeTheButton: pressOther (false); break;
            }

            TestHelpers::pumpMessages (20);
            EXPECT_TRUE (talks (rig.mic)) << "the trigger still held keeps talk on";
            EXPECT_TRUE (rig.output.talkActive.load());

            // The rows that let the other trigger go first now release the button; the rest
            // release the other trigger.
            if (row.order == Order::otherReleasedFirst || row.order == Order::noteHeldBeforeTheButton)
                mouseEvent (peer, centre, false);
            else
                pressOther (false);

            // Delivers queued handoffs and pumps messages, so the final checks see the state the
            // last release leaves.
            rig.mic.deliverHandoffs();
            TestHelpers::pumpMessages (20);

            EXPECT_FALSE (talks (rig.mic)) << "the last release ends talk";
            EXPECT_FALSE (rig.output.talkActive.load()) << "the Outputs stay dimmed";
            EXPECT_EQ (gestures.open(), 0) << "a gesture is left open";
        }
}
