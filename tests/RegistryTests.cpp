/*
 * Tests how processors register as Mic Channel, Output Channel or neither, and what that does to
 * the static instance counters, to the shared manager's Output and Mic lists, and to dimming. Each
 * test builds processors through the EngineTest fixture. It changes their function either directly
 * with registerFunction or through the "Plugin Function" parameter, as a host would, and then
 * checks counters, list positions, talk flags and gain. Some cases open an editor with OpenEditor
 * so the parameter path runs both with and without one. The refusal test runs several scenarios in
 * one body and resets process-wide state at the start of each pass.
 */
#include "EngineFixture.h"

namespace
{
    /** Makes the framework treat an editor as the instance's active editor. */
    struct OpenEditor
    {
        // Holding the editor in a unique_ptr keeps it alive, and so active, until this object
        // goes; declared after the processor in a test, it is destroyed before the processor.
        explicit OpenEditor (VarnockAudioProcessor& p) : editor (p.createEditorIfNeeded()) {}

        // The editor tells its processor as it goes.
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };
}

TEST_F (EngineTest, RegisterFunctionMovesCountersAndLists)
{
    const auto a = makeProcessor();
    const auto b = makeProcessor();

    // Two Outputs give a count of 2, and a is at position 0 because it registered first.
    a->registerFunction (Params::outputChannel);
    b->registerFunction (Params::outputChannel);
    EXPECT_EQ (VarnockAudioProcessor::outputChannelInstanceCount.load(), 2);
    EXPECT_EQ (gTalkbackManager.getOutputPosition (a.get()), 0);

    // Registering the same function again moves the instance to the end.
    a->registerFunction (Params::outputChannel);
    // Re-registering a leaves the count at 2 but moves a from position 0 to 1, so a repeat
    // registration relocates rather than duplicates.
    EXPECT_EQ (VarnockAudioProcessor::outputChannelInstanceCount.load(), 2);
    EXPECT_EQ (gTalkbackManager.getOutputPosition (a.get()), 1);

    // Switching a to Mic moves one from the Output count to the Mic count and drops a from the
    // Output list.
    a->registerFunction (Params::micChannel);
    EXPECT_EQ (VarnockAudioProcessor::micChannelInstanceCount.load(), 1);
    EXPECT_EQ (VarnockAudioProcessor::outputChannelInstanceCount.load(), 1);
    EXPECT_FALSE (gTalkbackManager.isInOutputList (a.get()));
    EXPECT_FALSE (gTalkbackManager.isInMicList (a.get())) << "the callers manage the Mic list";
    // With a Mic Channel registered, the menu bar status icon's enabled flag is set.
    EXPECT_TRUE (MenuBarStatusIcon::getInstance().enabled.load());

    // Setting both back to none brings both counters to zero and leaves no Output registered.
    a->registerFunction (Params::none);
    b->registerFunction (Params::none);
    EXPECT_EQ (VarnockAudioProcessor::micChannelInstanceCount.load(), 0);
    EXPECT_EQ (VarnockAudioProcessor::outputChannelInstanceCount.load(), 0);
    EXPECT_TRUE (gTalkbackManager.outputProcessors.empty());
}

// addProcessor ignores a processor already listed, and removing one that was never added leaves
// the list untouched.
TEST_F (EngineTest, MicListAddsOnceAndRemovesOnlyWhatIsThere)
{
    const auto a = makeProcessor();
    const auto b = makeProcessor();

    gTalkbackManager.addProcessor (a.get());
    gTalkbackManager.addProcessor (a.get());
    EXPECT_EQ (gTalkbackManager.micProcessors.size(), 1u);

    gTalkbackManager.removeProcessor (b.get());
    EXPECT_EQ (gTalkbackManager.micProcessors.size(), 1u);

    gTalkbackManager.removeProcessor (a.get());
    EXPECT_TRUE (gTalkbackManager.micProcessors.empty());
}

