/*
 * Runs a seeded random walk over one processor and checks after each step that every value stays a
 * number within its range and that the saved state passes StateBlockValidator, holds one PARAM
 * child per parameter, and restores every value into a new processor. Each step takes one of the
 * kinds in Kind: host writes (normalised, from another thread, or in units), gestures, attached
 * slider, switch and menu controls, restores of earlier saves or of crafted trees, preset save and
 * load, and preset name changes. writeHolding records the first non-finite write that changed a
 * parameter, and check reports it first. Every block that passes check is kept so later steps can
 * restore it. The fixed seeds run as a parameterised suite, and a separate test replays a seed
 * taken from the environment.
 */
#include "EngineFixture.h"
#include "editor/ParameterAttachments.h"
#include "engine/PresetManager.h"
#include "engine/StateBlockValidator.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <random>
#include <vector>

/*  Whatever a host, a file or the window writes, the state the instance saves
    next must be one its own reader accepts, and must restore every value it
    holds into a new instance: a refused state costs the user the whole
    session. A seeded random walk over those writes checks it after every
    step, together with what no write may do: leave a parameter holding no
    number or a value outside its range.

    A failing walk prints its seed and steps; VARNOCK_STATE_WALK_SEED=<seed>
    replays one seed alone (the test named FromTheEnvironment). */

namespace
{
    using Random = std::mt19937;

    // Each step runs a full check, which builds a new processor for the round trip, so this count
    // sets the cost of each walk.
    constexpr int stepsPerWalk = 120;
    // The suite's range is built from this array's size, so adding a seed adds a test.
    const unsigned fixedSeeds[] = { 2101u, 2102u, 2103u, 2104u };

    int pick (Random& random, int count)
    {
        // Draws from 0 to count - 1 inclusive; count must be at least 1, which is why the restore
        // of a saved block checks for an empty list first.
        return std::uniform_int_distribution<int> (0, count - 1) (random);
    }

    double uniform (Random& random, double low, double high)
    {
        // The upper bound is excluded, as with any uniform_real_distribution.
        return std::uniform_real_distribution<double> (low, high) (random);
    }

    /** A normalised value as hosts send them: inside 0 to 1, outside it, at
        its edges, tiny, huge, or no number at all. */
    float hostileNormalised (Random& random)
    {
        // Values at and just beyond the 0 and 1 edges, signed zero, subnormals, and the float
        // extremes.
        const float specials[] = {
            0.0f, -0.0f, 1.0f, 0.5f, -1.0f, 2.0f, 0.99999994f, 1.0000001f,
            1.0e-40f, -1.0e-40f, std::numeric_limits<float>::denorm_min(),
            std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(), 1.0e30f
        };

        // The non-finite values, including two NaNs built from bit patterns through floatFromBits.
        const float nonFinite[] = {
            std::numeric_limits<float>::quiet_NaN(), TestHelpers::floatFromBits (0x7fc00001u), TestHelpers::floatFromBits (0xffc00004u),
            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()
        };

        // A quarter of draws are non-finite and a quarter are specials. The other half is uniform
        // over -0.5 to 1.5, a width of 2, so half of those land inside 0 to 1.
        switch (pick (random, 4))
        {
            case 0:  return nonFinite[pick (random, (int) std::size (nonFinite))];
            case 1:  return specials[pick (random, (int) std::size (specials))];
            default: break;
        }

        return (float) uniform (random, -0.5, 1.5);
    }

    /** A value in a parameter's own units, as the LV2 wrapper and a slider take them. */
    double hostileInUnits (Random& random, const juce::NormalisableRange<float>& range)
    {
        // Worked in double so a wide float range cannot overflow; a range of 0 to 10 gives a span
        // of 10, and case 0 then draws from -10 to 20.
        const auto span = (double) range.end - (double) range.start;

        switch (pick (random, 4))
        {
            case 0:  return uniform (random, range.start - span, range.end + span);
            case 1:  return pick (random, 2) == 0 ? (double) range.start : (double) range.end;
            // Maps a hostile normalised value straight onto the range, ignoring any skew, so
            // non-finite and out-of-range values also reach the units path.
            case 2:  return (double) range.start + (double) hostileNormalised (random) * span;
            // Passes a normalised-looking value as if it were in units.
            default: return (double) hostileNormalised (random);
        }
    }

