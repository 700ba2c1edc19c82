#include "EditorFixture.h"
#include "engine/PresetManager.h"
#include "triggers/GlobalKey.h"
#include "triggers/MidiManager.h"

/** A trigger held down while the instance changes around it: its source, its
    key capture, its whole state. Talk that the press began must end with the
    release, never stay on. */
class HeldTriggerTest : public EditorTest
{
protected:
    static constexpr int triggerKey = 38;
    static constexpr int triggerNote = 60;

    enum class SourceChange { editorMenu, hostOnMessageThread, hostOnRenderThread };

    struct Rig
    {
        VarnockAudioProcessor& mic;
        VarnockAudioProcessor& output;
    };

    Rig makeRig (const char* behaviourSwitch, TriggerSource source)
    {
        auto& mic = addProcessor();
        auto& output = addProcessor();
        makeMicChannel (mic);
        makeOutputChannel (output);

        for (auto* id : { "Mic Muted Toggle", "Mic Muted Latch", "Mic Muted Auto", "Mic Muted Auto Rev" })
            setParameter (mic, id, juce::String (id) == behaviourSwitch ? 1.0f : 0.0f);

        setParameter (mic, "Keyboard Key Code", (float) triggerKey);
        useSource (mic, source);
        mic.reinitializeGlobalKeyListener();

        // The key handler compares with the tree's copy, which follows on a timer;
        // a talk-off a behaviour change asked for lands first.
        EXPECT_TRUE (TestHelpers::pumpUntil ([&mic]
        {
            return (int) mic.apvts.getParameterAsValue ("Keyboard Key Code").getValue() == triggerKey;
        }));
        TestHelpers::pumpMessages (20);
        return { mic, output };
    }

    /** The source as a session or the editor's menu leaves it. */
    static void useSource (VarnockAudioProcessor& processor, TriggerSource source)
    {
        setParameter (processor, "Push To Talk Sources", (float) source);
        processor.triggerSource = (int) source;
    }

    void changeSource (VarnockAudioProcessor& processor, TriggerSource to, SourceChange how)
    {
        auto* parameter = processor.apvts.getParameter ("Push To Talk Sources");
        const auto normalised = parameter->convertTo0to1 ((float) to);

        switch (how)
        {
            case SourceChange::editorMenu:
                openEditor (processor).triggerSection->triggerSourceMenu.setSelectedItemIndex ((int) to, juce::sendNotificationSync);
                break;

            case SourceChange::hostOnMessageThread:
                parameter->setValueNotifyingHost (normalised);
                break;

            case SourceChange::hostOnRenderThread:
                // As the VST3 and LV2 wrappers apply a parameter change.
                std::thread ([parameter, normalised]
                {
                    parameter->setValue (normalised);
                    parameter->sendValueChangedMessageToListeners (normalised);
                }).join();

                // What the render thread handed over, delivered now rather than
                // when the pump's timer comes round on a loaded machine.
                processor.deliverHandoffs();
                break;
        }

        TestHelpers::pumpMessages (30);
    }

    void sendKey (bool down)
    {
        keyboard.send (triggerKey, down);
        TestHelpers::pumpMessages (10);
    }

    static void sendNote (VarnockAudioProcessor& processor, int note, bool on)
    {
        const auto message = on ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100)
                                : juce::MidiMessage::noteOff (1, note);
        processor.midiManager->handleMessageFrom ("dev-1", "Keys", message);
        TestHelpers::pumpMessages (10);
    }

    static bool talks (const VarnockAudioProcessor& processor)
    {
        return processor.talkSectionParameter->get();
    }

    /** Waits for the re-arm a restore or a preset load posts: the old capture
        stops and a new one runs. */
    bool waitForRearm (int stopsBefore)
    {
        return TestHelpers::pumpUntil ([this, stopsBefore]
        {
            return keyboard.stopCount() > stopsBefore && keyboard.runningCount() == 1;
        });
    }

    FakeKeyboard keyboard;
};

