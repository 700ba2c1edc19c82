/*
 * Drives whole processors of the talkback engine block by block and checks the audio they produce:
 * the Mic Channel instance's muting and passing, the ramped dim of Output instances, level meters,
 * bypass and shutdown. It also checks that transport changes and passing states reach other
 * instances only when deliverHandoffs runs on the message thread. Tests build instances with the
 * fixture's helpers and feed constant blocks through processConstant. Tests that loop over cases
 * call resetProcessWideState before each one, because gTalkbackManager's lists are shared by every
 * instance in the process.
 */
#include "EngineFixture.h"

#include <limits>
#include <thread>

TEST_F (EngineTest, MicChannelInToggleIsSilentUntilTalkAndThenUnchanged)
{
    const auto mic = makeProcessor();
    makeMicChannel (*mic);

    // The first 4800 samples let any ramp settle. The block after them must be exact silence,
    // since a Toggle Mic with talk off passes nothing.
    processConstant (*mic, 4800, 0.5f);
    auto block = processConstant (*mic, 480, 0.5f);
    EXPECT_EQ (block.getMagnitude (0, 480), 0.0f);

    setTalk (*mic, true);
    processConstant (*mic, 2400, 0.5f);
    block = processConstant (*mic, 480, 0.5f);

    // Exact equality, not nearness: once talk is on and the ramp has ended, the input must come
    // out bit for bit.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 480; ++i)
            ASSERT_EQ (block.getSample (ch, i), 0.5f);
}

TEST_F (EngineTest, OutputRampsToDimLevelWhileTalkIsActiveAndBack)
{
    for (auto latch : { false, true })
    {
        resetProcessWideState();
        const auto mic = makeProcessor();
        const auto output = makeProcessor();
        makeMicChannel (*mic);
        // Each pass turns one behaviour on and the other off, so the dim is checked under Toggle
        // and under Latch alike.
        setParameter (*mic, "Mic Muted Toggle", latch ? 0.0f : 1.0f);
        setParameter (*mic, "Mic Muted Latch", latch ? 1.0f : 0.0f);
        makeOutputChannel (*output, -20.0f);

        SCOPED_TRACE (latch ? "Latch" : "Toggle");
        processConstant (*output, 4800);
        EXPECT_FLOAT_EQ (processConstant (*output, 480).getSample (0, 479), 1.0f);

        // Setting talkActive on the Output itself starts its dim ramp; the Mic's talk switch is
        // not used here.
        output->talkActive = true;
        auto block = processConstant (*output, 1200, 1.0f, 1200);
        // The ramp spans 2400 samples and runs from 1 to the dim level D = 0.1, so after 1200 of
        // them the gain is 1 − 0.9 × 0.5 = 0.55.
        EXPECT_NEAR (block.getSample (0, 1199), 1.0f - 0.9f * 0.5f, 1.0e-3f) << "halfway along the ramp";
        block = processConstant (*output, 1200, 1.0f, 1200);
        EXPECT_NEAR (block.getSample (1, 1199), 0.1f, 1.0e-4f);

        output->talkActive = false;
        // Releasing talk ramps back the same way, so the block that follows 2400 samples later
        // starts at full level.
        processConstant (*output, 2400);
        EXPECT_FLOAT_EQ (processConstant (*output, 480).getSample (0, 0), 1.0f);
    }
}

