#include "EditorFixture.h"
#include "engine/PresetManager.h"

#include <limits>
#include <thread>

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

    /** Each row of a table starts from the process as at load, with one new
        Mic Channel and no window. */
    VarnockAudioProcessor& startRowWithMic()
    {
        editors.clear();
        processors.clear();
        resetProcessWideState();

        auto& processor = addProcessor();
        makeMicChannel (processor);
        return processor;
    }

    static void setSwitches (VarnockAudioProcessor& processor, Switchboard s)
    {
        setParameter (processor, "Mic Muted Toggle", s.toggle);
        setParameter (processor, "Mic Muted Latch", s.latch);
        setParameter (processor, "Mic Muted Auto", s.autoOn);
        setParameter (processor, "Mic Muted Auto Rev", s.revAutoOn);
    }

    /** Restores the instance's own state with "Mic Muted Latch" on beside
        "Mic Muted Toggle", as a stored state may hold them, and lets every
        hand-over of the restore run. */
    static void restoreWithToggleAndLatchOn (VarnockAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        auto tree = juce::ValueTree::readFromData (block.getData(), block.getSize());
        tree.getChildWithProperty ("id", "Mic Muted Latch").setProperty ("value", 1.0f, nullptr);
        juce::MemoryOutputStream both;
        tree.writeToStream (both);

        processor.setStateInformation (both.getData(), (int) both.getDataSize());
        TestHelpers::pumpMessages (30);
        processor.deliverHandoffs();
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
    // The host writes Toggle, Latch, Auto and RevAuto in that order. The last
    // step turns Toggle on while Latch is on: Toggle is chosen, Latch goes off.
    struct Step { Switchboard written, expected; };
    const Step sequence[] = { { { 1, 0, 0, 1 }, { 1, 0, 0, 1 } },
                              { { 1, 0, 1, 1 }, { 1, 0, 1, 1 } },
                              { { 0, 1, 0, 1 }, { 0, 1, 0, 1 } },
                              { { 0, 1, 0, 0 }, { 0, 1, 0, 0 } },
                              { { 1, 1, 1, 0 }, { 1, 0, 1, 0 } } };

    auto& withWindow = addProcessor();
    makeMicChannel (withWindow);
    auto& withoutWindow = addProcessor();
    makeOutputChannel (withoutWindow);

    auto& editor = openEditor (withWindow);

    for (const auto& [written, expected] : sequence)
    {
        setSwitches (withWindow, written);
        setSwitches (withoutWindow, written);
        TestHelpers::pumpUntil ([&] { return ! withWindow.hasPendingHandoffs() && ! withoutWindow.hasPendingHandoffs(); });
        TestHelpers::pumpMessages (30);

        for (const auto& s : { readSwitches (withWindow), readSwitches (withoutWindow) })
        {
            EXPECT_EQ (s.toggle, expected.toggle);
            EXPECT_EQ (s.latch, expected.latch);
            EXPECT_EQ (s.autoOn, expected.autoOn);
            EXPECT_EQ (s.revAutoOn, expected.revAutoOn);
        }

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

TEST_F (BehaviourSwitchTest, AHostTurningLatchOrToggleOnChoosesItWithOrWithoutAWindow)
{
    // Toggle and Latch are one choice, whoever makes it: a host's single write
    // of one of them on turns the other off. A stored state keeps what it holds.
    enum class Writer { messageThread, renderThread };

    const auto hostWrite = [] (VarnockAudioProcessor& processor, const char* id, Writer writer)
    {
        auto* parameter = processor.apvts.getParameter (id);

        if (writer == Writer::messageThread)
        {
            parameter->setValueNotifyingHost (1.0f);
            return;
        }

        // As the VST3 and LV2 wrappers apply a host's change.
        std::thread ([parameter]
        {
            parameter->setValue (1.0f);
            parameter->sendValueChangedMessageToListeners (1.0f);
        }).join();
    };

    const auto notesLatch = [] (VarnockAudioProcessor& processor)
    {
        processor.triggerSource = (int) TriggerSource::midiController;
        processor.onTriggerNoteOn (60, "dev", "Device");
        processor.onTriggerNoteOff (60, "dev", "Device");
        const auto latched = processor.talkSectionParameter->get();
        setTalk (processor, false);
        return latched;
    };

    for (const auto withWindow : { false, true })
        for (const auto writer : { Writer::messageThread, Writer::renderThread })
        {
            SCOPED_TRACE (juce::String (withWindow ? "window, " : "no window, ")
                          + (writer == Writer::messageThread ? "message thread" : "render thread"));
            auto& processor = startRowWithMic();
            auto* editor = withWindow ? &openEditor (processor) : nullptr;

            hostWrite (processor, "Mic Muted Latch", writer);
            EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return getParameter (processor, "Mic Muted Toggle") < 0.5f; }))
                << "Latch on turns Toggle off";
            EXPECT_EQ (getParameter (processor, "Mic Muted Latch"), 1.0f);
            EXPECT_EQ (processor.getMuteParameterChoice (&processor), MuteChoice::latch);
            EXPECT_TRUE (notesLatch (processor));

            if (editor != nullptr)
            {
                EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return editor->pttButtonSection->pushToTalkButton->isLatching(); }));
                EXPECT_TRUE (switchOf (*editor, Which::latch).getToggleState());
                EXPECT_FALSE (switchOf (*editor, Which::toggle).getToggleState());
            }

            hostWrite (processor, "Mic Muted Toggle", writer);
            EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return getParameter (processor, "Mic Muted Latch") < 0.5f; }))
                << "Toggle on turns Latch off";
            EXPECT_EQ (getParameter (processor, "Mic Muted Toggle"), 1.0f);
            EXPECT_EQ (processor.getMuteParameterChoice (&processor), MuteChoice::toggle);
            EXPECT_FALSE (notesLatch (processor));

            if (editor != nullptr)
            {
                EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return ! editor->pttButtonSection->pushToTalkButton->isLatching(); }));
                EXPECT_TRUE (switchOf (*editor, Which::toggle).getToggleState());
                EXPECT_FALSE (switchOf (*editor, Which::latch).getToggleState());
            }

            // A stored state that holds both keeps both: the behaviour order decides.
            restoreWithToggleAndLatchOn (processor);
            EXPECT_EQ (getParameter (processor, "Mic Muted Toggle"), 1.0f);
            EXPECT_EQ (getParameter (processor, "Mic Muted Latch"), 1.0f);
            EXPECT_EQ (processor.getMuteParameterChoice (&processor), MuteChoice::toggle);

            ASSERT_TRUE (processor.micPresetManager->savePreset ("Both"));
            setParameter (processor, "Mic Muted Latch", 0.0f);
            hostWrite (processor, "Mic Muted Latch", writer);
            ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return getParameter (processor, "Mic Muted Toggle") < 0.5f; }));
            ASSERT_TRUE (processor.micPresetManager->loadPreset ("Both"));
            TestHelpers::pumpMessages (30);
            processor.deliverHandoffs();
            EXPECT_EQ (getParameter (processor, "Mic Muted Toggle"), 1.0f);
            EXPECT_EQ (getParameter (processor, "Mic Muted Latch"), 1.0f);
        }
}