    /** A "value" as a restored state or a preset may carry it. */
    juce::var hostileStoredValue (Random& random, const juce::NormalisableRange<float>& range)
    {
        // Values above the largest float, or negative ones below its lowest, so they overflow when
        // narrowed to float.
        const double hugeOnes[] = { 1.0e39, -1.0e39, 1.0e300, std::numeric_limits<double>::max(), 3.5e38, -3.5e38 };
        const double tinyOnes[] = { 1.0e-310, std::numeric_limits<double>::denorm_min(), -0.0, 1.0e-45 };
        // Text values that may or may not parse as numbers.
        const char* texts[] = { "", "abc", "1e39", "-1e39", "12", "-60.5", "2147483647", "0x10", "nan", "-inf" };

        // Ten kinds, each equally likely: numbers in and around the range, its edges, huge and
        // tiny doubles, NaN or infinity, ints, 64-bit ints, bools, and text.
        switch (pick (random, 10))
        {
            case 0:  return uniform (random, range.start - (range.end - range.start), range.end + (range.end - range.start));
            case 1:  return pick (random, 2) == 0 ? (double) range.start : (double) range.end;
            case 2:  return hugeOnes[pick (random, (int) std::size (hugeOnes))];
            case 3:  return tinyOnes[pick (random, (int) std::size (tinyOnes))];
            case 4:  return pick (random, 2) == 0 ? std::numeric_limits<double>::quiet_NaN()       // refused, whole
                                                  : std::numeric_limits<double>::infinity();
            case 5:  return (int) std::uniform_int_distribution<std::int64_t> (std::numeric_limits<int>::min(),
                                                                                std::numeric_limits<int>::max()) (random);
            case 6:  return (juce::int64) std::uniform_int_distribution<std::int64_t> (std::numeric_limits<std::int64_t>::min(),
                                                                                        std::numeric_limits<std::int64_t>::max()) (random);
            case 7:  return pick (random, 2) == 0;
            // A number given as text, up to ten units beyond either end of the range.
            case 8:  return juce::String (uniform (random, range.start - 10.0, range.end + 10.0));
            default: return juce::String (texts[pick (random, (int) std::size (texts))]);
        }
    }

    juce::String describe (float value)
    {
        // All NaNs would print alike, so their bits are printed in hex to tell payloads and signs
        // apart.
        if (std::isnan (value))
        {
            std::uint32_t bits;
            std::memcpy (&bits, &value, sizeof (bits));
            return "NaN(0x" + juce::String::toHexString ((int) bits) + ")";
        }

        // Nine significant digits are enough to tell any two floats apart.
        return juce::String (value, 9);
    }

    /** Not the framework's text of a double, which converts a NaN to int. */
    juce::String describe (const juce::var& value)
    {
        // Anything that is not a double is printed quoted, so the log tells text from numbers.
        if (! value.isDouble())
            return value.toString().quoted();

        char text[32];
        // The printf %.17g format gives enough digits to tell doubles apart and prints NaN and
        // infinity as text.
        std::snprintf (text, sizeof (text), "%.17g", (double) value);
        return text;
    }

    /** Controls attached to an instance's parameters as the window attaches its own. */
    struct AttachedControls
    {
        // Only "Dim Level" gets a slider; every bool parameter gets a toggle and every choice
        // parameter a combo box. Each is named by its parameter ID, which the log then prints.
        explicit AttachedControls (VarnockAudioProcessor& processor)
        {
            dimAttachment = std::make_unique<SliderAttachment> (processor.apvts, "Dim Level", dimKnob);

            for (auto* parameter : processor.getParameters())
            {
                // Assumes every parameter is a RangedAudioParameter, as parameterAt does.
                const auto& id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID;

                if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
                {
                    auto& button = *buttons.add (new juce::ToggleButton (id));
                    buttonAttachments.add (new ButtonAttachment (processor.apvts, id, button));
                }
                else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
                {
                    auto& menu = *menus.add (new juce::ComboBox (id));
                    // Item IDs start at 1 because a ComboBox does not accept 0 as an item ID.
                    menu.addItemList (choice->choices, 1);
                    menuAttachments.add (new ComboBoxAttachment (processor.apvts, id, menu));
                }
            }
        }