TEST_F (EngineTest, TargetGainForEveryRoleAndBehaviour)
{
    // Dim Level -20 dB everywhere: D = 0.1.
    struct Case
    {
        const char* name;
        bool automatic;
        bool micOpen;       // talk (Toggle) or passing state (Auto) of the Mic
        int otherFunction;  // "Plugin Function" of the second instance
        bool otherFlag;     // its talkActive or remoteAudioState
        float micTarget, otherTarget;
    };

    // A second instance whose function is 1 is another Mic and never dims, even when flagged.
    // Function 0 still dims like an Output.
    const Case cases[] = {
        { "toggle, talk off",              false, false, 2, false, 0.0f, 1.0f },
        { "toggle, talk on",               false, true,  2, true,  1.0f, 0.1f },
        { "auto, passing",                 true,  true,  2, true,  1.0f, 0.1f },
        { "auto, muted",                   true,  false, 2, false, 0.0f, 1.0f },
        { "no function, flagged",          false, true,  0, true,  1.0f, 0.1f },
        { "second Mic function, flagged",  false, true,  1, true,  1.0f, 1.0f },
    };

    // Each case starts from clean process-wide state, makes the first instance the Mic and gives
    // both instances a dim of −20 dB, so D = 0.1.
    for (const auto& c : cases)
    {
        resetProcessWideState();
        SCOPED_TRACE (c.name);

        const auto mic = makeProcessor();
        const auto other = makeProcessor();
        makeMicChannel (*mic);
        setParameter (*mic, "Dim Level", -20.0f);
        setParameter (*other, "Dim Level", -20.0f);
        setParameter (*other, "Plugin Function", (float) c.otherFunction);

        if (c.automatic)
        {
            setParameter (*mic, "Mic Muted Auto", 1.0f);
            mic->autoRevAutoManager.setTransportPlaying (! c.micOpen);   // Auto passes while stopped
            mic->deliverHandoffs();
            other->remoteAudioState = c.otherFlag;
            processConstant (*mic, 480);   // uses up the pending value of the switch
        }
        else
        {
            setTalk (*mic, c.micOpen);
            other->talkActive = c.otherFlag;
        }

        processConstant (*mic, 480);
        processConstant (*other, 480);
        EXPECT_NEAR (mic->gain.getGainLinear(), c.micTarget, 1.0e-6f);
        EXPECT_NEAR (other->gain.getGainLinear(), c.otherTarget, 1.0e-6f);
    }
}

TEST_F (EngineTest, WithoutAMicChannelAudioIsUntouchedAndLevelsKeepTheirValues)
{
    const auto processor = makeProcessor();
    makeOutputChannel (*processor);
    processor->talkActive = true;

    juce::AudioBuffer<float> buffer (2, 64);
    // A seeded random signal in the range −1 to 1 fills both channels and is compared sample by
    // sample after the block.
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);

    const juce::AudioBuffer<float> original (buffer);
    juce::MidiBuffer midi;
    // A note-on event checks that the MIDI buffer leaves the block exactly as it came in.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    processor->processBlock (buffer, midi);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (buffer.getSample (ch, i), original.getSample (ch, i));

    // With no Mic Channel the block leaves the audio unchanged even though talkActive is set, and
    // the left level stays at −60 dB.
    EXPECT_FLOAT_EQ (processor->outputLevelLeft.load(), -60.0f);
    EXPECT_EQ (midi.getNumEvents(), 1) << "host MIDI is neither used nor changed";
}

TEST_F (EngineTest, LevelsAreTheRmsOfEachChannelInDecibels)
{
    const auto mic = makeProcessor();
    makeMicChannel (*mic);
    // With talk on and 4800 samples of settling, the gain is 1, so each case meters its own input
    // unchanged.
    setTalk (*mic, true);
    processConstant (*mic, 4800);

    struct Case { const char* name; int channels; int samples; float value; bool square; float left, right; };
    // Worked levels: a full-scale square has an RMS of 1, so 0 dB, and DC at 0.5 gives
    // 20·log10(0.5) ≈ −6.0206 dB. Silence and a block of no samples both report the −100 dB floor.
    // A one-channel buffer reports the same level on the right as on the left.
    const Case cases[] = {
        { "full-scale square", 2, 480, 1.0f, true,  0.0f,    0.0f },
        { "half-scale dc",     2, 480, 0.5f, false, -6.0206f, -6.0206f },
        { "silence",           2, 480, 0.0f, false, -100.0f, -100.0f },
        { "one channel",       1, 480, 0.5f, false, -6.0206f, -6.0206f },
        { "no samples",        2, 0,   1.0f, false, -100.0f, -100.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::AudioBuffer<float> buffer (c.channels, c.samples);

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.samples; ++i)
                buffer.setSample (ch, i, c.square && (i % 2) != 0 ? -c.value : c.value);

        juce::MidiBuffer midi;
        mic->processBlock (buffer, midi);
        EXPECT_NEAR (mic->outputLevelLeft.load(), c.left, 1.0e-3f);
        EXPECT_NEAR (mic->outputLevelRight.load(), c.right, 1.0e-3f);
    }
}

