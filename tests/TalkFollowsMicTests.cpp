#include "EngineFixture.h"
#include "GestureCounter.h"

#include <thread>

/** The Outputs' flags must always equal what the Mic Channel does, whatever the
    order in which instances are created, restored, bypassed or replaced. */
class TalkFollowsMicTest : public EngineTest
{
protected:
    /** Each case of a table starts from the process as at load, with a
        recording status item and a new Mic Channel. */
    std::unique_ptr<VarnockAudioProcessor> startCaseWithMic()
    {
        resetProcessWideState();
        statusItems = RecordingStatusItem::install();

        auto mic = makeProcessor();
        makeMicChannel (*mic);
        return mic;
    }

    static juce::MemoryBlock stateOf (std::initializer_list<std::pair<const char*, float>> values)
    {
        const auto source = std::make_unique<VarnockAudioProcessor>();

        for (const auto& [id, value] : values)
            setParameter (*source, id, value);

        juce::MemoryBlock block;
        source->getStateInformation (block);
        return block;
    }

    static void restore (VarnockAudioProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    static void useBehaviour (VarnockAudioProcessor& processor, const char* switchId)
    {
        for (auto* id : { "Mic Muted Toggle", "Mic Muted Latch", "Mic Muted Auto", "Mic Muted Auto Rev" })
            setParameter (processor, id, juce::String (id) == switchId ? 1.0f : 0.0f);
    }

    /** The gain an instance settles on for a constant input of 1. */
    static float settledGain (VarnockAudioProcessor& processor)
    {
        processConstant (processor, 4800);
        return processConstant (processor, 480).getSample (0, 479);
    }

    static void deliverAll (std::initializer_list<VarnockAudioProcessor*> processors)
    {
        for (auto* p : processors)
            p->deliverHandoffs();
    }
};

TEST_F (TalkFollowsMicTest, OutputsFollowALatchedTalkWhateverTheOrderOfRestoreAndChoice)
{
    const auto micState = stateOf ({ { "Plugin Function", 1.0f }, { "Mic Muted Toggle", 0.0f },
                                     { "Mic Muted Latch", 1.0f }, { "Talk Section", 1.0f } });
    const auto outputState = stateOf ({ { "Plugin Function", 2.0f }, { "Dim Level", -20.0f } });

    struct Case { const char* name; bool outputsFirst; bool micByParameter; };
    const Case cases[] = {
        { "Outputs restored first, then the Mic",        true,  false },
        { "Mic restored first, then the Outputs",        false, false },
        { "Outputs first, Mic chosen by the parameter", true,  true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        resetProcessWideState();

        const auto mic = makeProcessor();
        const auto outputA = makeProcessor();
        const auto outputB = makeProcessor();

        const auto restoreMic = [&]
        {
            if (c.micByParameter)
            {
                // Talk is latched on before the instance becomes the Mic Channel.
                useBehaviour (*mic, "Mic Muted Latch");
                setTalk (*mic, true);
                setParameter (*mic, "Plugin Function", 1.0f);
            }
            else
            {
                restore (*mic, micState);
            }
        };

        if (! c.outputsFirst)
            restoreMic();

        restore (*outputA, outputState);
        restore (*outputB, outputState);

        if (c.outputsFirst)
            restoreMic();

        ASSERT_TRUE (gTalkbackManager.isInMicList (mic.get()));
        EXPECT_TRUE (outputA->talkActive.load());
        EXPECT_TRUE (outputB->talkActive.load());

        EXPECT_NEAR (settledGain (*mic), 1.0f, 1.0e-6f);
        EXPECT_NEAR (settledGain (*outputA), 0.1f, 1.0e-4f) << "the Output dims to its level";
    }
}

TEST_F (TalkFollowsMicTest, ANewMicInAutoDimsOutputsThatAnEarlierPassingMicLeftBehind)
{
    struct Case { const char* name; bool destroyFirstMic; };

    for (const auto& c : { Case { "the first Mic is removed", true }, Case { "the first Mic becomes an Output", false } })
    {
        SCOPED_TRACE (c.name);
        resetProcessWideState();

        auto first = makeProcessor();
        const auto output = makeProcessor();
        makeOutputChannel (*output);

        // The first Mic in Auto, transport stopped: it passes, and hands that on.
        makeMicChannel (*first);
        useBehaviour (*first, "Mic Muted Auto");
        processConstant (*first, 480);
        processConstant (*first, 480);
        deliverAll ({ first.get(), output.get() });
        ASSERT_TRUE (output->remoteAudioState.load());

        if (c.destroyFirstMic)
            first.reset();
        else
            first->registerChosenFunction (Params::outputChannel);

        EXPECT_FALSE (output->remoteAudioState.load());

        // A second Mic in Auto that passes as well.
        const auto second = makeProcessor();
        useBehaviour (*second, "Mic Muted Auto");
        second->registerChosenFunction (Params::micChannel);
        processConstant (*second, 480);
        processConstant (*second, 480);
        deliverAll ({ second.get(), output.get() });

        EXPECT_TRUE (output->remoteAudioState.load()) << "the Output never learnt that the new Mic passes";
        EXPECT_NEAR (settledGain (*output), 0.1f, 1.0e-4f);
    }
}

TEST_F (TalkFollowsMicTest, ABypassedMicStillFollowsTheTransportForOutputsAndIcon)
{
    const auto mic = makeProcessor();
    const auto output = makeProcessor();
    makeMicChannel (*mic);
    makeOutputChannel (*output);
    useBehaviour (*mic, "Mic Muted Auto");

    FakePlayHead playHead;
    mic->setPlayHead (&playHead);

    // Stopped: the Mic passes and the Output dims.
    processConstant (*mic, 960);
    deliverAll ({ mic.get(), output.get() });
    ASSERT_TRUE (output->remoteAudioState.load());
    ASSERT_TRUE (statusItems->iconOn);

    // The host bypasses the Mic, then playback starts.
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    const auto bypassedBlock = [&]
    {
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, buffer.getNumSamples());

        mic->processBlockBypassed (buffer, midi);
    };

    const auto levelBefore = mic->outputLevelLeft.load();
    playHead.playing = true;

    for (int i = 0; i < 3; ++i)
    {
        bypassedBlock();
        deliverAll ({ mic.get(), output.get() });
    }

    EXPECT_FLOAT_EQ (buffer.getSample (0, 0), 0.5f) << "the bypass passes the audio untouched";
    EXPECT_FLOAT_EQ (mic->outputLevelLeft.load(), levelBefore) << "the levels stay frozen";
    EXPECT_FALSE (output->remoteAudioState.load()) << "the Outputs stayed dimmed";
    EXPECT_FALSE (statusItems->iconOn);

    playHead.playing = false;

    for (int i = 0; i < 3; ++i)
    {
        bypassedBlock();
        deliverAll ({ mic.get(), output.get() });
    }

    EXPECT_TRUE (output->remoteAudioState.load());
    EXPECT_TRUE (statusItems->iconOn);

    mic->setPlayHead (nullptr);
}

TEST_F (TalkFollowsMicTest, TheStatusIconFollowsThePassingStateWithNoEditor)
{
    for (const auto* behaviour : { "Mic Muted Auto", "Mic Muted Auto Rev" })
    {
        SCOPED_TRACE (behaviour);
        const auto mic = startCaseWithMic();
        useBehaviour (*mic, behaviour);

        FakePlayHead playHead;
        mic->setPlayHead (&playHead);

        for (const auto playing : { false, true, false })
        {
            playHead.playing = playing;

            for (int i = 0; i < 3; ++i)
            {
                processConstant (*mic, 480);
                mic->deliverHandoffs();
            }

            const auto passes = juce::String (behaviour) == "Mic Muted Auto" ? ! playing : playing;
            EXPECT_EQ (statusItems->iconOn, passes) << (playing ? "playing" : "stopped");
            EXPECT_NEAR (processConstant (*mic, 4800).getSample (0, 479), passes ? 1.0f : 0.0f, 1.0e-6f);
        }

        mic->setPlayHead (nullptr);
    }
}

TEST_F (TalkFollowsMicTest, AGestureOpenedByANoteIsClosedWhenTheInstanceIsReleasedOrDestroyed)
{

    for (const auto destroy : { false, true })
    {
        SCOPED_TRACE (destroy ? "destroyed" : "released");
        resetProcessWideState();

        auto mic = makeProcessor();
        makeMicChannel (*mic);
        useBehaviour (*mic, "Mic Muted Auto");
        mic->triggerSource = (int) TriggerSource::midiController;

        TestHelpers::GestureCounter gestures;
        mic->talkSectionParameter->addListener (&gestures);

        mic->onTriggerNoteOn (60, {}, {});
        ASSERT_EQ (gestures.begins, 1);
        ASSERT_EQ (gestures.ends, 0);

        if (destroy)
        {
            // The counter outlives the processor and its parameters.
            mic.reset();
            EXPECT_EQ (gestures.begins, gestures.ends) << "the gesture opened by the note stayed open";
        }
        else
        {
            mic->releaseResources();
            EXPECT_EQ (gestures.begins, gestures.ends);
            EXPECT_FALSE (mic->talkSectionParameter->get());

            // The note-off that follows closes nothing a second time.
            mic->onTriggerNoteOff (60, {}, {});
            EXPECT_EQ (gestures.begins, gestures.ends);
            mic->talkSectionParameter->removeListener (&gestures);
        }
    }
}

TEST_F (TalkFollowsMicTest, RestoringTheSameBlockTwiceEndsWithItsValuesEachTime)
{
    // Latch with talk on and Auto on: following the switches would end the
    // latched talk, but a restore sets exactly what the block holds.
    const auto block = stateOf ({ { "Plugin Function", 1.0f }, { "Mic Muted Toggle", 0.0f },
                                  { "Mic Muted Latch", 1.0f }, { "Mic Muted Auto", 1.0f },
                                  { "Talk Section", 1.0f } });

    const auto mic = makeProcessor();
    const auto output = makeProcessor();
    makeOutputChannel (*output);

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        restore (*mic, block);
        TestHelpers::pumpMessages (30);
        mic->deliverHandoffs();

        EXPECT_TRUE (mic->talkSectionParameter->get());
        EXPECT_EQ (getParameter (*mic, "Mic Muted Auto"), 1.0f);
        EXPECT_EQ (getParameter (*mic, "Mic Muted Latch"), 1.0f);
        EXPECT_TRUE (output->talkActive.load());
    }