        // All attachments are released before any control they watch; member order alone would
        // destroy the menus before the button attachments.
        ~AttachedControls()
        {
            menuAttachments.clear();
            buttonAttachments.clear();
            dimAttachment.reset();
        }

        juce::Slider dimKnob;
        std::unique_ptr<SliderAttachment> dimAttachment;
        juce::OwnedArray<juce::ToggleButton> buttons;
        juce::OwnedArray<ButtonAttachment> buttonAttachments;
        juce::OwnedArray<juce::ComboBox> menus;
        juce::OwnedArray<ComboBoxAttachment> menuAttachments;
    };

    juce::RangedAudioParameter& parameterAt (VarnockAudioProcessor& processor, int index)
    {
        // Index order follows getParameters, which check relies on to pair each parameter of the
        // source with the same one in the restored processor.
        return *dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
    }

    struct ParameterValues
    {
        // Both lists are indexed as getParameters is.
        std::vector<float> normalised, raw;
    };

    ParameterValues valuesOf (VarnockAudioProcessor& processor)
    {
        ParameterValues values;

        for (int i = 0; i < processor.getParameters().size(); ++i)
        {
            auto& parameter = parameterAt (processor, i);
            values.normalised.push_back (parameter.getValue());
            values.raw.push_back (processor.apvts.getRawParameterValue (parameter.paramID)->load());
        }

        return values;
    }
}

class StateWalk : public EngineTest
{
protected:
    // The controls hold attachments to the source's state, so they go before the processor does.
    void TearDown() override
    {
        controls.reset();
        source.reset();
        EngineTest::TearDown();
    }

    void walk (unsigned seed)
    {
        Random random (seed);
        source = makeProcessor();
        controls = std::make_unique<AttachedControls> (*source);
        // The log starts with the seed, so a failure message is enough to replay the walk.
        log = "seed " + juce::String (seed) + ":";

        for (int step = 0; step < stepsPerWalk; ++step)
        {
            takeStep (random);
            // Posted messages and handoffs are delivered before the check, so asynchronous updates
            // have landed when values are read.
            settle();

            const auto result = check();

            if (! result)
            {
                FAIL() << result.message() << "\nafter step " << step << " of the walk of " << log;
                return;
            }
        }
    }

private:
    // numKinds counts the kinds and is passed to pick; each of the eleven kinds is equally likely.
    enum Kind { hostWrite, renderWrite, unitsWrite, gesture, knob, button, menu,
                savedRestore, craftedRestore, preset, presetName, numKinds };

    void note (const juce::String& text)    { log << "\n  " << text; }

    /** A write of no number must leave the parameter as it was. */
    template <typename Write>
    void writeHolding (juce::RangedAudioParameter& parameter, float value, Write&& write)
    {
        // The range of a finite write is left to check; only a non-finite value must leave the
        // parameter unchanged.
        const auto before = parameter.getValue();
        write();
        const auto after = parameter.getValue();

        // Written as a negated == so that a NaN left behind counts as a change; only the first
        // violation is kept.
        if (! std::isfinite (value) && ! (after == before) && violation.isEmpty())
            violation = "a write of " + describe (value) + " took \"" + parameter.paramID + "\" from "
                      + describe (before) + " to " + describe (after);
    }