TEST_F (EngineTest, ShuttingDownClearsTheBufferAndBypassPassesItUntouched)
{
    const auto mic = makeProcessor();
    makeMicChannel (*mic);
    setTalk (*mic, true);
    processConstant (*mic, 4800);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (2, 32);
    buffer.applyGain (0.0f);
    for (int i = 0; i < 32; ++i)
        buffer.setSample (0, i, 0.3f);

    // A bypassed instance runs none of its own steps: levels stay frozen.
    const auto levelBefore = mic->outputLevelLeft.load();
    mic->processBlockBypassed (buffer, midi);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 31), 0.3f);
    EXPECT_FLOAT_EQ (mic->outputLevelLeft.load(), levelBefore);

    // While isShuttingDown is set, a block clears the buffer whatever it held. The flag is cleared
    // again afterwards.
    mic->isShuttingDown = true;
    mic->processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 32), 0.0f);
    mic->isShuttingDown = false;
}

TEST_F (EngineTest, ExtraOutputChannelsAreCleared)
{
    const auto processor = makeProcessor();
    // Mono input with a stereo output: the second output channel has no input feeding it and must
    // come out as zeros, while the first keeps its 0.7.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::mono());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    ASSERT_TRUE (processor->setBusesLayout (layout));

    juce::AudioBuffer<float> buffer (2, 16);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.7f, 16);

    juce::MidiBuffer midi;
    processor->processBlock (buffer, midi);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 5), 0.7f);
    EXPECT_EQ (buffer.getMagnitude (1, 0, 16), 0.0f);
}

TEST_F (EngineTest, TransportReachesTheMessageThreadOnlyThroughTheHandoff)
{
    const auto mic = makeProcessor();
    makeMicChannel (*mic);

    FakePlayHead playHead;
    playHead.playing = true;
    mic->setPlayHead (&playHead);

    // The first block after the join decides the transport itself (atomics
    // only); the observers still hear of it through the hand-over.
    processConstant (*mic, 480);
    EXPECT_TRUE (mic->autoRevAutoManager.getTransportPlaying());
    mic->deliverHandoffs();

    // Every later change waits for the message thread.
    playHead.playing = false;
    processConstant (*mic, 480);
    EXPECT_TRUE (mic->autoRevAutoManager.getTransportPlaying()) << "nothing is applied on the audio thread";

    mic->deliverHandoffs();
    EXPECT_FALSE (mic->autoRevAutoManager.getTransportPlaying());

    // Without a position the transport step is skipped.
    playHead.hasPosition = false;
    playHead.playing = true;
    processConstant (*mic, 480);
    mic->deliverHandoffs();
    EXPECT_FALSE (mic->autoRevAutoManager.getTransportPlaying());

    // The pump delivers on its own too.
    playHead.hasPosition = true;
    processConstant (*mic, 480);
    // pumpUntil runs the message loop until the transport reads as playing, which shows the
    // hand-over is delivered without an explicit deliverHandoffs.
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return mic->autoRevAutoManager.getTransportPlaying(); }));
    mic->setPlayHead (nullptr);
}