    // A talk-off that was waiting from before the restore does not land after it.
    setParameter (*mic, "Mic Muted Auto", 0.0f);
    setParameter (*mic, "Mic Muted Auto", 1.0f);
    restore (*mic, block);
    TestHelpers::pumpMessages (30);
    mic->deliverHandoffs();
    EXPECT_TRUE (mic->talkSectionParameter->get());
}

TEST_F (TalkFollowsMicTest, TheLampFollowsEveryChangeOfBehaviourWithNoEditor)
{
    // Transport stopped, talk off: Auto passes, Toggle mutes.
    enum class Path { automation, preset, restore };
    struct Case { const char* name; const char* from; const char* to; Path path; };
    const Case cases[] = {
        { "Auto to Toggle by automation", "Mic Muted Auto",   "Mic Muted Toggle", Path::automation },
        { "Toggle to Auto by automation", "Mic Muted Toggle", "Mic Muted Auto",   Path::automation },
        { "Auto to Toggle by a preset",   "Mic Muted Auto",   "Mic Muted Toggle", Path::preset },
        { "Toggle to Auto by a preset",   "Mic Muted Toggle", "Mic Muted Auto",   Path::preset },
        { "Auto to Toggle by a restore",  "Mic Muted Auto",   "Mic Muted Toggle", Path::restore },
        { "Toggle to Auto by a restore",  "Mic Muted Toggle", "Mic Muted Auto",   Path::restore },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto mic = startCaseWithMic();
        useBehaviour (*mic, c.from);

        FakePlayHead playHead;
        mic->setPlayHead (&playHead);

        for (int i = 0; i < 3; ++i)
        {
            processConstant (*mic, 480);
            mic->deliverHandoffs();
        }

        const auto passesBefore = juce::String (c.from) == "Mic Muted Auto";
        ASSERT_EQ (statusItems->iconOn, passesBefore);

        switch (c.path)
        {
            case Path::automation:
                useBehaviour (*mic, c.to);
                break;

            case Path::preset:
            {
                const auto source = std::make_unique<VarnockAudioProcessor>();
                setParameter (*source, "Plugin Function", 1.0f);
                useBehaviour (*source, c.to);
                mic->applyPresetState (source->apvts.copyState());
                break;
            }

            case Path::restore:
                restore (*mic, stateOf ({ { "Plugin Function", 1.0f },
                                          { "Mic Muted Toggle", juce::String (c.to) == "Mic Muted Toggle" ? 1.0f : 0.0f },
                                          { "Mic Muted Auto", juce::String (c.to) == "Mic Muted Auto" ? 1.0f : 0.0f } }));
                break;
        }

        // No audio block in between: the host may have stopped processing.
        mic->deliverHandoffs();
        EXPECT_EQ (statusItems->iconOn, ! passesBefore) << "the lamp shows what the microphone no longer does";

        // And once blocks run again it stays true to the microphone.
        processConstant (*mic, 4800);
        mic->deliverHandoffs();
        const auto open = processConstant (*mic, 480).getSample (0, 479) > 0.5f;
        mic->deliverHandoffs();
        EXPECT_EQ (open, ! passesBefore);
        EXPECT_EQ (statusItems->iconOn, open);

        mic->setPlayHead (nullptr);
    }
}