TEST_F (BehaviourSwitchTest, AWriteThatTurnsNoSwitchOnChoosesNothing)
{
    // The framework tells a parameter's listeners of the first write it gets
    // even when the value stays, so a refused number, or an on written to a
    // switch already on, once chose that switch and turned the other off.
    struct Row { const char* name; const char* written; float value; bool handOverFirst; };
    const Row rows[] = {
        { "a NaN to Toggle while both are on",              "Mic Muted Toggle", std::numeric_limits<float>::quiet_NaN(), false },
        { "a NaN to Latch while both are on",               "Mic Muted Latch",  std::numeric_limits<float>::quiet_NaN(), false },
        { "an infinity to Toggle while both are on",        "Mic Muted Toggle", std::numeric_limits<float>::infinity(),  false },
        { "on to Toggle, already on, while both are on",    "Mic Muted Toggle", 1.0f,                                   false },
        { "a NaN to Toggle before Latch's choice is made",  "Mic Muted Toggle", std::numeric_limits<float>::quiet_NaN(), true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto& processor = startRowWithMic();
        auto* latch = processor.apvts.getParameter ("Mic Muted Latch");

        if (row.handOverFirst)
        {
            // Latch chosen on the render thread: Toggle goes off on the message thread.
            std::thread ([latch] { latch->setValue (1.0f); latch->sendValueChangedMessageToListeners (1.0f); }).join();
        }
        else
        {
            // A stored state may hold both switches on.
            restoreWithToggleAndLatchOn (processor);
            ASSERT_EQ (getParameter (processor, "Mic Muted Toggle"), 1.0f);
            ASSERT_EQ (getParameter (processor, "Mic Muted Latch"), 1.0f);
        }

        // As the VST3 and LV2 wrappers apply a host's change, on its render thread.
        auto* written = processor.apvts.getParameter (row.written);
        const auto value = row.value;
        std::thread ([written, value] { written->setValue (value); written->sendValueChangedMessageToListeners (value); }).join();

        TestHelpers::pumpMessages (30);
        processor.deliverHandoffs();

        EXPECT_EQ (getParameter (processor, "Mic Muted Latch"), 1.0f);
        EXPECT_EQ (getParameter (processor, "Mic Muted Toggle"), row.handOverFirst ? 0.0f : 1.0f);
    }
}

//==============================================================================
/*  A host whose automation holds both lanes on writes them again whenever the
    parameter differs from the lane, as the VST3 and LV2 wrappers apply a
    host's change: on the render thread, before the block. Each plug-in write
    that turned one off was answered by the host turning it on again, which
    chose it and turned the other off: one gesture a block, for ever. */
class BehaviourSwitchAutomationTest : public BehaviourSwitchTest
{
protected:
    enum class Lanes { toggleFirst, latchFirst };

    /** Counts the gestures that the plug-in itself begins on the two switches;
        the host's own writes begin none. */
    struct PluginWrites : juce::AudioProcessorParameter::Listener
    {
        explicit PluginWrites (VarnockAudioProcessor& p) : processor (p)
        {
            for (auto* id : { "Mic Muted Toggle", "Mic Muted Latch" })
                processor.apvts.getParameter (id)->addListener (this);
        }

        ~PluginWrites() override
        {
            for (auto* id : { "Mic Muted Toggle", "Mic Muted Latch" })
                processor.apvts.getParameter (id)->removeListener (this);
        }

        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { if (starting) ++count; }

        VarnockAudioProcessor& processor;
        std::atomic<int> count { 0 };
    };

    /** One block of the host playing the lanes at the given values, then the
        plug-in's message thread unless it is busy elsewhere. */
    static void playBlock (VarnockAudioProcessor& processor, Lanes lanes, float toggleLane, float latchLane,
                           bool messageThreadRuns = true)
    {
        auto* toggle = processor.apvts.getParameter ("Mic Muted Toggle");
        auto* latch = processor.apvts.getParameter ("Mic Muted Latch");

        std::thread ([&]
        {
            const auto play = [] (juce::AudioProcessorParameter* parameter, float lane)
            {
                if (parameter->getValue() != lane)
                {
                    parameter->setValue (lane);
                    parameter->sendValueChangedMessageToListeners (lane);
                }
            };

            if (lanes == Lanes::toggleFirst)
            {
                play (toggle, toggleLane);
                play (latch, latchLane);
            }
            else
            {
                play (latch, latchLane);
                play (toggle, toggleLane);
            }

            processConstant (processor, 480, 0.0f);
        }).join();

        if (messageThreadRuns)
            processor.deliverHandoffs();
    }
};

TEST_F (BehaviourSwitchAutomationTest, BothLanesHeldOnSettleAfterAtMostTwoPluginWrites)
{
    struct Row { const char* name; Switchboard start; Lanes lanes; };
    const Row rows[] = {
        { "Toggle chosen, Toggle lane first", { 1, 0, 0, 0 }, Lanes::toggleFirst },
        { "Toggle chosen, Latch lane first",  { 1, 0, 0, 0 }, Lanes::latchFirst },
        { "Latch chosen, Toggle lane first",  { 0, 1, 0, 0 }, Lanes::toggleFirst },
        { "Latch chosen, Latch lane first",   { 0, 1, 0, 0 }, Lanes::latchFirst },
        { "both off, Toggle lane first",      { 0, 0, 0, 0 }, Lanes::toggleFirst },
        { "both off, Latch lane first",       { 0, 0, 0, 0 }, Lanes::latchFirst },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto& processor = startRowWithMic();
        setSwitches (processor, row.start);
        processor.deliverHandoffs();
        auto& editor = openEditor (processor);

        PluginWrites writes (processor);

        for (int block = 0; block < 200; ++block)
            playBlock (processor, row.lanes, 1.0f, 1.0f);

        EXPECT_LE (writes.count.load(), 2) << "the plug-in went on turning a switch off";
        EXPECT_EQ (getParameter (processor, "Mic Muted Toggle"), 1.0f);
        EXPECT_EQ (getParameter (processor, "Mic Muted Latch"), 1.0f);

        // Settled as after a restore that holds both: the behaviour order decides.
        EXPECT_EQ (processor.getMuteParameterChoice (&processor), MuteChoice::toggle);
        EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return switchOf (editor, Which::toggle).getToggleState(); }));
        EXPECT_FALSE (switchOf (editor, Which::latch).getToggleState());
        EXPECT_FALSE (editor.pttButtonSection->pushToTalkButton->isLatching());

        // The automation stops: a click chooses as before.
        auto& peer = putOnDesktop (editor);
        click (peer, boundsInWindow (editor, switchOf (editor, Which::latch)).getCentre());
        EXPECT_EQ (getParameter (processor, "Mic Muted Toggle"), 0.0f);
        EXPECT_EQ (getParameter (processor, "Mic Muted Latch"), 1.0f);
        EXPECT_EQ (processor.getMuteParameterChoice (&processor), MuteChoice::latch);

        click (peer, boundsInWindow (editor, switchOf (editor, Which::toggle)).getCentre());
        EXPECT_EQ (getParameter (processor, "Mic Muted Toggle"), 1.0f);
        EXPECT_EQ (getParameter (processor, "Mic Muted Latch"), 0.0f);
        EXPECT_EQ (processor.getMuteParameterChoice (&processor), MuteChoice::toggle);
    }
}