TEST_F (EngineTest, AutoSwitchUsesThePendingValueOnlyUntilTheTransportIsKnown)
{
    const auto mic = makeProcessor();
    makeMicChannel (*mic);

    // No play head yet: the instance cannot know the transport.
    processConstant (*mic, 480);
    // A click with no play head still turns the parameter on. Until a position arrives, the switch
    // uses its pending value.
    mic->autoRevAutoManager.onAutoSwitchClicked();
    ASSERT_EQ (getParameter (*mic, "Mic Muted Auto"), 1.0f);

    processConstant (*mic, 480);
    EXPECT_EQ (mic->gain.getGainLinear(), 1.0f) << "the pending value lets audio pass";

    FakePlayHead playHead;
    playHead.playing = true;
    mic->setPlayHead (&playHead);
    // The first block with a play head reports playing, and delivering that hand-over lets the
    // next block mute.
    processConstant (*mic, 480);
    mic->deliverHandoffs();

    processConstant (*mic, 480);
    EXPECT_EQ (mic->gain.getGainLinear(), 0.0f) << "then Auto mutes while the transport plays";
    mic->setPlayHead (nullptr);
}

TEST_F (EngineTest, AnAutomaticModeSwitchedOnDuringPlaybackFollowsTheTransportFromItsFirstBlock)
{
    enum class Path { click, automation, restore };
    struct Case { const char* name; const char* behaviour; Path path; };
    // Three ways to switch each automatic mode on while the transport plays: a click on its
    // switch, host automation of its parameter, and restoring a state saved with the mode on.
    const Case cases[] = {
        { "Auto by a click",         "Mic Muted Auto",     Path::click },
        { "Auto by automation",      "Mic Muted Auto",     Path::automation },
        { "Auto by a restore",       "Mic Muted Auto",     Path::restore },
        { "RevAuto by a click",      "Mic Muted Auto Rev", Path::click },
        { "RevAuto by automation",   "Mic Muted Auto Rev", Path::automation },
        { "RevAuto by a restore",    "Mic Muted Auto Rev", Path::restore },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        resetProcessWideState();

        const auto mic = makeProcessor();
        const auto output = makeProcessor();
        makeMicChannel (*mic);
        makeOutputChannel (*output, -20.0f);

        // Toggle, talk off, the transport plays and the Mic has seen it.
        FakePlayHead playHead;
        playHead.playing = true;
        mic->setPlayHead (&playHead);
        processConstant (*mic, 4800);
        mic->deliverHandoffs();
        processConstant (*output, 4800);

        // The behaviour's name tells Auto from RevAuto, both for the click path and for the
        // expected result.
        const auto isAuto = juce::String (c.behaviour) == "Mic Muted Auto";

        switch (c.path)
        {
            case Path::click:
                if (isAuto)
                    mic->autoRevAutoManager.onAutoSwitchClicked();
                else
                    mic->autoRevAutoManager.onRevAutoSwitchClicked();
                break;

            case Path::automation:
                setParameter (*mic, c.behaviour, 1.0f);
                break;

            case Path::restore:
            {
                // A separate instance, made a Mic with the mode on, supplies the saved state that
                // is restored into the playing Mic.
                const auto source = std::make_unique<VarnockAudioProcessor>();
                setParameter (*source, "Plugin Function", 1.0f);
                setParameter (*source, c.behaviour, 1.0f);
                juce::MemoryBlock block;
                source->getStateInformation (block);
                mic->setStateInformation (block.getData(), (int) block.getSize());
                break;
            }
        }

        // Auto mutes while the transport plays, RevAuto passes: from the first block.
        const auto passes = ! isAuto;
        const auto first = processConstant (*mic, 480);
        EXPECT_EQ (mic->gain.getGainLinear(), passes ? 1.0f : 0.0f);

        if (! passes)
        {
            EXPECT_EQ (first.getMagnitude (0, 480), 0.0f) << "the microphone opened for a block";
        }

        // After delivery the Output's remote state matches whether the Mic passes. One Output
        // block later its gain is at D = 0.1 when the Mic passes and at 1 when it does not.
        mic->deliverHandoffs();
        EXPECT_EQ (output->remoteAudioState.load(), passes);

        processConstant (*output, 480);
        EXPECT_NEAR (output->gain.getGainLinear(), passes ? 0.1f : 1.0f, 1.0e-6f);

        // A further Mic block keeps the same gain, so the first block was no passing transient.
        processConstant (*mic, 480);
        EXPECT_EQ (mic->gain.getGainLinear(), passes ? 1.0f : 0.0f);
        mic->setPlayHead (nullptr);
    }
}

