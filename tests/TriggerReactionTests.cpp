/*
 * Drives a Mic Channel processor and an Output Channel processor, both made by the engine fixture,
 * with MIDI trigger notes and parameter changes. It checks the talk state, the host gestures seen
 * by a listener, the shared status item and the preferences file. SetUp puts the Mic on the MIDI
 * controller source and attaches a gesture counter to its talk parameter. TearDown detaches the
 * counter before the processors are released. useBehaviour turns exactly one behaviour switch on,
 * so each case runs in a single mode.
 */
#include "EngineFixture.h"
#include "GestureCounter.h"
#include "editor/PluginEditor.h"

namespace
{
}

class TriggerReactionTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        mic = makeProcessor();
        output = makeProcessor();
        makeMicChannel (*mic);
        makeOutputChannel (*output);
        // Notes act only with this source; NotesDoNothingUnlessTheSourceIsMidi switches it away.
        mic->triggerSource = (int) TriggerSource::midiController;
        mic->talkSectionParameter->addListener (&gestures);
    }

    void TearDown() override
    {
        // Detached before mic.reset(), which destroys the parameter the counter listens to.
        mic->talkSectionParameter->removeListener (&gestures);
        mic.reset();
        output.reset();
        EngineTest::TearDown();
    }

    // Compares by string content, setting the named switch to 1 and the other three to 0, so an
    // unknown id turns all four off.
    void useBehaviour (const char* switchId)
    {
        for (auto* id : { "Mic Muted Toggle", "Mic Muted Latch", "Mic Muted Auto", "Mic Muted Auto Rev" })
            setParameter (*mic, id, juce::String (id) == switchId ? 1.0f : 0.0f);
    }

    // On and off use the same note and device arguments, so each note-off matches the preceding
    // note-on.
    void noteOn()  { mic->onTriggerNoteOn (60, "dev", "Device"); }
    void noteOff() { mic->onTriggerNoteOff (60, "dev", "Device"); }
    bool talk() const { return mic->talkSectionParameter->get(); }

    std::unique_ptr<VarnockAudioProcessor> mic, output;
    TestHelpers::GestureCounter gestures;
};

TEST_F (TriggerReactionTest, NotesPressAndReleaseTalkByBehaviour)
{
    struct Step { bool on; bool talkAfter; };

    // In Toggle and Latch a note only sets the value; in Auto and RevAuto its
    // press and release are one gesture.
    struct Case { const char* behaviour; std::vector<Step> steps; int gestures; };

    // Latch traced: the press turns talk on, the release leaves it on, the second press turns it
    // off and its release leaves it off. In Toggle the extra release, with talk already off,
    // changes nothing.
    const Case cases[] = {
        { "Mic Muted Toggle",   { { true, true }, { false, false }, { false, false } }, 0 },
        { "Mic Muted Latch",    { { true, true }, { false, true }, { true, false }, { false, false } }, 0 },
        { "Mic Muted Auto",     { { true, true }, { false, false } }, 1 },
        { "Mic Muted Auto Rev", { { true, true }, { false, false } }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.behaviour);
        useBehaviour (c.behaviour);
        // Talk is reset before each case, and the begin count is sampled so that only this case's
        // gestures are counted.
        setTalk (*mic, false);
        const auto gesturesBefore = gestures.begins;

        for (const auto& step : c.steps)
        {
            step.on ? noteOn() : noteOff();
            EXPECT_EQ (talk(), step.talkAfter);
            // The Output must match after each note, without any handoff delivery.
            EXPECT_EQ (output->talkActive.load(), step.talkAfter) << "the Outputs follow at once";
        }

        // A count of zero means every begun gesture was also ended.
        EXPECT_EQ (gestures.open(), 0);
        EXPECT_EQ (gestures.begins - gesturesBefore, c.gestures);
    }
}

TEST_F (TriggerReactionTest, NotesDoNothingUnlessTheSourceIsMidi)
{
    for (const auto source : { TriggerSource::mouse, TriggerSource::keyboard })
    {
        mic->triggerSource = (int) source;
        noteOn();
        EXPECT_FALSE (talk());
    }
}

TEST_F (TriggerReactionTest, AutoNotesKeepGesturesBalanced)
{
    useBehaviour ("Mic Muted Auto");

    // Any-note trigger: two overlapping notes hold one gesture.
    noteOn();
    noteOn();
    // Two overlapping note-ons open only one gesture, and none stays open after both note-offs.
    EXPECT_EQ (gestures.open(), 1);
    noteOff();
    noteOff();
    EXPECT_EQ (gestures.open(), 0);

    // The source leaves MIDI between note-on and note-off.
    noteOn();
    mic->triggerSource = (int) TriggerSource::mouse;
    // The note-off must still close the gesture after the source has left MIDI, leaving two begins
    // in all, one for each press sequence.
    noteOff();
    EXPECT_EQ (gestures.open(), 0);
    EXPECT_EQ (gestures.begins, 2);
}