    void takeStep (Random& random)
    {
        auto& processor = *source;
        const auto numParameters = processor.getParameters().size();
        // The parameter is drawn before the kind, so each step uses the same number of draws up to
        // here, whichever kind follows.
        auto& parameter = parameterAt (processor, pick (random, numParameters));

        switch ((Kind) pick (random, numKinds))
        {
            case hostWrite:
            {
                const auto value = hostileNormalised (random);
                note ("host writes " + describe (value) + " to \"" + parameter.paramID + "\"");
                writeHolding (parameter, value, [&] { parameter.setValueNotifyingHost (value); });
                break;
            }

            case renderWrite:
            {
                const auto value = hostileNormalised (random);
                note ("host writes " + describe (value) + " to \"" + parameter.paramID + "\" on its render thread");
                writeHolding (parameter, value, [&]
                {
                    // Sets the value and informs listeners from another thread, as a host writing
                    // from its render thread would, bypassing setValueNotifyingHost.
                    TestHelpers::runOnOtherThread ([&parameter, value]
                    {
                        parameter.setValue (value);
                        parameter.sendValueChangedMessageToListeners (value);
                    });
                });
                break;
            }

            case unitsWrite:
            {
                // The LV2 wrapper's path: the host's value in the parameter's units.
                const auto value = (float) hostileInUnits (random, parameter.getNormalisableRange());
                note ("host writes " + describe (value) + " in its units to \"" + parameter.paramID + "\"");
                writeHolding (parameter, value, [&]
                {
                    // A non-finite or out-of-range value in units reaches convertTo0to1 unchanged,
                    // and the write happens only when the result differs from the current value.
                    const auto normalised = parameter.convertTo0to1 (value);

                    if (normalised != parameter.getValue())
                        parameter.setValueNotifyingHost (normalised);
                });
                break;
            }

            case gesture:
            {
                note ("a gesture on \"" + parameter.paramID + "\":");
                // Between one and three writes, each with its own non-finite check, inside one
                // gesture.
                parameter.beginChangeGesture();

                for (int i = 0, n = 1 + pick (random, 3); i < n; ++i)
                {
                    const auto value = hostileNormalised (random);
                    note ("  " + describe (value));
                    writeHolding (parameter, value, [&] { parameter.setValueNotifyingHost (value); });
                }

                parameter.endChangeGesture();
                break;
            }

            case knob:
            {
                // The value is in Dim Level's units; the synchronous notification makes the
                // attachment write the parameter before writeHolding reads it back.
                const auto value = hostileInUnits (random, processor.apvts.getParameter ("Dim Level")->getNormalisableRange());
                note ("the dim knob is set to " + describe ((float) value));
                writeHolding (*processor.apvts.getParameter ("Dim Level"), (float) value,
                              [&] { controls->dimKnob.setValue (value, juce::sendNotificationSync); });
                break;
            }

            case button:
            {
                auto& toggle = *controls->buttons[pick (random, controls->buttons.size())];
                note ("a click on the switch of \"" + toggle.getName() + "\"");
                // Flips whichever state the switch shows, notifying at once so the attached
                // parameter changes within this step.
                toggle.setToggleState (! toggle.getToggleState(), juce::sendNotificationSync);
                break;
            }

            case menu:
            {
                auto& box = *controls->menus[pick (random, controls->menus.size())];
                // Any item of the menu, by its zero-based index.
                const auto index = pick (random, box.getNumItems());
                note ("the menu of \"" + box.getName() + "\" chooses item " + juce::String (index));
                box.setSelectedItemIndex (index, juce::sendNotificationSync);
                break;
            }

            case savedRestore:
            {
                // Only the steps before the first check that passes find no saved block, and then
                // this step does nothing.
                if (savedBlocks.empty())
                    break;

                const auto index = (size_t) pick (random, (int) savedBlocks.size());
                // One block is stored per check that passes, so the index also numbers the check
                // that saved it.
                note ("the host restores the state saved after check " + juce::String ((int) index));
                processor.setStateInformation (savedBlocks[index].getData(), (int) savedBlocks[index].getSize());
                break;
            }

            case craftedRestore:
                restoreCraftedState (random);
                break;

            case preset:
            {
                // The rounded function value picks which manager the preset goes to: the output
                // manager for the output channel, otherwise the mic manager.
                const auto function = juce::roundToInt (processor.apvts.getRawParameterValue ("Plugin Function")->load());
                auto& manager = function == Params::outputChannel ? *processor.outputPresetManager : *processor.micPresetManager;
                // Only three names, so later saves overwrite presets already saved.
                const auto name = "Walk " + juce::String (pick (random, 3));
                note ("preset \"" + name + "\" saved and loaded");

                // Whatever the instance holds was accepted: it saves, and loads back.
                if (! manager.savePreset (name))
                    violation = "the preset \"" + name + "\" cannot be saved";
                else if (! manager.loadPreset (name))
                    violation = "the preset \"" + name + "\" was saved but does not load";

                break;
            }

            case presetName:
            {
                // An empty name, a plain one, one with quote and angle bracket characters, and
                // non-ASCII text given as UTF-8 bytes.
                const char* names[] = { "", "Evening Show", "Late: \"Live\" <B>", "Übertragung \xe2\x80\x94 Süd" };
                const auto name = juce::String::fromUTF8 (names[pick (random, (int) std::size (names))]);
                note ("the current preset name becomes \"" + name + "\"");
                processor.setCurrentPresetName (name);
                break;
            }

            case numKinds:
                break;
        }
    }