TEST_F (EngineTest, MicInAutoHandsItsPassingStateToEveryOutput)
{
    const auto mic = makeProcessor();
    const auto outputA = makeProcessor();
    const auto outputB = makeProcessor();
    makeMicChannel (*mic);
    makeOutputChannel (*outputA);
    makeOutputChannel (*outputB);

    setParameter (*mic, "Mic Muted Auto", 1.0f);   // followed without an editor: pending, passing
    processConstant (*mic, 480);

    EXPECT_FALSE (outputA->remoteAudioState.load()) << "applied on the message thread only";

    // stderr is captured around the delivery. Each Output told of the new state prints one line,
    // so exactly two lines show that both Outputs were called once each.
    testing::internal::CaptureStderr();
    mic->deliverHandoffs();
    const auto diagnostics = testing::internal::GetCapturedStderr();

    EXPECT_TRUE (outputA->remoteAudioState.load());
    EXPECT_TRUE (outputB->remoteAudioState.load());
    EXPECT_EQ (diagnostics, "Calling setRemoteAudioState on Output Channel processor\n"
                            "Calling setRemoteAudioState on Output Channel processor\n");

    processConstant (*outputA, 480);
    // With the remote state on, the Output's gain reads 0.1, as for a dim of −20 dB.
    EXPECT_NEAR (outputA->gain.getGainLinear(), 0.1f, 1.0e-6f);
}

TEST_F (EngineTest, OutputsHearNoChangeWhenAMicAppearsAndRampBackWhenATalkingMicGoes)
{
    // Compares every sample on every channel exactly, so any dip or step fails it.
    const auto everySampleIs = [] (const juce::AudioBuffer<float>& block, float value)
    {
        for (int ch = 0; ch < block.getNumChannels(); ++ch)
            for (int i = 0; i < block.getNumSamples(); ++i)
                if (block.getSample (ch, i) != value)
                    return false;

        return true;
    };

    // A Mic that is not talking appears: an Output that played on its own
    // before, fresh or released by an earlier Mic, plays on unchanged.
    for (const auto earlierMic : { false, true })
    {
        SCOPED_TRACE (earlierMic ? "after an earlier Mic left while talking" : "an Output inserted while no Mic existed");
        resetProcessWideState();

        const auto output = makeProcessor();
        makeOutputChannel (*output, -20.0f);

        if (earlierMic)
        {
            auto first = makeProcessor();
            makeMicChannel (*first);
            setTalk (*first, true);
            // With the first Mic talking, the Output settles at 0.1. Destroying that Mic then
            // releases the Output before the new Mic appears.
            processConstant (*output, 4800);
            ASSERT_NEAR (processConstant (*output, 480).getSample (0, 479), 0.1f, 1.0e-4f);
            first.reset();
        }

        processConstant (*output, 4800);
        EXPECT_TRUE (everySampleIs (processConstant (*output, 480), 1.0f));

        const auto mic = makeProcessor();
        makeMicChannel (*mic);
        EXPECT_TRUE (everySampleIs (processConstant (*output, 480), 1.0f)) << "the Output dips when the Mic appears";
    }

    // A talking Mic leaves: the Outputs ramp back up over 0.05 s, no jump.
    for (const auto destroyed : { true, false })
    {
        SCOPED_TRACE (destroyed ? "the Mic is removed" : "the Mic becomes an Output");
        resetProcessWideState();

        auto mic = makeProcessor();
        const auto output = makeProcessor();
        makeMicChannel (*mic);
        makeOutputChannel (*output, -20.0f);
        setTalk (*mic, true);
        processConstant (*output, 4800);

        // Both ways of leaving must release the Output the same way: destroying the Mic, or
        // registering it as an Output Channel.
        if (destroyed)
            mic.reset();
        else
            mic->registerChosenFunction (Params::outputChannel);

        // One step of the 2400-sample ramp up from 0.1 gives 0.1 + 0.9 / 2400 ≈ 0.100375 at the
        // first sample, 0.55 at sample 1199 and 1 at the last.
        const auto block = processConstant (*output, 2400, 1.0f, 2400);
        EXPECT_NEAR (block.getSample (0, 0), 0.1f + 0.9f / 2400.0f, 1.0e-4f) << "a jump to full level clicks";
        EXPECT_NEAR (block.getSample (1, 1199), 0.1f + 0.9f * 0.5f, 1.0e-3f);
        EXPECT_FLOAT_EQ (block.getSample (0, 2399), 1.0f);
        EXPECT_TRUE (everySampleIs (processConstant (*output, 480), 1.0f));
    }
}