TEST_F (EngineTest, FunctionAndSourceParametersTakeEffectWithOrWithoutAnEditor)
{
    const auto processor = makeProcessor();

    // A host's own parameter view, no plug-in window.
    setParameter (*processor, "Plugin Function", 2.0f);
    // A "Plugin Function" value of 2 selects Output and updates the counter at once with no editor
    // open; a "Push To Talk Sources" value of 2 selects the MIDI controller.
    EXPECT_EQ (processor->registeredFunction.load(), Params::outputChannel);
    EXPECT_EQ (VarnockAudioProcessor::outputChannelInstanceCount.load(), 1);

    setParameter (*processor, "Push To Talk Sources", 2.0f);
    EXPECT_EQ (processor->triggerSource.load(), (int) TriggerSource::midiController);

    const OpenEditor editor (*processor);
    // With an editor open, value 1 selects Mic; the processor joins the Mic list and its Output
    // registration is undone, so that count drops from 1 to 0.
    setParameter (*processor, "Plugin Function", 1.0f);
    EXPECT_EQ (processor->registeredFunction.load(), Params::micChannel);
    EXPECT_TRUE (gTalkbackManager.isInMicList (processor.get()));
    EXPECT_EQ (VarnockAudioProcessor::outputChannelInstanceCount.load(), 0);

    // Value 1 for the sources parameter selects the keyboard.
    setParameter (*processor, "Push To Talk Sources", 1.0f);
    EXPECT_EQ (processor->triggerSource.load(), (int) TriggerSource::keyboard);

    // Leaving the Mic Channel from elsewhere (a host's parameter view).
    setParameter (*processor, "Plugin Function", 0.0f);
    // Value 0 removes it from both the Mic count and the Mic list while the editor is still open.
    EXPECT_EQ (VarnockAudioProcessor::micChannelInstanceCount.load(), 0);
    EXPECT_FALSE (gTalkbackManager.isInMicList (processor.get()));
}

TEST_F (EngineTest, ARefusedSecondMicChannelKeepsTheFunctionItHad)
{
    // previous is the function the second processor holds before asking to become a Mic; each
    // previous is tried with and without an editor.
    struct Case { const char* name; int previous; bool withEditor; };
    const Case cases[] = {
        { "an Output, editor open",      Params::outputChannel, true },
        { "an Output, no editor",        Params::outputChannel, false },
        { "no function, editor open",    Params::none,          true },
        { "no function, no editor",      Params::none,          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Counters and manager lists are process-wide, so each pass starts from a reset before
        // making its processors.
        resetProcessWideState();

        const auto first = makeProcessor();
        const auto second = makeProcessor();
        makeMicChannel (*first);

        if (c.previous == Params::outputChannel)
            makeOutputChannel (*second);

        std::unique_ptr<OpenEditor> editor;

        if (c.withEditor)
            editor = std::make_unique<OpenEditor> (*second);

        // With the first processor talking as Mic, the second processes a long block before the
        // request, then a short block whose gain is checked.
        setTalk (*first, true);
        processConstant (*second, 4800);
        setParameter (*second, "Plugin Function", 1.0f);

        // Until the refusal shows, a refused Output dims on.
        processConstant (*second, 480);
        // Expected gain is 0.1 for an Output dimmed by the talking Mic and 1.0 when the processor
        // had no function.
        EXPECT_NEAR (second->gain.getGainLinear(), c.previous == Params::outputChannel ? 0.1f : 1.0f, 1.0e-6f);

        // Refused: the parameter goes back on the message thread, in a gesture.
        EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return getParameter (*second, "Plugin Function") == (float) c.previous; }));
        TestHelpers::pumpMessages (30);
        EXPECT_EQ (getParameter (*second, "Plugin Function"), (float) c.previous);
        // After the refusal the first processor is still the only Mic and first in the Mic list,
        // and an Output second keeps its Output registration.
        EXPECT_EQ (second->registeredFunction.load(), c.previous);
        EXPECT_EQ (VarnockAudioProcessor::micChannelInstanceCount.load(), 1);
        EXPECT_EQ (VarnockAudioProcessor::outputChannelInstanceCount.load(), c.previous == Params::outputChannel ? 1 : 0);
        EXPECT_FALSE (gTalkbackManager.isInMicList (second.get()));
        EXPECT_EQ (gTalkbackManager.micProcessors.front(), first.get());

        // A refused Output still dims while the Mic talks.
        EXPECT_EQ (second->talkActive.load(), c.previous == Params::outputChannel);
        processConstant (*second, 480);
        EXPECT_NEAR (second->gain.getGainLinear(), c.previous == Params::outputChannel ? 0.1f : 1.0f, 1.0e-6f);
        setTalk (*first, false);
        EXPECT_FALSE (second->talkActive.load());
    }
}