    /** A state as an old session, another host or a hostile file may hold it. */
    void restoreCraftedState (Random& random)
    {
        auto& processor = *source;
        // Builds the same layout that check requires of a saved state: PARAM children carrying an
        // id and a value.
        juce::ValueTree tree ("Parameters");
        juce::String described;

        for (int i = 0; i < processor.getParameters().size(); ++i)
        {
            // One parameter in three is left out, so partial states are restored as well.
            if (pick (random, 3) == 0)
                continue;

            auto& parameter = parameterAt (processor, i);
            const auto value = hostileStoredValue (random, parameter.getNormalisableRange());
            juce::ValueTree child ("PARAM");
            child.setProperty ("id", parameter.paramID, nullptr);
            child.setProperty ("value", value, nullptr);
            tree.appendChild (child, nullptr);
            described << " \"" << parameter.paramID << "\"=" << describe (value);

            // Now and then a child the plug-in never writes: of another type,
            // a second one for the parameter, or one naming no parameter. Only
            // the last "PARAM" child for a parameter may count.
            if (pick (random, 8) == 0)
            {
                const char* types[] = { "X", "PARAM", "PARAM" };
                const auto kind = pick (random, 3);
                const auto extra = hostileStoredValue (random, parameter.getNormalisableRange());
                const auto id = kind == 2 ? juce::String ("Old Knob") : parameter.paramID;
                tree.addChild (juce::ValueTree (types[kind], { { "id", id }, { "value", extra } }),
                               pick (random, 2) == 0 ? -1 : tree.getNumChildren() - 1, nullptr);
                described << " and <" << types[kind] << " \"" << id << "\"=" << describe (extra) << ">";
            }
        }

        juce::MemoryBlock block;
        {
            // The stream is destroyed before the block is read, so its written size is final.
            juce::MemoryOutputStream stream (block, false);
            tree.writeToStream (stream);
        }

        // Judged before the restore, so the test knows whether the processor must refuse the
        // block.
        const auto accepted = StateBlockValidator::isAcceptable (block.getData(), block.getSize());
        note (juce::String ("the host restores a state it made") + (accepted ? "" : " (refused)") + ":" + described);

        // Kept so that a refused block can be shown to have changed nothing.
        const auto before = valuesOf (processor);
        processor.setStateInformation (block.getData(), (int) block.getSize());

        // An accepted block may change any value; the check after this step then tests the result.
        if (! accepted)
        {
            const auto after = valuesOf (processor);
            EXPECT_EQ (after.normalised, before.normalised) << "a refused state changed the parameters\n" << log;
        }
    }

    void settle()
    {
        TestHelpers::deliverPostedMessages();
        source->deliverHandoffs();
    }

    ::testing::AssertionResult check()
    {
        auto& processor = *source;
        const auto numParameters = processor.getParameters().size();

        // A violation from this step's writes is reported ahead of the range and round-trip
        // checks.
        if (violation.isNotEmpty())
            return ::testing::AssertionFailure() << violation;

        for (int i = 0; i < numParameters; ++i)
        {
            auto& parameter = parameterAt (processor, i);
            const auto normalised = parameter.getValue();
            const auto raw = processor.apvts.getRawParameterValue (parameter.paramID)->load();
            const auto& range = parameter.getNormalisableRange();

            // The conditions are negated so that a NaN, for which every comparison is false, also
            // fails.
            if (! (normalised >= 0.0f && normalised <= 1.0f) || ! (raw >= range.start && raw <= range.end))
                return ::testing::AssertionFailure() << "\"" << parameter.paramID << "\" holds " << describe (normalised)
                                                     << " (" << describe (raw) << " in its units)";
        }

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);