TEST_F (EngineTest, AnInstanceThatBecomesTheMicActsOnTheTransportOfItsLatestBlock)
{
    // The mode is chosen with no Mic Channel in the process while the transport
    // plays; the transport then stops; only then is the instance made the Mic.
    struct Case { const char* name; const char* behaviour; bool passesWhenStopped; };
    // Auto mutes while playing and passes while stopped; RevAuto does the opposite. So each case
    // expects the reverse of its playing-transport result.
    const Case cases[] = {
        { "RevAuto keeps the microphone shut while stopped", "Mic Muted Auto Rev", false },
        { "Auto lets the microphone through while stopped",  "Mic Muted Auto",     true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        resetProcessWideState();

        const auto instance = makeProcessor();
        const auto output = makeProcessor();
        makeOutputChannel (*output, -20.0f);

        FakePlayHead playHead;
        playHead.playing = true;
        instance->setPlayHead (&playHead);
        processConstant (*instance, 4800);
        instance->deliverHandoffs();

        // The mode is turned on while playing and with no Mic Channel in the process. Each step's
        // hand-overs are delivered before the next step.
        setParameter (*instance, c.behaviour, 1.0f);
        processConstant (*instance, 4800);
        instance->deliverHandoffs();

        playHead.playing = false;
        processConstant (*instance, 4800);
        instance->deliverHandoffs();

        // Only now, with the transport stopped, does the instance become the Mic. For four blocks
        // in a row its gain must already match the stopped transport.
        makeMicChannel (*instance);
        instance->deliverHandoffs();

        for (int block = 0; block < 4; ++block)
        {
            processConstant (*instance, 480);
            instance->deliverHandoffs();
            EXPECT_EQ (instance->gain.getGainLinear(), c.passesWhenStopped ? 1.0f : 0.0f) << "block " << block;
        }

        processConstant (*instance, 4800);
        // processConstant's default input is 1, so a passing block peaks at 1 and a muted one at
        // 0.
        EXPECT_EQ (processConstant (*instance, 480).getMagnitude (0, 480), c.passesWhenStopped ? 1.0f : 0.0f);

        processConstant (*output, 4800);
        // The Output dims to 0.1 only when the new Mic passes.
        EXPECT_NEAR (output->gain.getGainLinear(), c.passesWhenStopped ? 0.1f : 1.0f, 1.0e-6f);
        instance->setPlayHead (nullptr);
    }
}

TEST_F (EngineTest, ALateHandOverNeverUndoesWhatTheOutputsWereToldSince)
{
    enum class Since { restoredWhileTalking, micLeft };

    for (const auto since : { Since::restoredWhileTalking, Since::micLeft })
    {
        SCOPED_TRACE (since == Since::micLeft ? "the Mic has left" : "a state saved while talking was restored");
        resetProcessWideState();

        const auto mic = makeProcessor();
        const auto output = makeProcessor();
        makeMicChannel (*mic);
        makeOutputChannel (*output, -20.0f);

        // Auto, playing, talking: the microphone passes and the Output dims.
        FakePlayHead playHead;
        playHead.playing = true;
        mic->setPlayHead (&playHead);
        setParameter (*mic, "Mic Muted Auto", 1.0f);
        setTalk (*mic, true);

        // Three Mic blocks, each followed by a delivery, bring the Output's remote state on.
        for (int block = 0; block < 3; ++block)
        {
            processConstant (*mic, 480);
            mic->deliverHandoffs();
        }

        ASSERT_TRUE (output->remoteAudioState.load());

        // The state saved while talking is restored later, telling the Outputs something newer
        // than the queued hand-over.
        juce::MemoryBlock talking;
        mic->getStateInformation (talking);

        // Talk released: one Mic block queues its passing state (off) ...
        setTalk (*mic, false);
        processConstant (*mic, 480);
        ASSERT_TRUE (mic->hasPendingHandoffs());

        // ... and before the message thread delivers it, something newer happens.
        if (since == Since::restoredWhileTalking)
        {
            // The restore runs on a thread of its own, apart from the thread that delivers
            // hand-overs.
            std::thread ([&] { mic->setStateInformation (talking.getData(), (int) talking.getSize()); }).join();
            ASSERT_TRUE (output->remoteAudioState.load()) << "the restore told the Outputs";
        }
        else
        {
            // The Mic leaves: its function is set to none, it registers as none and it leaves the
            // Mic list, which turns the Output's remote state off.
            setParameter (*mic, "Plugin Function", 0.0f);
            mic->registerFunction (Params::none);
            gTalkbackManager.removeProcessor (mic.get());
            ASSERT_FALSE (output->remoteAudioState.load());

            // Another Mic takes over in Auto, passing while the transport is unknown.
            const auto next = makeProcessor();
            setParameter (*next, "Mic Muted Auto", 1.0f);
            setParameter (*next, "Plugin Function", 1.0f);
            ASSERT_TRUE (gTalkbackManager.isInMicList (next.get()));
            ASSERT_TRUE (output->remoteAudioState.load());

            // The old Mic's queued off state is delivered after the new Mic turned the Outputs on,
            // and it must change nothing.
            mic->deliverHandoffs();
            EXPECT_TRUE (output->remoteAudioState.load()) << "a Mic that has left speaks for nobody";
            mic->setPlayHead (nullptr);
            continue;
        }

        mic->deliverHandoffs();
        EXPECT_TRUE (output->remoteAudioState.load()) << "the late delivery undid the restore";

        // The Output then settles at the dim of 0.1 that the restore asked for.
        processConstant (*output, 4800);
        EXPECT_NEAR (output->gain.getGainLinear(), 0.1f, 1.0e-6f);
        mic->setPlayHead (nullptr);
    }
}

/*  A host's NaN or infinity in "Dim Level" once became the dim: NaN silenced
    the dimmed Output, an infinity took it to 0 dB. It changes nothing. */
TEST_F (EngineTest, ANonNumberFromTheHostLeavesTheOutputAtItsDimLevel)
{
    const auto mic = makeProcessor();
    const auto output = makeProcessor();
    makeMicChannel (*mic);
    makeOutputChannel (*output, -20.0f);
    setTalk (*mic, true);

    auto* dim = output->apvts.getParameter ("Dim Level");

    // NaN and both infinities each reach "Dim Level". After each one, a dimmed Output must still
    // sit at the −20 dB level of 0.1.
    for (const auto value : { std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (value);

        // As automation arrives on the render thread, between two blocks.
        TestHelpers::runOnOtherThread ([&]
        {
            // setValue and the listener notification both run on another thread, followed by 4800
            // samples, before the checking block runs here.
            dim->setValue (value);
            dim->sendValueChangedMessageToListeners (value);
            processConstant (*output, 4800);
        });

        const auto block = processConstant (*output, 480);
        // Both channels stay at 0.1, because neither NaN nor an infinity may reach the dim.
        EXPECT_NEAR (block.getSample (0, 479), 0.1f, 1.0e-4f);
        EXPECT_NEAR (block.getSample (1, 479), 0.1f, 1.0e-4f);
    }
}
