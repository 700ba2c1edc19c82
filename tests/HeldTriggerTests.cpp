/*
 * Checks that a held push-to-talk trigger ends talk on release even when the instance changes
 * under it. Each case builds a fresh rig, presses the key or note, then changes the source or
 * recalls a state or preset. It then releases and checks both the Mic's talk parameter and the
 * Output's talkActive. The last test shows that a source set by a host retargets the MIDI note
 * filter and arms or disarms the key capture with no editor open.
 */
#include "HeldTriggerFixture.h"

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

    // Every combination runs: 4 behaviours × 2 triggers × 2 target sources × 3 ways of changing,
    // 48 cases in all, each named by SCOPED_TRACE so a failure says which one.
    for (const auto& behaviour : behaviours)
        for (const auto& trigger : triggers)
            for (const auto to : trigger.changesTo)
                for (const auto& change : changes)
                {
                    SCOPED_TRACE (juce::String (behaviour.name) + ", " + trigger.name + " held, source changed to "
                                  + juce::String ((int) to) + " by " + change.name);
                    // Clearing editors, processors and process-wide state for each case keeps the
                    // registrations and key captures of the previous case from carrying over.
                    editors.clear();
                    processors.clear();
                    resetProcessWideState();

                    auto rig = makeRig (behaviour.switchId, trigger.source);
                    const auto isKey = trigger.source == TriggerSource::keyboard;

                    // The press and the later release go through the same path, the fake keyboard
                    // or the MIDI manager, even though the source has changed in between.
                    isKey ? sendKey (true) : sendNote (rig.mic, triggerNote, true);
                    ASSERT_TRUE (talks (rig.mic));

                    changeSource (rig.mic, to, change.how);
                    EXPECT_EQ (rig.mic.triggerSource.load(), (int) to);

                    isKey ? sendKey (false) : sendNote (rig.mic, triggerNote, false);

                    // Latch expects talk still on after the release; the other three expect it
                    // off, on the Mic and on the Output alike.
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

        // Both branches recall a state saved while the key is down and talk is on: one through the
        // preset manager, the other through the host's get and set state calls.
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

        // The recall stops the old capture and starts a new one; talk must survive that re-arm,
        // and the release that follows must still end it.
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
        // The note comes back through a saved-state round trip, as a session would bring it, and
        // the assert checks it reached midiTriggerNote before any source change.
        juce::MemoryBlock block;
        rig.mic.getStateInformation (block);
        rig.mic.setStateInformation (block.getData(), (int) block.getSize());
        TestHelpers::pumpMessages (20);
        ASSERT_EQ (rig.mic.midiTriggerNote.load(), triggerNote);

        changeSource (rig.mic, TriggerSource::midiController, how);
        EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return rig.mic.midiManager->getTriggerNote() == triggerNote; }))
            << "the MIDI filter follows the source";

        // A note one above the stored one must not start talk, showing that the filter passes only
        // the stored note.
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

        // Back on the mouse, the key capture must be gone, and the stored note no longer starts
        // talk because MIDI is no longer the source.
        changeSource (rig.mic, TriggerSource::mouse, how);
        EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return rig.mic.globalKey == nullptr; })) << "and disarmed";
        EXPECT_EQ (keyboard.runningCount(), 0);
        sendNote (rig.mic, triggerNote, true);
        EXPECT_FALSE (talks (rig.mic));
    }
}