        if (! StateBlockValidator::isAcceptable (saved.getData(), saved.getSize()))
            return ::testing::AssertionFailure() << "the plug-in's own reader refuses the state it saves";

        // Only what the plug-in writes: one "PARAM" child for each parameter.
        const auto savedTree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
        juce::StringArray ids;

        for (const auto& child : savedTree)
        {
            const auto id = child.getProperty ("id").toString();

            // A child of another type, an id no parameter has, or a second child for one parameter
            // each fail the check.
            if (! child.hasType ("PARAM") || processor.apvts.getParameter (id) == nullptr || ids.contains (id))
                return ::testing::AssertionFailure() << "the saved state holds <" << child.getType().toString()
                                                     << " \"" << id << "\">, which the plug-in does not write";

            ids.add (id);
        }

        // Stored only once the tree checks above have passed, for later restores of saved blocks.
        savedBlocks.push_back (saved);

        // A new processor each time, so nothing from earlier steps can hide a value the state
        // lost.
        const auto restored = makeProcessor();
        restored->setStateInformation (saved.getData(), (int) saved.getSize());
        TestHelpers::deliverPostedMessages();

        // The one value a restore may not take: a second Mic Channel is refused.
        const auto sourceIsMic = Params::isMicFunction (processor.registeredFunction);

        for (int i = 0; i < numParameters; ++i)
        {
            auto& held = parameterAt (processor, i);
            auto& back = parameterAt (*restored, i);
            const auto refusedMic = sourceIsMic && held.paramID == "Plugin Function";
            const auto wanted = refusedMic ? back.convertTo0to1 (0.0f) : held.getValue();
            const auto wantedRaw = refusedMic ? 0.0f : processor.apvts.getRawParameterValue (held.paramID)->load();

            // Compared exactly, normalised and raw: a restore must give back each value bit for
            // bit.
            if (back.getValue() != wanted || restored->apvts.getRawParameterValue (back.paramID)->load() != wantedRaw)
                return ::testing::AssertionFailure() << "\"" << held.paramID << "\" holds " << describe (held.getValue())
                                                     << ", the restored state gives " << describe (back.getValue());
        }

        // The preset name is part of the state and must round-trip too.
        if (restored->getCurrentPresetName() != processor.getCurrentPresetName())
            return ::testing::AssertionFailure() << "the preset name \"" << processor.getCurrentPresetName()
                                                 << "\" came back as \"" << restored->getCurrentPresetName() << "\"";

        return ::testing::AssertionSuccess();
    }

    std::unique_ptr<VarnockAudioProcessor> source;
    std::unique_ptr<AttachedControls> controls;
    std::vector<juce::MemoryBlock> savedBlocks;
    juce::String log, violation;
};

class StateRoundTripWalk : public StateWalk,
                           public ::testing::WithParamInterface<int> {};

TEST_P (StateRoundTripWalk, EverySavedStateIsAcceptedAndRestoresEveryValue)
{
    // The test parameter is an index into fixedSeeds.
    walk (fixedSeeds[GetParam()]);
}

INSTANTIATE_TEST_SUITE_P (Seeds, StateRoundTripWalk, ::testing::Range (0, (int) std::size (fixedSeeds)));

class StateRoundTripWalkReplay : public StateWalk {};

TEST_F (StateRoundTripWalkReplay, FromTheEnvironment)
{
    const auto* seed = std::getenv ("VARNOCK_STATE_WALK_SEED");

    // Skips when the variable is unset or empty, so plain runs do not fail.
    if (seed == nullptr || *seed == 0)
        GTEST_SKIP() << "set VARNOCK_STATE_WALK_SEED to replay a seed";

    // Read in base 10; text that is not a number gives seed 0.
    walk ((unsigned) std::strtoul (seed, nullptr, 10));
}