TEST_F (BehaviourSwitchAutomationTest, ABusyMessageThreadStillSettlesAfterAtMostTwoPluginWrites)
{
    // The plug-in answers a choice from the message thread, which a busy
    // machine may leave waiting while the host renders on: its answer still
    // belongs to the run of the choice it answers.
    for (const auto blocksBeforeAnswer : { 9, 20, 100 })
    {
        SCOPED_TRACE (juce::String (blocksBeforeAnswer) + " blocks before the message thread runs");
        auto& processor = startRowWithMic();
        setSwitches (processor, { 1, 0, 0, 0 });
        processor.deliverHandoffs();
        PluginWrites writes (processor);

        for (int answer = 0; answer < 10; ++answer)
        {
            for (int block = 0; block < blocksBeforeAnswer; ++block)
                playBlock (processor, Lanes::toggleFirst, 1.0f, 1.0f, false);

            processor.deliverHandoffs();
        }

        playBlock (processor, Lanes::toggleFirst, 1.0f, 1.0f);
        EXPECT_LE (writes.count.load(), 2) << "the plug-in went on turning a switch off";
        EXPECT_EQ (getParameter (processor, "Mic Muted Toggle"), 1.0f);
        EXPECT_EQ (getParameter (processor, "Mic Muted Latch"), 1.0f);
    }
}

