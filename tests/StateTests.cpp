#include "EngineFixture.h"
#include "engine/PresetManager.h"

namespace
{
    juce::MemoryBlock saveState (VarnockAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void restore (VarnockAudioProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    /** A state block written by hand, as a host or an old session may hold it. */
    juce::MemoryBlock blockOf (const juce::ValueTree& tree)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream stream (block, false);
        tree.writeToStream (stream);
        return block;
    }

    juce::ValueTree stateWith (std::initializer_list<std::pair<const char*, juce::var>> values, const char* type = "Parameters")
    {
        juce::ValueTree tree (type);

        for (const auto& [id, value] : values)
        {
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", id, nullptr);
            child.setProperty ("value", value, nullptr);
            tree.appendChild (child, nullptr);
        }

        return tree;
    }
}

TEST_F (EngineTest, SavingAppendsAndRestoringBringsEveryValueBack)
{
    const auto source = makeProcessor();
    setParameter (*source, "Dim Level", -20.0f);
    setParameter (*source, "Mic Muted Latch", 1.0f);
    setParameter (*source, "MIDI Key Code", 64.0f);
    setParameter (*source, "Compact Window Width", 600.0f);

    juce::MemoryBlock block ("head", 4);
    source->getStateInformation (block);
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) block.getData(), 4), "head");

    const auto state = saveState (*source);
    const auto target = makeProcessor();
    restore (*target, state);

    for (auto* id : { "Dim Level", "Mic Muted Latch", "MIDI Key Code", "Compact Window Width" })
        EXPECT_EQ (getParameter (*target, id), getParameter (*source, id)) << id;

    EXPECT_EQ (target->midiTriggerNote.load(), 64);
}

TEST_F (EngineTest, RestoreRegistersTheFunctionAndRefusesASecondMicChannel)
{
    const auto first = makeProcessor();
    const auto second = makeProcessor();
    const auto micState = blockOf (stateWith ({ { "Plugin Function", 1 } }));

    restore (*first, micState);
    EXPECT_EQ (first->registeredFunction.load(), Params::micChannel);
    EXPECT_TRUE (gTalkbackManager.isInMicList (first.get()));

    // The same state again changes nothing.
    restore (*first, micState);
    EXPECT_EQ (VarnockAudioProcessor::micChannelInstanceCount.load(), 1);
    EXPECT_EQ (gTalkbackManager.micProcessors.size(), 1u);

    restore (*second, micState);
    EXPECT_EQ (getParameter (*second, "Plugin Function"), 0.0f);
    EXPECT_EQ (second->registeredFunction.load(), Params::none);
    EXPECT_FALSE (gTalkbackManager.isInMicList (second.get()));

    // An Output state makes the Mic Channel an Output Channel.
    restore (*first, blockOf (stateWith ({ { "Plugin Function", 2 } })));
    EXPECT_EQ (first->registeredFunction.load(), Params::outputChannel);
    EXPECT_TRUE (gTalkbackManager.micProcessors.empty());
}

TEST_F (EngineTest, RestoreActsOnWhatTheParametersShow)
{
    struct Case { const char* name; juce::ValueTree tree; float function; int registered; int note; int source; };
    const Case cases[] = {
        { "fractional function",   stateWith ({ { "Plugin Function", 1.6 } }),           2.0f, Params::outputChannel, -1, 0 },
        { "out-of-range function", stateWith ({ { "Plugin Function", 7 } }),             2.0f, Params::outputChannel, -1, 0 },
        { "missing function",      stateWith ({ { "Dim Level", -6.0 } }),                0.0f, Params::none,          -1, 0 },
        { "note out of range",     stateWith ({ { "MIDI Key Code", 300 } }),             0.0f, Params::none,          127, 0 },
        { "source out of range",   stateWith ({ { "Push To Talk Sources", 9 } }),        0.0f, Params::none,          -1, 2 },
    };

    for (const auto& c : cases)
    {
        resetProcessWideState();
        SCOPED_TRACE (c.name);
        const auto processor = makeProcessor();
        restore (*processor, blockOf (c.tree));

        EXPECT_EQ (getParameter (*processor, "Plugin Function"), c.function);
        EXPECT_EQ (processor->registeredFunction.load(), c.registered);
        EXPECT_EQ (processor->midiTriggerNote.load(), c.note);
        EXPECT_EQ (processor->triggerSource.load(), c.source);
    }
}

TEST_F (EngineTest, ParametersMissingFromABlockReturnToTheirDefaults)
{
    const auto processor = makeProcessor();
    setParameter (*processor, "Dim Level", -30.0f);
    setParameter (*processor, "Mic Muted Toggle", 0.0f);

    restore (*processor, blockOf (stateWith ({ { "MIDI Key Code", 12 } })));

    EXPECT_EQ (getParameter (*processor, "Dim Level"), 0.0f);
    EXPECT_EQ (getParameter (*processor, "Mic Muted Toggle"), 1.0f);
    EXPECT_EQ (getParameter (*processor, "MIDI Key Code"), 12.0f);
}

TEST_F (EngineTest, RefusedBlocksChangeNothing)
{
    const auto processor = makeProcessor();
    restore (*processor, blockOf (stateWith ({ { "Plugin Function", 2 }, { "Dim Level", -12.0 } })));

    juce::Random random (1234);
    juce::MemoryBlock noise (4096);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    const juce::MemoryBlock blocks[] = {
        noise,
        juce::MemoryBlock ("x", 1),
        blockOf (stateWith ({ { "Plugin Function", 1 } }, "SomethingElse")),
        blockOf (juce::ValueTree()),
    };

    for (const auto& block : blocks)
    {
        restore (*processor, block);
        EXPECT_EQ (getParameter (*processor, "Dim Level"), -12.0f);
        EXPECT_EQ (processor->registeredFunction.load(), Params::outputChannel);
    }

    processor->setStateInformation (nullptr, 0);
    EXPECT_EQ (getParameter (*processor, "Dim Level"), -12.0f);
}