TEST_F (HeldTriggerTest, AReleaseEndsTheTalkItsPressBeganWhateverTheSourceHasBecome)
{
    struct Behaviour { const char* name; const char* switchId; bool releaseEndsTalk; };
    const Behaviour behaviours[] = {
        { "Toggle",  "Mic Muted Toggle",   true },
        { "Auto",    "Mic Muted Auto",     true },
        { "RevAuto", "Mic Muted Auto Rev", true },
        { "Latch",   "Mic Muted Latch",    false },   // press to toggle: a release never ends it
    };

    struct Trigger { const char* name; TriggerSource source; std::vector<TriggerSource> changesTo; };
    const Trigger triggers[] = {
        { "key",  TriggerSource::keyboard,       { TriggerSource::mouse, TriggerSource::midiController } },
        { "note", TriggerSource::midiController, { TriggerSource::mouse, TriggerSource::keyboard } },
    };

    struct Change { const char* name; SourceChange how; };
    const Change changes[] = {
        { "the editor's trigger menu",   SourceChange::editorMenu },
        { "a host, message thread",      SourceChange::hostOnMessageThread },
        { "a host, render thread",       SourceChange::hostOnRenderThread },
    };

    for (const auto& behaviour : behaviours)
        for (const auto& trigger : triggers)
            for (const auto to : trigger.changesTo)
                for (const auto& change : changes)
                {
                    SCOPED_TRACE (juce::String (behaviour.name) + ", " + trigger.name + " held, source changed to "
                                  + juce::String ((int) to) + " by " + change.name);
                    editors.clear();
                    processors.clear();
                    resetProcessWideState();

                    auto rig = makeRig (behaviour.switchId, trigger.source);
                    const auto isKey = trigger.source == TriggerSource::keyboard;

                    isKey ? sendKey (true) : sendNote (rig.mic, triggerNote, true);
                    ASSERT_TRUE (talks (rig.mic));

                    changeSource (rig.mic, to, change.how);
                    EXPECT_EQ (rig.mic.triggerSource.load(), (int) to);

                    isKey ? sendKey (false) : sendNote (rig.mic, triggerNote, false);

                    EXPECT_EQ (talks (rig.mic), ! behaviour.releaseEndsTalk);
                    EXPECT_EQ (rig.output.talkActive.load(), ! behaviour.releaseEndsTalk) << "the Outputs stay dimmed";
                }
}

TEST_F (HeldTriggerTest, AKeyHeldThroughARestoreOrAPresetLoadEndsTalkWhenReleased)
{
    for (const auto byPreset : { false, true })
    {
        SCOPED_TRACE (byPreset ? "preset loaded" : "state restored");
        editors.clear();
        processors.clear();
        resetProcessWideState();

        auto rig = makeRig ("Mic Muted Toggle", TriggerSource::keyboard);
        sendKey (true);
        ASSERT_TRUE (talks (rig.mic));

        // Saved with talk on and the keyboard source, recalled while the key is still down.
        const auto stopsBefore = keyboard.stopCount();

        if (byPreset)
        {
            ASSERT_TRUE (rig.mic.micPresetManager->savePreset ("Held"));
            ASSERT_TRUE (rig.mic.micPresetManager->loadPreset ("Held"));
        }
        else
        {
            juce::MemoryBlock block;
            rig.mic.getStateInformation (block);
            rig.mic.setStateInformation (block.getData(), (int) block.getSize());
        }

        ASSERT_TRUE (waitForRearm (stopsBefore));
        ASSERT_TRUE (talks (rig.mic));

        sendKey (false);
        EXPECT_FALSE (talks (rig.mic));
        EXPECT_FALSE (rig.output.talkActive.load());

        // A release that no press of ours began still changes nothing.
        setTalk (rig.mic, true);
        sendKey (false);
        EXPECT_TRUE (talks (rig.mic));
    }
}