TEST_F (EngineTest, OutputLeavingTheListIsNoLongerDimmed)
{
    const auto mic = makeProcessor();
    const auto output = makeProcessor();
    makeMicChannel (*mic);
    makeOutputChannel (*output);

    setTalk (*mic, true);
    ASSERT_TRUE (output->talkActive.load());

    // Leaving the Output function clears both talkActive and remoteAudioState at once.
    output->registerFunction (Params::none);
    EXPECT_FALSE (output->talkActive.load());
    EXPECT_FALSE (output->remoteAudioState.load());

    processConstant (*output, 4800);
    // After the long settling block, a constant 1.0 input comes out unchanged, so no dimming
    // lingers.
    EXPECT_FLOAT_EQ (processConstant (*output, 480).getSample (0, 479), 1.0f);
}

TEST_F (EngineTest, OutputJoiningWhileTheMicTalksDimsAtOnce)
{
    const auto mic = makeProcessor();
    const auto output = makeProcessor();
    makeMicChannel (*mic);
    setTalk (*mic, true);

    mic->lastNotifiedAudioState = true;   // what the Mic has handed the Outputs
    // Joining as Output while the Mic talks copies both the talk flag and the Mic's last notified
    // audio state, without waiting for the Mic to notify again.
    makeOutputChannel (*output);

    EXPECT_TRUE (output->talkActive.load());
    EXPECT_TRUE (output->remoteAudioState.load());
}

TEST_F (EngineTest, DestroyingTheMicChannelLeavesOutputsRegisteredAndPassing)
{
    auto mic = makeProcessor();
    const auto output = makeProcessor();
    makeMicChannel (*mic);
    makeOutputChannel (*output);
    setTalk (*mic, true);

    // Destroying the Mic leaves the Output counted and listed.
    mic.reset();

    EXPECT_EQ (VarnockAudioProcessor::outputChannelInstanceCount.load(), 1);
    EXPECT_TRUE (gTalkbackManager.isInOutputList (output.get()));

    // With no Mic Channel the audio passes untouched, however the flags stand.
    const auto block = processConstant (*output, 480, 0.25f);
    // Checking the first sample of channel 0 and the last of channel 1 covers both ends of the
    // block and both channels.
    EXPECT_FLOAT_EQ (block.getSample (0, 0), 0.25f);
    EXPECT_FLOAT_EQ (block.getSample (1, 479), 0.25f);

    // And a new Mic Channel may be chosen.
    const auto newMic = makeProcessor();
    const OpenEditor editor (*newMic);
    // Selecting Mic through the parameter with an editor open succeeds once the old Mic is gone.
    setParameter (*newMic, "Plugin Function", 1.0f);
    EXPECT_TRUE (gTalkbackManager.isInMicList (newMic.get()));
}

TEST_F (EngineTest, OutputsAreReleasedWhenTheMicChannelGoes)
{
    auto mic = makeProcessor();
    const auto output = makeProcessor();
    makeMicChannel (*mic);
    makeOutputChannel (*output);
    setTalk (*mic, true);
    ASSERT_TRUE (output->talkActive.load());

    // Destroying the talking Mic clears the Output's talkActive.
    mic.reset();
    EXPECT_FALSE (output->talkActive.load()) << "a later Mic Channel would otherwise find it dimmed";

    const auto nextMic = makeProcessor();
    makeMicChannel (*nextMic);
    processConstant (*output, 4800);
    // A later Mic that is not talking leaves the Output at unity once its gain has settled.
    EXPECT_FLOAT_EQ (processConstant (*output, 480).getSample (0, 479), 1.0f);
}