TEST_F (EngineTest, AStateThatNoPresetCouldCarryIsRefusedAndPresetsSavedAfterwardsLoad)
{
    const auto processor = makeProcessor();
    restore (*processor, blockOf (stateWith ({ { "Plugin Function", 1 }, { "Dim Level", -12.0 } })));

    struct Case { const char* what; juce::Identifier property; juce::var value; };

    const Case cases[] =
    {
        { "non-ASCII letters in a name", juce::String::fromUTF8 ("St\xc3\xa4rke"), 1 },
        { "a name with a colon",         "base64:x", juce::MemoryBlock ("ab", 2).toBase64Encoding() },
        { "a control character",         "currentOutputPreset", "a\x01z" },
    };

    auto& presets = *processor->micPresetManager;
    int saved = 0;

    for (const auto& c : cases)
    {
        auto state = stateWith ({ { "Plugin Function", 1 }, { "Dim Level", -30.0 } });
        state.setProperty (c.property, c.value, nullptr);
        processor->setCurrentPresetName ("Before");
        restore (*processor, blockOf (state));

        EXPECT_EQ (getParameter (*processor, "Dim Level"), -12.0f) << c.what;
        EXPECT_EQ (processor->getCurrentPresetName(), juce::String ("Before")) << c.what;

        // Whatever the restore did, a save that reports success must give a preset that is offered and loads.
        const auto name = "After " + juce::String (++saved);

        if (presets.savePreset (name))
        {
            EXPECT_TRUE (presets.getPresetNames().contains (name)) << c.what;
            EXPECT_TRUE (presets.loadPreset (name)) << c.what;
        }
        else
        {
            ADD_FAILURE() << c.what << ": the save failed";
        }
    }
}

TEST_F (EngineTest, SavedStateHoldsTheParametersCurrentValuesAndThePresetName)
{
    const auto processor = makeProcessor();

    // Written a moment ago: the tree's own copy lags, the saved state must not.
    setParameter (*processor, "Dim Level", -42.0f);
    processor->setCurrentPresetName ("Evening Show");

    const auto restored = makeProcessor();
    restore (*restored, saveState (*processor));

    EXPECT_EQ (getParameter (*restored, "Dim Level"), -42.0f);
    EXPECT_EQ (restored->getCurrentPresetName(), juce::String ("Evening Show"));

    // The property follows a replaced tree.
    restored->setCurrentPresetName ("Late Show");
    const auto again = makeProcessor();
    restore (*again, saveState (*restored));
    EXPECT_EQ (again->getCurrentPresetName(), juce::String ("Late Show"));
}

TEST_F (EngineTest, EveryParameterIsSavedWithItsValueAfterAnIncompleteRestore)
{
    // A block from an older version or another host holds only some parameters.
    const auto processor = makeProcessor();
    restore (*processor, blockOf (stateWith ({ { "MIDI Key Code", 12 } })));

    const auto block = saveState (*processor);
    const auto saved = juce::ValueTree::readFromData (block.getData(), block.getSize());
    ASSERT_TRUE (saved.isValid());

    for (auto* parameter : processor->getParameters())
    {
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);

        const auto child = saved.getChildWithProperty ("id", ranged->paramID);
        ASSERT_TRUE (child.isValid()) << ranged->paramID;
        ASSERT_TRUE (child.hasProperty ("value")) << ranged->paramID << " is saved without its value";
        EXPECT_EQ ((float) child.getProperty ("value"), getParameter (*processor, ranged->paramID)) << ranged->paramID;
    }
}

TEST_F (EngineTest, RestoringKeyboardSourceArmsOnlyWhenThePostedTaskRuns)
{
    const auto processor = makeProcessor();
    restore (*processor, blockOf (stateWith ({ { "Plugin Function", 1 }, { "Push To Talk Sources", 1 } })));

    EXPECT_EQ (processor->triggerSource.load(), (int) TriggerSource::keyboard);
    EXPECT_EQ (processor->globalKey, nullptr);

    TestHelpers::pumpMessages (30);
    EXPECT_NE (processor->globalKey, nullptr);
}

TEST_F (EngineTest, DeviceKeysAreSmallNonZeroAndSurviveTheParameterAndTheState)
{
    EXPECT_EQ (VarnockAudioProcessor::deviceKey (""), 0);

    const auto processor = makeProcessor();
    juce::Random random (99);

    for (int i = 0; i < 200; ++i)
    {
        const auto text = "device-" + juce::String (random.nextInt64());
        const auto key = VarnockAudioProcessor::deviceKey (text);
        ASSERT_GT (key, 0);
        ASSERT_LT (key, 1 << 24);

        processor->setMidiTriggerDeviceInfo (text, "Name " + text);
        const auto restored = makeProcessor();
        restore (*restored, saveState (*processor));
        ASSERT_EQ ((int) getParameter (*restored, "MIDI Device ID"), key);
    }

    processor->setMidiTriggerDeviceInfo ({}, {});
    EXPECT_EQ (getParameter (*processor, "MIDI Device ID"), 0.0f);
    EXPECT_EQ (getParameter (*processor, "MIDI Device Name"), 0.0f);
}