TEST_F (HeldTriggerTest, ASourceAHostSetsWithNoEditorOpenTakesEffectAtOnce)
{
    for (const auto how : { SourceChange::hostOnMessageThread, SourceChange::hostOnRenderThread })
    {
        SCOPED_TRACE (how == SourceChange::hostOnRenderThread ? "render thread" : "message thread");
        editors.clear();
        processors.clear();
        resetProcessWideState();

        // A session that stored a MIDI note while the mouse was the trigger.
        auto rig = makeRig ("Mic Muted Toggle", TriggerSource::mouse);
        setParameter (rig.mic, "MIDI Key Code", (float) triggerNote);
        juce::MemoryBlock block;
        rig.mic.getStateInformation (block);
        rig.mic.setStateInformation (block.getData(), (int) block.getSize());
        TestHelpers::pumpMessages (20);
        ASSERT_EQ (rig.mic.midiTriggerNote.load(), triggerNote);

        changeSource (rig.mic, TriggerSource::midiController, how);
        EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return rig.mic.midiManager->getTriggerNote() == triggerNote; }))
            << "the MIDI filter follows the source";

        sendNote (rig.mic, triggerNote + 1, true);
        EXPECT_FALSE (talks (rig.mic)) << "another note than the stored one";
        sendNote (rig.mic, triggerNote, true);
        EXPECT_TRUE (talks (rig.mic));
        EXPECT_TRUE (rig.output.talkActive.load());
        sendNote (rig.mic, triggerNote, false);
        EXPECT_FALSE (talks (rig.mic));

        changeSource (rig.mic, TriggerSource::keyboard, how);
        EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return keyboard.runningCount() == 1; })) << "the key capture is armed";
        sendKey (true);
        EXPECT_TRUE (talks (rig.mic));
        sendKey (false);
        EXPECT_FALSE (talks (rig.mic));

        changeSource (rig.mic, TriggerSource::mouse, how);
        EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return rig.mic.globalKey == nullptr; })) << "and disarmed";
        EXPECT_EQ (keyboard.runningCount(), 0);
        sendNote (rig.mic, triggerNote, true);
        EXPECT_FALSE (talks (rig.mic));
    }
}

//==============================================================================
/** Counts the host's gestures on "Talk Section": a host recording automation in
    touch or latch mode writes the lane while one is open. */
class TalkGestureCounter final : public juce::AudioProcessorListener
{
public:
    explicit TalkGestureCounter (VarnockAudioProcessor& p) : processor (p)   { processor.addListener (this); }
    ~TalkGestureCounter() override                                           { processor.removeListener (this); }

    int open() const noexcept    { return begun - ended; }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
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
    constexpr int otherKey = 40;
    constexpr int otherNote = 61;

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
            editors.clear();
            processors.clear();
            resetProcessWideState();
            statusItems = RecordingStatusItem::install();

            auto rig = makeRig (behaviour, row.source);
            const auto isKey = row.source == TriggerSource::keyboard;

            if (! isKey)
            {
                rig.mic.midiTriggerNote = triggerNote;
                rig.mic.midiManager->setTriggerNote (triggerNote, {}, {});
                setParameter (rig.mic, "MIDI Key Code", (float) triggerNote);
            }