TEST_F (BehaviourSwitchAutomationTest, AHostTakingItsTimeStillChoosesWithEveryWrite)
{
    // Only a host that turns back on, at once, what the plug-in has just
    // turned off, twice in a row, holds both. The same three writes with
    // audio between them (a person in the host's own controls) choose each
    // time, as a click does.
    struct Row { const char* name; int blocksBetween; bool bothHeld; };
    const Row rows[] = {
        { "at once",            0,  true  },
        { "a block apart",      1,  true  },
        { "0.2 s of audio apart", 20, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto& processor = startRowWithMic();
        PluginWrites writes (processor);

        const auto writeAndWait = [&] (float toggleLane, float latchLane)
        {
            playBlock (processor, Lanes::toggleFirst, toggleLane, latchLane);

            for (int block = 0; block < row.blocksBetween; ++block)
                processConstant (processor, 480, 0.0f);
        };

        writeAndWait (1.0f, 1.0f);   // Latch on: chosen, Toggle goes off
        EXPECT_EQ (getParameter (processor, "Mic Muted Toggle"), 0.0f);

        writeAndWait (1.0f, 1.0f);   // Toggle on again: chosen, Latch goes off
        EXPECT_EQ (getParameter (processor, "Mic Muted Latch"), 0.0f);
        EXPECT_EQ (processor.getMuteParameterChoice (&processor), MuteChoice::toggle);

        writeAndWait (1.0f, 1.0f);   // Latch on again
        EXPECT_EQ (getParameter (processor, "Mic Muted Latch"), 1.0f);
        EXPECT_EQ (getParameter (processor, "Mic Muted Toggle"), row.bothHeld ? 1.0f : 0.0f);
        EXPECT_EQ (processor.getMuteParameterChoice (&processor), row.bothHeld ? MuteChoice::toggle : MuteChoice::latch);
        EXPECT_EQ (writes.count.load(), row.bothHeld ? 2 : 3);

        // Whatever came before, a host turning one off and on again later is a new choice.
        playBlock (processor, Lanes::toggleFirst, 0.0f, 1.0f);
        processConstant (processor, 480 * 20, 0.0f);
        playBlock (processor, Lanes::toggleFirst, 1.0f, 1.0f);
        EXPECT_EQ (getParameter (processor, "Mic Muted Toggle"), 1.0f);
        EXPECT_EQ (getParameter (processor, "Mic Muted Latch"), 0.0f);
        EXPECT_EQ (processor.getMuteParameterChoice (&processor), MuteChoice::toggle);
    }
}
