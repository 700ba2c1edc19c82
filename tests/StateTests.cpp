/*
 * Checks how the processor saves and restores its state block, including round trips, registration
 * with the talkback manager, clamping of restored values, and refusal of malformed, oversized or
 * binary-bearing blocks without any change to state. It also checks the size limits that state
 * blocks and preset files share. Helpers build blocks by hand as a root tree with "PARAM" children
 * carrying "id" and "value" properties, the form the tests expect getStateInformation to write
 * back. Loops over cases call resetProcessWideState before each case so that mic channel counts
 * and talkback lists left by one case cannot decide the next. Size tests locate the accepting edge
 * by bisection and then check the sizes on both sides of it.
 */
#include "EngineFixture.h"
#include "engine/PresetManager.h"
#include "engine/SafeXml.h"
#include "engine/StateBlockValidator.h"

#include <functional>

namespace
{
    // Starts from an empty block because getStateInformation appends, as the first test shows, so
    // the result holds only the state.
    juce::MemoryBlock saveState (VarnockAudioProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void restore (VarnockAudioProcessor& processor, const juce::MemoryBlock& block)
    {
        // The size is narrowed to int, which holds for every block these tests build, since each
        // stays near or below the validator's limit.
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    /** A state block written by hand, as a host or an old session may hold it. */
    juce::MemoryBlock blockOf (const juce::ValueTree& tree)
    {
        juce::MemoryBlock block;
        // With false, the stream writes from the start of the block instead of after existing
        // content, so the block holds exactly the tree's binary form.
        juce::MemoryOutputStream stream (block, false);
        tree.writeToStream (stream);
        return block;
    }

    // Children are appended in the order given, which matters where a later duplicate must win.
    // Passing another type builds a block whose root the processor must refuse.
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

// Round trip through a second instance, and proof that saving appends to a block that already
// holds bytes.
TEST_F (EngineTest, SavingAppendsAndRestoringBringsEveryValueBack)
{
    const auto source = makeProcessor();
    setParameter (*source, "Dim Level", -20.0f);
    setParameter (*source, "Mic Muted Latch", 1.0f);
    setParameter (*source, "MIDI Key Code", 64.0f);
    setParameter (*source, "Compact Window Width", 600.0f);

    juce::MemoryBlock block ("head", 4);
    source->getStateInformation (block);
    // The first four bytes must still be the prefix, so getStateInformation appends rather than
    // replacing the block's contents.
    EXPECT_EQ (juce::String::fromUTF8 ((const char*) block.getData(), 4), "head");

    const auto state = saveState (*source);
    const auto target = makeProcessor();
    restore (*target, state);

    for (auto* id : { "Dim Level", "Mic Muted Latch", "MIDI Key Code", "Compact Window Width" })
        EXPECT_EQ (getParameter (*target, id), getParameter (*source, id)) << id;

    // Restoring the key code must also update the atomic trigger note, not only the parameter.
    EXPECT_EQ (target->midiTriggerNote.load(), 64);
}

// Only one Mic Channel may exist per process; a second instance restoring the same state is pushed
// back to no function.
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
    // Registration is idempotent: a repeated restore must neither count the instance again nor add
    // it to the mic list twice.
    EXPECT_EQ (VarnockAudioProcessor::micChannelInstanceCount.load(), 1);
    EXPECT_EQ (gTalkbackManager.micProcessors.size(), 1u);

    restore (*second, micState);
    // A refused Mic Channel has its Plugin Function parameter reset to 0 as well, so the parameter
    // and registeredFunction agree.
    EXPECT_EQ (getParameter (*second, "Plugin Function"), 0.0f);
    EXPECT_EQ (second->registeredFunction.load(), Params::none);
    EXPECT_FALSE (gTalkbackManager.isInMicList (second.get()));

    // An Output state makes the Mic Channel an Output Channel.
    restore (*first, blockOf (stateWith ({ { "Plugin Function", 2 } })));
    EXPECT_EQ (first->registeredFunction.load(), Params::outputChannel);
    // Leaving the Mic Channel function removes the instance from the talkback manager's mic list.
    EXPECT_TRUE (gTalkbackManager.micProcessors.empty());
}

TEST_F (EngineTest, RestoreActsOnWhatTheParametersShow)
{
    // The fields function, registered, note and source are the expected Plugin Function parameter,
    // registeredFunction, midiTriggerNote and triggerSource after the restore. For example, 1.6
    // rounds to 2 and becomes an Output Channel, 7 clamps to 2, a key code of 300 clamps to 127,
    // and a source of 9 clamps to 2.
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
        // Each case starts with no registered instances; otherwise an earlier Mic Channel could
        // cause a later case to be refused.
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

// A restore replaces the whole state, so parameters that the block omits return to their defaults
// instead of keeping the values set before.
TEST_F (EngineTest, ParametersMissingFromABlockReturnToTheirDefaults)
{
    const auto processor = makeProcessor();
    setParameter (*processor, "Dim Level", -30.0f);
    setParameter (*processor, "Mic Muted Toggle", 0.0f);

    restore (*processor, blockOf (stateWith ({ { "MIDI Key Code", 12 } })));

    // With no entry in the block, Dim Level returns to 0 and Mic Muted Toggle returns to 1.
    EXPECT_EQ (getParameter (*processor, "Dim Level"), 0.0f);
    EXPECT_EQ (getParameter (*processor, "Mic Muted Toggle"), 1.0f);
    EXPECT_EQ (getParameter (*processor, "MIDI Key Code"), 12.0f);
}

TEST_F (EngineTest, RefusedBlocksChangeNothing)
{
    const auto processor = makeProcessor();
    restore (*processor, blockOf (stateWith ({ { "Plugin Function", 2 }, { "Dim Level", -12.0 } })));

    // A fixed seed makes the noise block the same on every run.
    juce::Random random (1234);
    juce::MemoryBlock noise (4096);
    random.fillBitsRandomly (noise.getData(), noise.getSize());

    // The blocks are random bytes, a single byte, a well-formed tree whose root has the wrong
    // type, and an invalid tree. Each must be refused and leave both the value and the
    // registration unchanged.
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

    // A null pointer with zero size is refused in the same way.
    processor->setStateInformation (nullptr, 0);
    EXPECT_EQ (getParameter (*processor, "Dim Level"), -12.0f);
}

// Root properties that no preset file could hold must cause the whole block to be refused. Saving
// afterwards must still produce a preset that is listed and loads.
TEST_F (EngineTest, AStateThatNoPresetCouldCarryIsRefusedAndPresetsSavedAfterwardsLoad)
{
    const auto processor = makeProcessor();
    restore (*processor, blockOf (stateWith ({ { "Plugin Function", 1 }, { "Dim Level", -12.0 } })));

    struct Case { const char* what; juce::Identifier property; juce::var value; };

    // The first case uses a non-ASCII property name, the second a name containing a colon with
    // base64 text as its value, and the third a control character inside currentOutputPreset.
    const Case cases[] =
    {
        { "non-ASCII letters in a name", juce::String::fromUTF8 ("St\xc3\xa4rke"), 1 },
        { "a name with a colon",         "base64:x", juce::MemoryBlock ("ab", 2).toBase64Encoding() },
        { "a control character",         "currentOutputPreset", "a\x01z" },
    };

    // The mic preset manager is used because the restore above made this instance a Mic Channel.
    auto& presets = *processor->micPresetManager;
    int saved = 0;

    for (const auto& c : cases)
    {
        auto state = stateWith ({ { "Plugin Function", 1 }, { "Dim Level", -30.0 } });
        state.setProperty (c.property, c.value, nullptr);
        // The name is set before each restore so that the check below shows the refused block left
        // it alone.
        processor->setCurrentPresetName ("Before");
        restore (*processor, blockOf (state));

        // Dim Level stays at -12 rather than taking the block's -30, which shows that the block
        // was refused as a whole.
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

// The saved state must read each parameter's live value and carry the preset name as a property of
// the state.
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

// Starting from a block that names only MIDI Key Code, the save must still write one child with a
// value for every parameter.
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
        // Only ranged parameters have a paramID to look up, so every parameter of the processor is
        // required to be one.
        const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);

        const auto child = saved.getChildWithProperty ("id", ranged->paramID);
        ASSERT_TRUE (child.isValid()) << ranged->paramID;
        ASSERT_TRUE (child.hasProperty ("value")) << ranged->paramID << " is saved without its value";
        EXPECT_EQ ((float) child.getProperty ("value"), getParameter (*processor, ranged->paramID)) << ranged->paramID;
    }
}

// The source is stored at once, but the keyboard hook is created only by a task posted to the
// message thread, not inside setStateInformation.
TEST_F (EngineTest, RestoringKeyboardSourceArmsOnlyWhenThePostedTaskRuns)
{
    const auto processor = makeProcessor();
    restore (*processor, blockOf (stateWith ({ { "Plugin Function", 1 }, { "Push To Talk Sources", 1 } })));

    EXPECT_EQ (processor->triggerSource.load(), (int) TriggerSource::keyboard);
    EXPECT_EQ (processor->globalKey, nullptr);

    // globalKey becomes non-null only after pending messages have been delivered.
    TestHelpers::pumpMessages (30);
    EXPECT_NE (processor->globalKey, nullptr);
}

// An empty device string maps to key 0, meaning no device. Every other key falls in 1 to 2^24 - 1,
// so it is an integer that a float parameter holds exactly and that casts back to the same int
// after a save and restore.
TEST_F (EngineTest, DeviceKeysAreSmallNonZeroAndSurviveTheParameterAndTheState)
{
    EXPECT_EQ (VarnockAudioProcessor::deviceKey (""), 0);

    const auto processor = makeProcessor();
    juce::Random random (99);

    for (int i = 0; i < 200; ++i)
    {
        // Random 64-bit numbers give 200 distinct device strings from the fixed seed 99.
        const auto text = "device-" + juce::String (random.nextInt64());
        const auto key = VarnockAudioProcessor::deviceKey (text);
        ASSERT_GT (key, 0);
        ASSERT_LT (key, 1 << 24);

        processor->setMidiTriggerDeviceInfo (text, "Name " + text);
        const auto restored = makeProcessor();
        restore (*restored, saveState (*processor));
        ASSERT_EQ ((int) getParameter (*restored, "MIDI Device ID"), key);
    }

    // Clearing the device info must zero both the ID parameter and the name parameter.
    processor->setMidiTriggerDeviceInfo ({}, {});
    EXPECT_EQ (getParameter (*processor, "MIDI Device ID"), 0.0f);
    EXPECT_EQ (getParameter (*processor, "MIDI Device Name"), 0.0f);
}

namespace
{
    juce::ValueTree childOf (const char* type, const char* id, const juce::var& value)
    {
        // Builds a child of any type, which lets the cases mix "PARAM" children with types the
        // processor must ignore.
        return juce::ValueTree (type, { { "id", id }, { "value", value } });
    }

    juce::ValueTree stateOf (std::initializer_list<juce::ValueTree> children)
    {
        juce::ValueTree tree ("Parameters");

        for (const auto& child : children)
            tree.appendChild (child, nullptr);

        return tree;
    }

    /** The saved state holds what the plug-in writes, and nothing else: a
        "PARAM" child naming a parameter, once for each parameter. */
    void expectOnlyWrittenChildren (VarnockAudioProcessor& processor)
    {
        // Together, the checks for type, known id, no duplicates and a matching count prove
        // exactly one "PARAM" child per parameter.
        const auto block = saveState (processor);
        const auto saved = juce::ValueTree::readFromData (block.getData(), block.getSize());
        ASSERT_TRUE (saved.isValid());

        juce::StringArray ids;

        for (const auto& child : saved)
        {
            const auto id = child.getProperty ("id").toString();
            EXPECT_TRUE (child.hasType ("PARAM")) << child.getType().toString() << " " << id;
            EXPECT_NE (processor.apvts.getParameter (id), nullptr) << id;
            EXPECT_FALSE (ids.contains (id)) << id << " is saved twice";
            ids.add (id);
        }

        // With no duplicates and every id known, equal counts mean no parameter is left out.
        EXPECT_EQ (ids.size(), processor.getParameters().size());
    }

    juce::MemoryBlock fromHex (const char* hex)
    {
        juce::MemoryBlock block;
        // Spaces between hex groups are skipped; the 68-byte assertion below confirms the decoded
        // length.
        block.loadFromHexString (hex);
        return block;
    }

    /** A block of exactly `size` bytes: one long root property and one parameter. */
    juce::MemoryBlock blockOfSize (size_t size, float dimLevel)
    {
        // Builds a block with a single Dim Level child and a "notes" root property of the given
        // length in 'a' characters.
        const auto withText = [dimLevel] (size_t length)
        {
            auto tree = stateOf ({ childOf ("PARAM", "Dim Level", dimLevel) });
            tree.setProperty ("notes", juce::String::repeatedString ("a", (int) length), nullptr);
            return blockOf (tree);
        };

        // The length's own encoding is the same size from 64 KiB to 16 MiB.
        const size_t guess = 1 << 17;
        // Measuring the overhead at 131072 characters and subtracting it from the target gives the
        // text length. This works for any target whose notes length encodes in the same number of
        // bytes, which the size check below confirms.
        const auto overhead = withText (guess).getSize() - guess;
        auto block = withText (size - overhead);
        EXPECT_EQ (block.getSize(), size);
        return block;
    }

    /** The largest size in [accepted, refused) for which accepts holds, found
        by halving: the one nearest the edge. accepts (accepted) must hold. */
    size_t largestAccepted (size_t accepted, size_t refused, const std::function<bool (size_t)>& accepts)
    {
        // The search does not test the upper bound, so it is taken as refused. Acceptance is
        // assumed to be monotonic, which means everything below the edge is accepted and
        // everything above it is refused.
        EXPECT_TRUE (accepts (accepted)) << "the search starts from a size that is refused: " << accepted;

        // The loop keeps accepts (accepted) true and refused above it. For example, with accepted
        // 10 and refused 14, it tests 12, then 13 if 12 is accepted, and stops when the two are
        // adjacent.
        while (refused - accepted > 1)
        {
            // Adding half the gap to the lower bound avoids overflow from summing two large sizes.
            const auto middle = accepted + (refused - accepted) / 2;
            (accepts (middle) ? accepted : refused) = middle;
        }

        return accepted;
    }

    /** A preset file of exactly `size` bytes: one long attribute and two parameters. */
    juce::String presetOfSize (size_t size, const char* name, int function, float dimLevel)
    {
        // Every part of the document except the notes attribute has a fixed length, and each 'a'
        // is one byte in UTF-8.
        const auto withText = [&] (size_t length)
        {
            return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VRKPreset name=\"" + juce::String (name)
                 + "\" function=\"" + juce::String (function) + "\" version=\"1.2.3\">\n  <Parameters notes=\""
                 + juce::String::repeatedString ("a", (int) length) + "\">\n    <PARAM id=\"Dim Level\" value=\""
                 + juce::String (dimLevel) + "\"/>\n    <PARAM id=\"Plugin Function\" value=\"" + juce::String (function)
                 + "\"/>\n  </Parameters>\n</VRKPreset>\n";
        };

        // The overhead is the document's byte count with empty notes, so notes of size - overhead
        // characters give exactly size bytes, as the assertion in the preset test checks.
        const auto overhead = (size_t) withText (0).getNumBytesAsUTF8();
        return withText (size - overhead);
    }
}

TEST_F (EngineTest, OnlyTheChildrenThePluginWritesAreApplied)
{
    // The last "PARAM" child for a parameter is the one applied; any other child is ignored.
    struct Case { const char* what; juce::ValueTree state; const char* id; float expected; };

    // In the third case the "Y" child is the only mention of Dim Level, so Dim Level keeps its
    // default of 0.
    const Case cases[] =
    {
        { "another type after the function",   stateOf ({ childOf ("PARAM", "Plugin Function", 2), childOf ("X", "Plugin Function", 1) }),
          "Plugin Function", 2.0f },
        { "another type after a parameter",    stateOf ({ childOf ("PARAM", "Dim Level", -12.0), childOf ("X", "Dim Level", -40.0) }),
          "Dim Level", -12.0f },
        { "another type alone",                stateOf ({ childOf ("PARAM", "Plugin Function", 2), childOf ("Y", "Dim Level", -40.0) }),
          "Dim Level", 0.0f },
        { "a parameter twice",                 stateOf ({ childOf ("PARAM", "Dim Level", -40.0), childOf ("PARAM", "Dim Level", -12.0) }),
          "Dim Level", -12.0f },
        { "an id that names no parameter",     stateOf ({ childOf ("PARAM", "Old Knob", 3), childOf ("PARAM", "Dim Level", -12.0) }),
          "Dim Level", -12.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        resetProcessWideState();

        const auto processor = makeProcessor();
        restore (*processor, blockOf (c.state));
        EXPECT_EQ (getParameter (*processor, c.id), c.expected);
        // Whatever value is applied, registeredFunction must equal the rounded Plugin Function
        // parameter.
        EXPECT_EQ (processor->registeredFunction.load(), juce::roundToInt (getParameter (*processor, "Plugin Function")));
        expectOnlyWrittenChildren (*processor);

        // Saving and restoring into a new instance must give the same value, so the ignored
        // children leave no trace in the save.
        const auto again = makeProcessor();
        restore (*again, saveState (*processor));
        EXPECT_EQ (getParameter (*again, c.id), c.expected);
    }
}

TEST_F (EngineTest, APresetWithAChildOfAnotherTypeNeverChangesTheFunction)
{
    // The function in the "PARAM" child is the instance's own; the other child names another.
    struct Case { int function; int otherFunction; };
    // Each pair is the function in the "PARAM" child and the value in the "X" child; the last pair
    // pits a Mic Channel against 0.
    const Case cases[] = { { 2, 1 }, { 1, 2 }, { 1, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("function " + juce::String (c.function) + ", the other child " + juce::String (c.otherFunction));
        resetProcessWideState();

        const auto processor = makeProcessor();
        restore (*processor, blockOf (stateWith ({ { "Plugin Function", c.function } })));
        // The restore must register the instance with the function before a preset is loaded.
        ASSERT_EQ (processor->registeredFunction.load(), c.function);

        // A Mic Channel loads from the mic preset manager and an Output Channel from the output
        // manager.
        auto& presets = c.function == Params::micChannel ? *processor->micPresetManager : *processor->outputPresetManager;
        const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VRKPreset name=\"Flip\" function=\""
                        + juce::String (c.function) + "\" version=\"1.2.3\">\n  <Parameters>\n"
                        "    <PARAM id=\"Plugin Function\" value=\"" + juce::String (c.function) + "\"/>\n"
                        "    <X id=\"Plugin Function\" value=\"" + juce::String (c.otherFunction) + "\"/>\n"
                        "  </Parameters>\n</VRKPreset>\n";
        // The file is written straight into the presets directory, so the manager must list it and
        // load it from disk.
        ASSERT_TRUE (presets.getPresetsDirectory().getChildFile ("Flip.xml").replaceWithText (text, false, false, nullptr));

        EXPECT_TRUE (presets.getPresetNames().contains ("Flip"));
        ASSERT_TRUE (presets.loadPreset ("Flip"));
        // Loading posts work to the message thread, which must run before registration and audio
        // are checked.
        EXPECT_TRUE (TestHelpers::deliverPostedMessages());

        EXPECT_EQ (getParameter (*processor, "Plugin Function"), (float) c.function);
        EXPECT_EQ (processor->registeredFunction.load(), c.function);
        EXPECT_EQ (gTalkbackManager.isInMicList (processor.get()), c.function == Params::micChannel);

        // Talk is off: a Mic Channel stays silent, an Output Channel passes its input.
        processConstant (*processor, 4800, 0.5f);
        // Only the final sample of a second block is checked, after an earlier run of 4800 samples
        // at the same constant input.
        const auto block = processConstant (*processor, 480, 0.5f);
        EXPECT_EQ (block.getSample (0, 479), c.function == Params::micChannel ? 0.0f : 0.5f);
        expectOnlyWrittenChildren (*processor);
    }
}

// The limit on block size applies to the state the block leaves behind. A block is accepted only
// if the state saved after it also fits, so the edge lies below maxBlockBytes: sizes of limit and
// limit - 16 are expected to be refused.
TEST_F (EngineTest, ABlockIsAcceptedOnlyWhenTheStateItSavesIsAcceptedInTurn)
{
    constexpr auto limit = StateBlockValidator::maxBlockBytes;

    const auto isAccepted = [] (size_t size)
    {
        resetProcessWideState();
        const auto processor = makeProcessor();
        restore (*processor, blockOfSize (size, -30.0f));
        return getParameter (*processor, "Dim Level") == -30.0f;
    };

    // The edge is searched for in the last 64 KiB below the limit, where limit - 65536 must be
    // accepted.
    const auto largest = largestAccepted (limit - 65536, limit, isAccepted);

    struct Case { size_t size; bool mustBeAccepted; };
    const Case cases[] = { { limit + 1, false }, { limit, false }, { limit - 16, false }, { limit - 65536, true },
                           { largest, true }, { largest + 1, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("a block of " + juce::String ((juce::int64) c.size) + " bytes");
        resetProcessWideState();

        const auto processor = makeProcessor();
        restore (*processor, blockOf (stateWith ({ { "Plugin Function", 2 }, { "Dim Level", -12.0 } })));
        processor->setCurrentPresetName ("Before");
        // Saving here gives a byte copy to compare with the state after a refused block.
        const auto before = saveState (*processor);

        const auto block = blockOfSize (c.size, -30.0f);
        restore (*processor, block);

        const auto accepted = getParameter (*processor, "Dim Level") == -30.0f;
        EXPECT_EQ (accepted, c.mustBeAccepted);

        if (! accepted)
        {
            // A refused block must leave the saved state identical byte for byte, including the
            // preset name and the output function.
            EXPECT_TRUE (saveState (*processor) == before) << "a refused block changed the state";
            continue;
        }

        // What is accepted saves, and the saved form restores and saves as a preset.
        const auto saved = saveState (*processor);
        EXPECT_LE (saved.getSize(), limit);

        const auto again = makeProcessor();
        restore (*again, saved);
        EXPECT_EQ (getParameter (*again, "Dim Level"), -30.0f);
        // The notes property must survive a save and restore at full length, not only the
        // parameter value.
        EXPECT_EQ (again->apvts.state.getProperty ("notes").toString().length(),
                   processor->apvts.state.getProperty ("notes").toString().length());

        EXPECT_TRUE (again->outputPresetManager->savePreset ("Large"));
        EXPECT_TRUE (again->outputPresetManager->getPresetNames().contains ("Large"));
    }
}

TEST_F (EngineTest, APresetIsLoadedOnlyWhenTheStateItLeavesSavesInTurn)
{
    // Preset files have their own byte limit, set by SafeXml rather than by the block validator.
    constexpr auto limit = (size_t) SafeXml::maxDocumentBytes;

    // A size counts as loading only if the preset, written into a fresh Output Channel's
    // directory, loads.
    const auto loads = [] (size_t size)
    {
        resetProcessWideState();
        const auto processor = makeProcessor();
        restore (*processor, blockOf (stateWith ({ { "Plugin Function", 2 } })));
        auto& presets = *processor->outputPresetManager;
        presets.getPresetsDirectory().getChildFile ("Large.xml")
            .replaceWithText (presetOfSize (size, "Large", Params::outputChannel, -30.0f), false, false, nullptr);
        return presets.loadPreset ("Large");
    };

    const auto largestLoaded = largestAccepted (limit - 65536, limit, loads);

    struct Case { size_t size; bool mustLoad; };
    // Beside the sizes just above and below the edge found by search, one fixed size inside the
    // searched range is expected to be refused.
    const Case cases[] = { { limit + 1, false }, { limit, false }, { 1048512, false }, { limit - 65536, true },
                           { largestLoaded, true }, { largestLoaded + 1, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("a preset of " + juce::String ((juce::int64) c.size) + " bytes");
        resetProcessWideState();

        const auto processor = makeProcessor();
        restore (*processor, blockOf (stateWith ({ { "Plugin Function", 2 }, { "Dim Level", -12.0 } })));
        processor->setCurrentPresetName ("Before");
        const auto before = saveState (*processor);

        auto& presets = *processor->outputPresetManager;
        const auto text = presetOfSize (c.size, "Large", Params::outputChannel, -30.0f);
        ASSERT_EQ ((size_t) text.getNumBytesAsUTF8(), c.size);
        ASSERT_TRUE (presets.getPresetsDirectory().getChildFile ("Large.xml").replaceWithText (text, false, false, nullptr));

        const auto listed = presets.getPresetNames().contains ("Large");
        const auto loaded = presets.loadPreset ("Large");
        EXPECT_EQ (loaded, c.mustLoad);
        // The manager must offer only presets that it will load, so being listed and being
        // loadable must agree.
        EXPECT_EQ (listed, loaded);

        if (! loaded)
        {
            EXPECT_TRUE (saveState (*processor) == before) << "a refused preset changed the state";
            continue;
        }

        EXPECT_EQ (getParameter (*processor, "Dim Level"), -30.0f);

        const auto saved = saveState (*processor);
        // A loaded preset must leave a state that fits in a state block, so the host can save and
        // restore it.
        EXPECT_LE (saved.getSize(), StateBlockValidator::maxBlockBytes);

        const auto again = makeProcessor();
        restore (*again, saved);
        EXPECT_EQ (getParameter (*again, "Dim Level"), -30.0f);
        // Loading a preset sets the current preset name, which is saved with the state.
        EXPECT_EQ (again->getCurrentPresetName(), juce::String ("Large"));

        EXPECT_TRUE (presets.savePreset ("Large Again"));
        EXPECT_TRUE (presets.loadPreset ("Large Again"));
    }
}

// Blocks carrying binary values are refused whether the binary value sits on the root or on a
// parameter child. Saving a preset afterwards must still succeed.
TEST_F (EngineTest, ABlockHoldingBinaryDataIsRefusedAndPresetsStillSave)
{
    // A binary root property beside a parameter, as a host could hand it back.
    const auto rootBinary = fromHex ("50617261 6d657465 72730001 01626c6f 62000104 08010203 01015041 52414d00"
                                     "01026964 00010b05 44696d20 4c657665 6c007661 6c756500 01090400 00000000"
                                     "8040c000");
    // The assertion checks only the decoded length of the fixed bytes.
    ASSERT_EQ (rootBinary.getSize(), 68u);

    auto besideTheValue = stateOf ({ childOf ("PARAM", "Dim Level", -33.0) });
    // The binary "extra" property sits on the same child as Dim Level's value.
    besideTheValue.getChild (0).setProperty ("extra", juce::MemoryBlock ("\x01\x02\x03", 3), nullptr);

    const juce::MemoryBlock blocks[] = { rootBinary, blockOf (besideTheValue) };
    int saved = 0;

    for (const auto& block : blocks)
    {
        // The trace reads the counter before it is incremented below, so the blocks are labelled 0
        // and 1.
        SCOPED_TRACE ("block " + juce::String (saved));
        auto processor = makeProcessor();
        restore (*processor, blockOf (stateWith ({ { "Plugin Function", 1 }, { "Dim Level", -12.0 } })));
        const auto before = saveState (*processor);

        restore (*processor, block);
        EXPECT_EQ (getParameter (*processor, "Dim Level"), -12.0f);
        // Byte equality with the earlier save shows the refused block changed neither parameters
        // nor properties.
        EXPECT_TRUE (saveState (*processor) == before);

        const auto name = "After " + juce::String (++saved);
        EXPECT_TRUE (processor->micPresetManager->savePreset (name));
        EXPECT_TRUE (processor->micPresetManager->getPresetNames().contains (name));

        processor.reset(); // a Mic Channel: the next one may take its place
        // The process-wide registration is cleared as well before the next iteration restores a
        // Mic Channel state.
        resetProcessWideState();
    }
}