            // What the preset or the recalled state holds: the other trigger, talk off.
            juce::MemoryBlock saved;
            {
                setParameter (rig.mic, isKey ? "Keyboard Key Code" : "MIDI Key Code", (float) (isKey ? otherKey : otherNote));
                rig.mic.getStateInformation (saved);
                ASSERT_TRUE (rig.mic.micPresetManager->savePreset ("Other"));
                setParameter (rig.mic, isKey ? "Keyboard Key Code" : "MIDI Key Code", (float) (isKey ? triggerKey : triggerNote));
                ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return (int) rig.mic.apvts.getParameterAsValue ("Keyboard Key Code").getValue() == triggerKey; }));
            }

            const TalkGestureCounter gestures (rig.mic);
            isKey ? sendKey (true) : sendNote (rig.mic, triggerNote, true);
            ASSERT_TRUE (talks (rig.mic));

            const auto stopsBefore = keyboard.stopCount();

            switch (row.change)
            {
                case Change::learnedKey:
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
                    ASSERT_TRUE (rig.mic.micPresetManager->loadPreset ("Other"));
                    break;

                case Change::recallKey:
                case Change::recallNote:
                    rig.mic.setStateInformation (saved.getData(), (int) saved.getSize());
                    break;

                case Change::typedNote:
                    openEditor (rig.mic).triggerSection->setMidiTriggerNote (otherNote);
                    break;

                case Change::learnedNote:
                    // The box learns with every note let through; the note played is learned.
                    rig.mic.midiManager->setTriggerNote (-1, {}, {});
                    sendNote (rig.mic, otherNote, true);
                    rig.mic.midiManager->setTriggerNote (otherNote, {}, {});
                    sendNote (rig.mic, otherNote, false);
                    break;
            }

            if (row.change == Change::presetKey || row.change == Change::recallKey)
                ASSERT_TRUE (waitForRearm (stopsBefore));

            TestHelpers::pumpMessages (20);

            isKey ? sendKey (false) : sendNote (rig.mic, triggerNote, false);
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
                const auto saved = std::make_unique<VarnockAudioProcessor>();
                setParameter (*saved, "Plugin Function", 1.0f);
                setParameter (*saved, behaviour, 1.0f);
                setParameter (*saved, "Push To Talk Sources", (float) TriggerSource::midiController);
                setParameter (*saved, "MIDI Key Code", (float) triggerNote);
                setParameter (*saved, "Talk Section", 1.0f);
                saved->getStateInformation (session);
            }

            auto rig = makeRig (behaviour, row.before == Before::sourceWasMouse ? TriggerSource::mouse
                                                                                : TriggerSource::midiController);
            rig.mic.midiTriggerNote = triggerNote;
            rig.mic.midiManager->setTriggerNote (row.before == Before::noteWasNotTheFilter ? triggerNote + 1 : triggerNote, {}, {});

            if (row.before == Before::sessionNotLoaded)
                rig.mic.midiManager->setTriggerNote (-1, {}, {});   // the instance hears the pad, but not as the session's Mic

            if (row.before == Before::sessionNotLoaded)
                useSource (rig.mic, TriggerSource::mouse);

            sendNote (rig.mic, triggerNote, true);
            ASSERT_FALSE (talks (rig.mic)) << "the press was not ours";

            // Then the pad becomes the trigger, and talk is engaged some other way.
            switch (row.before)
            {
                case Before::sourceWasMouse:
                    changeSource (rig.mic, TriggerSource::midiController, SourceChange::hostOnMessageThread);
                    setTalk (rig.mic, true);
                    break;

                case Before::noteWasNotTheFilter:
                    rig.mic.midiManager->setTriggerNote (triggerNote, {}, {});
                    setTalk (rig.mic, true);
                    break;

                case Before::sessionNotLoaded:
                    rig.mic.setStateInformation (session.getData(), (int) session.getSize());
                    TestHelpers::pumpMessages (20);
                    break;
            }

            ASSERT_TRUE (talks (rig.mic));
            ASSERT_EQ (rig.mic.triggerSource.load(), (int) TriggerSource::midiController);

            sendNote (rig.mic, triggerNote, false);
            EXPECT_TRUE (talks (rig.mic)) << "a release that no press of ours began ended talk";
            EXPECT_TRUE (rig.output.talkActive.load());
        }
}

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

TEST_F (HeldTriggerTest, EveryTriggerFollowsTheSameBehaviourWhenAHostSetsTwoSwitches)
{
    // Toggle outranks Latch and Auto outranks both: the key must hold talk as
    // the button and the notes do, not flip it.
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

            auto rig = makeRig (row.switchesOn.front(), source);

            for (auto* id : row.switchesOn)
                setParameter (rig.mic, id, 1.0f);
            TestHelpers::pumpMessages (20);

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

            if (withWindow)
                openEditor (rig.mic);

            TestHelpers::pumpMessages (20);
            sendKey (true);
            ASSERT_TRUE (talks (rig.mic));

            if (byPreset)
                ASSERT_TRUE (rig.mic.micPresetManager->loadPreset ("Midi"));
            else
                rig.mic.setStateInformation (saved.getData(), (int) saved.getSize());

            EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return rig.mic.globalKey == nullptr; })) << "the capture is disarmed";
            TestHelpers::pumpMessages (20);

            EXPECT_FALSE (talks (rig.mic)) << "the held key's talk ends with its capture";
            sendKey (false);
            EXPECT_FALSE (talks (rig.mic));
            EXPECT_FALSE (rig.output.talkActive.load());
        }
}