TEST_F (TalkFollowsMicTest, TheLampGoesWithTheLastMicWhateverTakesItsFunction)
{
    struct Case { const char* name; float newFunction; bool fromHostThread; };
    const Case cases[] = {
        { "made an Output on the message thread", 2.0f, false },
        { "made none on the message thread",      0.0f, false },
        { "made an Output on a host thread",      2.0f, true },
        { "made none on a host thread",           0.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto mic = startCaseWithMic();
        setTalk (*mic, true);
        mic->deliverHandoffs();
        ASSERT_TRUE (statusItems->visible);
        ASSERT_TRUE (statusItems->iconOn);

        auto* function = mic->apvts.getParameter ("Plugin Function");
        const auto normalised = function->convertTo0to1 (c.newFunction);

        if (c.fromHostThread)
        {
            // As the plug-in wrappers apply a host's change on their own thread.
            TestHelpers::runOnOtherThread ([&]
            {
                function->setValue (normalised);
                function->sendValueChangedMessageToListeners (normalised);
            });
        }
        else
        {
            function->setValueNotifyingHost (normalised);
        }

        EXPECT_TRUE (TestHelpers::pumpUntil ([&] { mic->deliverHandoffs(); return statusItems->liveItems() == 0; }))
            << "no Mic Channel is left, yet the lamp stays";
        EXPECT_EQ (VarnockAudioProcessor::micChannelInstanceCount.load(), 0);
        EXPECT_FALSE (statusItems->visible);
        EXPECT_FALSE (MenuBarStatusIcon::getInstance().enabled.load());

        // A new Mic Channel brings it back, dark while it does not talk.
        const auto next = makeProcessor();
        makeMicChannel (*next);
        next->deliverHandoffs();
        mic->deliverHandoffs();
        EXPECT_TRUE (statusItems->visible);
        EXPECT_FALSE (statusItems->iconOn);
    }
}

//==============================================================================
/** An instance that becomes the Mic Channel may hold a transport long out of
    date: its last block ran before the transport moved (a host that stops
    processing while stopped, a paused engine, a transport moved before audio
    runs). Its first block as the Mic decides, for the microphone, the Outputs
    and the lamp. */
class MicJoinTransportTest : public TalkFollowsMicTest
{
protected:
    enum class History { wasMic, neverMic };

    struct Row
    {
        const char* behaviour;
        bool playingAfter;   // the transport when the Mic's first block runs
        History history;
        bool noteHeld;

        bool passes() const
        {
            const auto autoMode = juce::String (behaviour) == "Mic Muted Auto";
            return autoMode ? noteHeld == playingAfter : noteHeld != playingAfter;
        }

        juce::String name() const
        {
            return juce::String (behaviour) + (playingAfter ? ", playing" : ", stopped")
                 + (history == History::wasMic ? ", was the Mic before" : ", never the Mic")
                 + (noteHeld ? ", a note holds talk" : ", nobody talks");
        }
    };

    static std::vector<Row> allRows()
    {
        std::vector<Row> rows;

        for (const auto* behaviour : { "Mic Muted Auto", "Mic Muted Auto Rev" })
            for (const auto playingAfter : { false, true })
                for (const auto history : { History::wasMic, History::neverMic })
                    for (const auto noteHeld : { false, true })
                        rows.push_back ({ behaviour, playingAfter, history, noteHeld });

        return rows;
    }

    struct JoinCase
    {
        std::unique_ptr<VarnockAudioProcessor> output, joiner;
    };

    /** A case started afresh: an Output Channel and the instance that is to
        join as the Mic, both on the play head. */
    JoinCase startJoinCase (FakePlayHead& playHead)
    {
        resetProcessWideState();
        statusItems = RecordingStatusItem::install();

        JoinCase joinCase { makeProcessor(), makeProcessor() };
        joinCase.output->setPlayHead (&playHead);
        joinCase.joiner->setPlayHead (&playHead);
        makeOutputChannel (*joinCase.output);
        return joinCase;
    }

    /** The Mic's first block goes by the transport: its own gain at once, the
        Outputs and the lamp once the block's hand-over has run. */
    void expectTheFirstBlockDecides (VarnockAudioProcessor& mic, VarnockAudioProcessor& output, bool passes)
    {
        processConstant (mic, 480);
        EXPECT_EQ (mic.gain.getGainLinear(), passes ? 1.0f : 0.0f) << "the first block's gain";

        processConstant (output, 480);
        deliverAll ({ &mic, &output });
        EXPECT_EQ (output.remoteAudioState.load(), passes) << "the Outputs after the first hand-over";
        EXPECT_EQ (statusItems->iconOn, passes) << "the lamp after the first hand-over";
    }

    /** One block of each instance, then their hand-overs. */
    static void blockAndDeliver (VarnockAudioProcessor& a, VarnockAudioProcessor& b)
    {
        processConstant (a, 480);
        processConstant (b, 480);
        deliverAll ({ &a, &b });
    }

    static void choose (VarnockAudioProcessor& processor, float function)
    {
        setParameter (processor, "Plugin Function", function);
    }
};

TEST_F (MicJoinTransportTest, TheFirstBlockAfterAJoinDecidesTheTransport)
{
    for (const auto& row : allRows())
    {
        SCOPED_TRACE (row.name());
        FakePlayHead playHead;
        const auto [output, joiner] = startJoinCase (playHead);

        const auto playingBefore = ! row.playingAfter;

        if (row.history == History::wasMic)
        {
            // A Mic whose blocks saw the final transport, made an Output; its
            // last block, with no Mic left, sees the other one; the transport
            // goes back with no block, and it becomes the Mic again.
            playHead.playing = row.playingAfter;
            choose (*joiner, 1.0f);

            for (int i = 0; i < 3; ++i)
                blockAndDeliver (*joiner, *output);

            choose (*joiner, 2.0f);
            playHead.playing = playingBefore;
            processConstant (*joiner, 480);
            playHead.playing = row.playingAfter;
            choose (*joiner, 1.0f);
        }
        else
        {
            // An instance with no function joins as the Mic; the transport
            // moves before its first block as the Mic.
            playHead.playing = playingBefore;

            for (int i = 0; i < 3; ++i)
                blockAndDeliver (*joiner, *output);

            choose (*joiner, 1.0f);
            playHead.playing = row.playingAfter;
        }

        ASSERT_TRUE (gTalkbackManager.isInMicList (joiner.get()));
        useBehaviour (*joiner, row.behaviour);

        if (row.noteHeld)
        {
            joiner->triggerSource = (int) TriggerSource::midiController;
            joiner->onTriggerNoteOn (60, {}, {});
            ASSERT_TRUE (joiner->talkSectionParameter->get());
        }

        // The hand-overs of the join run before any block, as where the
        // message thread is quicker than the audio.
        deliverAll ({ joiner.get(), output.get() });

        // The Mic's first block already goes by the transport.
        processConstant (*joiner, 480);
        EXPECT_EQ (joiner->gain.getGainLinear(), row.passes() ? 1.0f : 0.0f) << "the first block's gain";
        EXPECT_EQ (joiner->autoRevAutoManager.getTransportPlaying(), row.playingAfter);

        processConstant (*output, 480);
        deliverAll ({ joiner.get(), output.get() });
        EXPECT_EQ (output->remoteAudioState.load(), row.passes()) << "the Outputs after the first hand-over";
        EXPECT_EQ (statusItems->iconOn, row.passes()) << "the lamp after the first hand-over";

        // And it stays so while the transport does not change.
        for (int i = 0; i < 18; ++i)
            blockAndDeliver (*joiner, *output);

        EXPECT_NEAR (settledGain (*joiner), row.passes() ? 1.0f : 0.0f, 1.0e-6f);
        EXPECT_NEAR (settledGain (*output), row.passes() ? 0.1f : 1.0f, 1.0e-4f) << "the Output's dimming";
        deliverAll ({ joiner.get(), output.get() });
        EXPECT_EQ (statusItems->iconOn, row.passes()) << "the lamp";

        if (row.noteHeld)
            joiner->onTriggerNoteOff (60, {}, {});

        joiner->setPlayHead (nullptr);
        output->setPlayHead (nullptr);
    }
}

TEST_F (MicJoinTransportTest, TheFirstBlockAfterTheAudioStoppedDecidesTheTransport)
{
    // A host that releases its audio while stopped, and starts it again after
    // the transport has moved: the microphone must not go by the transport of
    // the blocks before, not even for a block or two.
    for (const auto* behaviour : { "Mic Muted Auto", "Mic Muted Auto Rev" })
        for (const auto playingAfter : { false, true })
        {
            const Row row { behaviour, playingAfter, History::wasMic, false };
            SCOPED_TRACE (juce::String (behaviour) + (playingAfter ? ", plays on restart" : ", stopped on restart"));

            const auto mic = startCaseWithMic();
            const auto output = makeProcessor();
            makeOutputChannel (*output);
            useBehaviour (*mic, behaviour);

            FakePlayHead playHead;
            playHead.playing = ! playingAfter;
            mic->setPlayHead (&playHead);
            output->setPlayHead (&playHead);

            for (int i = 0; i < 3; ++i)
                blockAndDeliver (*mic, *output);

            ASSERT_EQ (output->remoteAudioState.load(), ! row.passes());

            mic->releaseResources();
            output->releaseResources();
            playHead.playing = playingAfter;
            mic->prepareToPlay (48000.0, 480);
            output->prepareToPlay (48000.0, 480);

            expectTheFirstBlockDecides (*mic, *output, row.passes());

            EXPECT_NEAR (settledGain (*mic), row.passes() ? 1.0f : 0.0f, 1.0e-6f);
            EXPECT_NEAR (settledGain (*output), row.passes() ? 0.1f : 1.0f, 1.0e-4f);

            mic->setPlayHead (nullptr);
            output->setPlayHead (nullptr);
        }
}

TEST_F (MicJoinTransportTest, AJoinWithNoBlockAfterItShowsTheTransportOfTheLatestBlockAndTheTalk)
{
    // An Output in an automatic mode, its talk set, whose blocks saw the
    // transport move with no Mic Channel to hand it on; it becomes the Mic
    // while no audio runs (a paused engine). That latest block's transport is
    // right, and with the talk it decides at once: the lamp shows it, and the
    // first block when audio runs again goes by it.
    for (const auto* behaviour : { "Mic Muted Auto", "Mic Muted Auto Rev" })
        for (const auto playing : { false, true })
            for (const auto talk : { false, true })
            {
                const Row row { behaviour, playing, History::neverMic, talk };
                SCOPED_TRACE (juce::String (behaviour) + (playing ? ", playing" : ", stopped") + (talk ? ", talk on" : ", talk off"));
                FakePlayHead playHead;
                const auto [output, joiner] = startJoinCase (playHead);
                makeOutputChannel (*joiner);

                playHead.playing = ! playing;
                blockAndDeliver (*joiner, *output);
                useBehaviour (*joiner, behaviour);
                setTalk (*joiner, talk);

                playHead.playing = playing;

                for (int i = 0; i < 3; ++i)
                    blockAndDeliver (*joiner, *output);

                choose (*joiner, 1.0f);
                ASSERT_TRUE (gTalkbackManager.isInMicList (joiner.get()));
                deliverAll ({ joiner.get(), output.get() });
                EXPECT_EQ (statusItems->iconOn, row.passes()) << "the lamp with no block since the join";

                expectTheFirstBlockDecides (*joiner, *output, row.passes());

                joiner->setPlayHead (nullptr);
                output->setPlayHead (nullptr);
            }
}