TEST_F (TriggerReactionTest, TalkOnAnOutputTouchesNoOtherInstance)
{
    // A second Output: a talk change on the first must not reach it, nor the Mic.
    const auto otherOutput = makeProcessor();
    makeOutputChannel (*otherOutput);
    // Handoffs are delivered before stateCalls is sampled, so the later comparison counts only
    // calls caused by the Output's talk change.
    mic->deliverHandoffs();
    const auto iconCallsBefore = statusItems->stateCalls;

    setTalk (*output, true);
    output->deliverHandoffs();
    mic->deliverHandoffs();

    EXPECT_FALSE (otherOutput->talkActive.load());
    EXPECT_FALSE (mic->talkActive.load());
    EXPECT_FALSE (mic->talkSectionParameter->get());
    EXPECT_EQ (statusItems->stateCalls, iconCallsBefore);

    // While the Mic's own talk does reach it.
    setTalk (*mic, true);
    // The Mic's talk reaches the second Output without any handoff delivery.
    EXPECT_TRUE (otherOutput->talkActive.load());
}

TEST_F (TriggerReactionTest, TalkLightsTheStatusIconOnTheMessageThread)
{
    mic->deliverHandoffs();
    // Exactly one status item exists once the Mic's handoffs have run.
    ASSERT_EQ (statusItems->liveItems(), 1);

    setTalk (*mic, true);
    EXPECT_FALSE (statusItems->iconOn) << "the icon task runs later";
    // Polls for up to pumpUntil's default 2000 ms while the icon task runs on the message thread.
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return statusItems->iconOn; }));

    setTalk (*mic, false);
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return ! statusItems->iconOn; }));
}

TEST_F (TriggerReactionTest, ToolTipSyncWritesOnlyWhenTheValueDiffers)
{
    auto* toolTips = mic->apvts.getParameter ("Tool Tips Enabled");
    TestHelpers::GestureCounter toolTipGestures;
    toolTips->addListener (&toolTipGestures);

    // With the value already false, no write and therefore no gesture is expected. Syncing true
    // then writes once: one gesture begin, and a value of 1.
    mic->syncToolTipsStateWithoutNotification (false);
    EXPECT_EQ (toolTipGestures.begins, 0);

    mic->syncToolTipsStateWithoutNotification (true);
    EXPECT_EQ (toolTipGestures.begins, 1);
    EXPECT_EQ (toolTips->getValue(), 1.0f);

    toolTips->removeListener (&toolTipGestures);
}

TEST_F (TriggerReactionTest, PreferenceParametersFollowOnlyWhileAnEditorIsOpen)
{
    const auto file = PreferencesManager::getPreferencesFile();

    // A restore or the constructor (no editor) changes only the parameter.
    setParameter (*mic, "Tool Tips Enabled", 1.0f);
    // Without an editor, the shared flag stays false and no preferences file is written.
    EXPECT_FALSE (VarnockAudioProcessor::sharedToolTipsEnabled.load());
    EXPECT_FALSE (file.existsAsFile());

    const std::unique_ptr<juce::AudioProcessorEditor> editor (mic->createEditorIfNeeded());
    auto* varnockEditor = dynamic_cast<VarnockProcessorEditor*> (editor.get());
    ASSERT_NE (varnockEditor, nullptr);

    // Setting 0 and then 1 makes sure the value really changes while the editor is open.
    setParameter (*mic, "Tool Tips Enabled", 0.0f);
    setParameter (*mic, "Tool Tips Enabled", 1.0f);
    EXPECT_TRUE (VarnockAudioProcessor::sharedToolTipsEnabled.load());
    EXPECT_TRUE (varnockEditor->areToolTipsEnabled());
    EXPECT_TRUE (file.loadFileAsString().contains ("toolTipsEnabled=\"1\""));

    mic->deliverHandoffs();
    ASSERT_EQ (statusItems->liveItems(), 1);
    // Hiding the icon removes the live status item and stores the choice in the file; showing it
    // again creates a visible item.
    setParameter (*mic, "Menu Bar Icon Visible", 0.0f);
    EXPECT_EQ (statusItems->liveItems(), 0);
    EXPECT_TRUE (file.loadFileAsString().contains ("menuBarIconVisible=\"0\""));

    setParameter (*mic, "Menu Bar Icon Visible", 1.0f);
    EXPECT_EQ (statusItems->liveItems(), 1);
    EXPECT_TRUE (statusItems->visible);
}

TEST_F (TriggerReactionTest, ANewInstanceTakesTheStoredPreferences)
{
    auto& preferences = PreferencesManager::getInstance();
    preferences.toolTipsEnabled = true;
    preferences.menuBarIconVisible = false;
    ASSERT_TRUE (preferences.savePreferences());
    // The values are saved before the reset, and the new instance must take them up both in its
    // parameters and in the shared flags: tool tips on, icon hidden.
    preferences.resetForTesting();

    const auto fresh = makeProcessor();
    EXPECT_EQ (getParameter (*fresh, "Tool Tips Enabled"), 1.0f);
    EXPECT_EQ (getParameter (*fresh, "Menu Bar Icon Visible"), 0.0f);
    EXPECT_TRUE (VarnockAudioProcessor::sharedToolTipsEnabled.load());
    EXPECT_FALSE (VarnockAudioProcessor::sharedMenuBarIconVisible.load());
}
