#include "EngineFixture.h"
#include "editor/ParameterAttachments.h"
#include "engine/StateBlockValidator.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <vector>

namespace
{
    struct ParameterRow
    {
        const char* id;
        const char* name;
        float minimum, maximum, defaultValue;
        bool automatable;
    };

    const ParameterRow layout[] = {
        { "Dim Level",             "Dim Level",             -60.0f, 0.0f,          0.0f,   true  },
        { "Talk Section",          "Talk Section",          0.0f,   1.0f,          0.0f,   true  },
        { "Plugin Function",       "Plugin Function",       0.0f,   2.0f,          0.0f,   false },
        { "Push To Talk Sources",  "Push To Talk Sources",  0.0f,   2.0f,          0.0f,   false },
        { "Mic Muted Toggle",      "Mic Muted Toggle",      0.0f,   1.0f,          1.0f,   true  },
        { "Mic Muted Latch",       "Mic Muted Latch",       0.0f,   1.0f,          0.0f,   true  },
        { "Mic Muted Auto",        "Mic Muted Auto",        0.0f,   1.0f,          0.0f,   true  },
        { "Mic Muted Auto Rev",    "Mic Muted Auto Rev",    0.0f,   1.0f,          0.0f,   true  },
        { "CompactMode",           "Compact Mode",          0.0f,   1.0f,          0.0f,   true  },
        { "Keyboard Key Code",     "Keyboard Key Code",     0.0f,   2147483647.0f, 0.0f,   true  },
        { "Keyboard Display Text", "Keyboard Display Text", 0.0f,   255.0f,        0.0f,   true  },
        { "MIDI Display Text",     "MIDI Display Text",     -1.0f,  127.0f,        -1.0f,  true  },
        { "MIDI Key Code",         "MIDI Key Code",         -1.0f,  127.0f,        -1.0f,  true  },
        { "MIDI Device ID",        "MIDI Device ID",        0.0f,   2147483647.0f, 0.0f,   true  },
        { "MIDI Device Name",      "MIDI Device Name",      0.0f,   2147483647.0f, 0.0f,   true  },
        { "Compact Window Width",  "Compact Window Width",  484.0f, 764.0f,        764.0f, true  },
        { "Compact Window Height", "Compact Window Height", 288.0f, 415.0f,        415.0f, true  },
        { "Menu Bar Icon Visible", "Menu Bar Icon Visible", 0.0f,   1.0f,          1.0f,   false },
        { "Tool Tips Enabled",     "Tool Tips Enabled",     0.0f,   1.0f,          0.0f,   false },
    };
}

TEST_F (EngineTest, KeyTableMapsEveryKeyToItsId)
{
    const char* expected[] = { "Dim Level", "Plugin Function", "Talk Section", "Push To Talk Modes",
                               "Push To Talk Sources", "Mic Muted Toggle", "Mic Muted Latch", "Mic Muted Auto",
                               "Mic Muted Auto Rev", "Keyboard Key Code", "Keyboard Display Text",
                               "MIDI Display Text", "MIDI Key Code", "MIDI Device ID", "MIDI Device Name",
                               "Compact Window Width", "Compact Window Height", "Menu Bar Icon Visible",
                               "Tool Tips Enabled" };

    ASSERT_EQ (Params::GetParams().size(), 19u);

    for (int key = 0; key < 19; ++key)
        EXPECT_EQ (Params::GetParams().at ((Params::Names) key), juce::String (expected[key])) << key;

    const auto processor = makeProcessor();
    EXPECT_EQ (processor->apvts.getParameter ("Push To Talk Modes"), nullptr);
}

TEST_F (EngineTest, LayoutListsNineteenParametersInOrderWithRangesDefaultsAndAutomation)
{
    const auto processor = makeProcessor();
    const auto& parameters = processor->getParameters();

    ASSERT_EQ (parameters.size(), 19);

    for (int i = 0; i < 19; ++i)
    {
        const auto& row = layout[i];
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);

        SCOPED_TRACE (row.id);
        EXPECT_EQ (parameter->getParameterID(), juce::String (row.id));
        EXPECT_EQ (parameter->getName (100), juce::String (row.name));
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_EQ (parameter->isAutomatable(), row.automatable);
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().start, row.minimum);
        EXPECT_FLOAT_EQ (parameter->getNormalisableRange().end, row.maximum);
        EXPECT_TRUE (parameter->getLabel().isEmpty());
        EXPECT_FALSE (parameter->isMetaParameter());

        // The default given by the constructor's preference push is the table's too.
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue);
        EXPECT_FLOAT_EQ (processor->apvts.getRawParameterValue (row.id)->load(), row.defaultValue);
    }
}

TEST_F (EngineTest, ValuesSnapToStepAndRangeAndShowTheFrameworkTexts)
{
    const auto processor = makeProcessor();

    struct Case { const char* id; float written; float stored; const char* text; };
    const Case cases[] = {
        { "Dim Level",            -12.34f, -12.3f, "-12.3" },
        { "MIDI Key Code",        200.0f,  127.0f, "127" },
        { "Compact Window Width", 300.0f,  484.0f, "484" },
        { "Plugin Function",      1.0f,    1.0f,   "MIC CHANNEL" },
        { "Push To Talk Sources", 2.0f,    2.0f,   "MIDI CONTROLLER" },
        { "Talk Section",         1.0f,    1.0f,   "On" },
        { "Mic Muted Toggle",     0.0f,    0.0f,   "Off" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* parameter = processor->apvts.getParameter (c.id);
        // Out-of-range values arrive as normalised values outside 0 to 1.
        const auto& range = parameter->getNormalisableRange();
        parameter->setValueNotifyingHost ((c.written - range.start) / (range.end - range.start));

        EXPECT_NEAR (getParameter (*processor, c.id), c.stored, 1.0e-4f);
        EXPECT_EQ (parameter->getCurrentValueAsText(), juce::String (c.text));
    }

    // Typed text is read back into the range as the host's value entry does.
    auto* dim = processor->apvts.getParameter ("Dim Level");
    EXPECT_NEAR (dim->convertFrom0to1 (dim->getValueForText ("-7.25")), -7.2f, 0.051f);
}

namespace
{
    /** Keeps the last value each parameter reported to the tree's listeners. */
    struct LastValues : public juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String& id, float value) override
        {
            const juce::ScopedLock lock (mutex);
            values[id] = value;
        }

        float get (const juce::String& id) const
        {
            const juce::ScopedLock lock (mutex);
            const auto it = values.find (id);
            return it != values.end() ? it->second : std::nanf ("");
        }

        juce::CriticalSection mutex;
        std::map<juce::String, float> values;
    };

    std::vector<juce::AudioParameterBool*> booleansOf (juce::AudioProcessor& processor)
    {
        std::vector<juce::AudioParameterBool*> result;

        for (auto* parameter : processor.getParameters())
            if (auto* boolean = dynamic_cast<juce::AudioParameterBool*> (parameter))
                result.push_back (boolean);

        return result;
    }
}

/*  Hosts that fuzz or draw automation curves send booleans values between 0
    and 1. Whatever arrives, what the host reads back, what the tree and its
    listeners hold, what the state saves and what a restore gives must all be
    the same 0 or 1 (0.5 rounds up, as the framework's own snapping does). */
TEST_F (EngineTest, BooleansHoldExactlyOffOrOnWhateverValueArrives)
{
    struct Case { float sent, held; };
    const Case cases[] = { { 0.82f, 1.0f }, { 0.3f, 0.0f }, { 0.5f, 1.0f }, { 1.0f, 1.0f }, { 0.0f, 0.0f } };

    struct Path
    {
        const char* name;
        std::function<void (juce::AudioProcessorParameter&, float)> send;
    };

    const Path paths[] = {
        { "setValueNotifyingHost", [] (juce::AudioProcessorParameter& p, float v) { p.setValueNotifyingHost (v); } },
        // What the VST3 and LV2 wrappers do on the host's audio thread.
        { "setValue on another thread", [] (juce::AudioProcessorParameter& p, float v)
          {
              TestHelpers::runOnOtherThread ([&p, v]
              {
                  p.setValue (v);
                  p.sendValueChangedMessageToListeners (v);
              });
          } },
    };

    const auto numBooleans = booleansOf (*makeProcessor()).size();
    ASSERT_EQ (numBooleans, 8u);

    // One boolean per processor: switching the automatic modes ends a latched
    // talk, which is no part of what is held here.
    for (const auto& path : paths)
        for (const auto& c : cases)
            for (size_t index = 0; index < numBooleans; ++index)
            {
                const auto processor = makeProcessor();
                auto* boolean = booleansOf (*processor)[index];
                const auto& id = boolean->getParameterID();
                SCOPED_TRACE (id + ", " + path.name + ", sent " + juce::String (c.sent));

                LastValues heard;
                processor->apvts.addParameterListener (id, &heard);

                // From the other side, so the value sent is a change.
                boolean->setValueNotifyingHost (1.0f - c.held);
                path.send (*boolean, c.sent);

                // As a host and the wrappers see it: the boolean's own getValue() is private.
                const juce::AudioProcessorParameter& asHostSeesIt = *boolean;
                EXPECT_EQ (asHostSeesIt.getValue(), c.held) << "what the host reads back";
                EXPECT_EQ (boolean->get(), c.held == 1.0f);
                EXPECT_EQ (processor->apvts.getRawParameterValue (id)->load(), c.held);
                EXPECT_EQ (heard.get (id), c.held) << "what the tree's listeners heard";

                juce::MemoryBlock saved;
                processor->getStateInformation (saved);
                const auto savedTree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
                EXPECT_EQ ((float) savedTree.getChildWithProperty ("id", id)["value"], c.held) << "what the state saved";

                const auto restored = makeProcessor();
                restored->setStateInformation (saved.getData(), (int) saved.getSize());
                EXPECT_EQ (restored->apvts.getParameter (id)->getValue(), c.held) << "what a restore gives";
                EXPECT_EQ (restored->apvts.getRawParameterValue (id)->load(), c.held);

                processor->apvts.removeParameterListener (id, &heard);
            }
}

namespace
{
    /** What a host (or a wrapper passing a host's number on) may send that is
        no number at all. The framework rounds a NaN to an integer by reading
        its low bits, so NaNs with payloads there turn into other integers. */
    struct NonFinite { const char* name; float value; };

    const NonFinite nonFiniteValues[] = {
        { "NaN",                 std::numeric_limits<float>::quiet_NaN() },
        { "NaN with payload 1",  TestHelpers::floatFromBits (0x7fc00001u) },
        { "negative NaN 4",      TestHelpers::floatFromBits (0xffc00004u) },
        { "+inf",                std::numeric_limits<float>::infinity() },
        { "-inf",                -std::numeric_limits<float>::infinity() },
    };

    /** The ways a value reaches a parameter: the VST3 wrapper's controller
        and processor paths and the LV2 wrapper end in setValueNotifyingHost,
        the LV2 one after converting the host's value from the parameter's own
        units; a host's automation comes on its render thread. */
    struct WritePath
    {
        const char* name;
        std::function<void (juce::RangedAudioParameter&, float)> write;
    };

    const WritePath writePaths[] = {
        { "setValueNotifyingHost", [] (juce::RangedAudioParameter& p, float v) { p.setValueNotifyingHost (v); } },
        { "inside a gesture", [] (juce::RangedAudioParameter& p, float v)
          {
              p.beginChangeGesture();
              p.setValueNotifyingHost (v);
              p.endChangeGesture();
          } },
        { "setValue on a render thread", [] (juce::RangedAudioParameter& p, float v)
          {
              TestHelpers::runOnOtherThread ([&p, v]
              {
                  p.setValue (v);
                  p.sendValueChangedMessageToListeners (v);
              });
          } },
        { "in the parameter's units, as the LV2 wrapper writes", [] (juce::RangedAudioParameter& p, float v)
          {
              const auto normalised = p.convertTo0to1 (v);

              if (normalised != p.getValue())
                  p.setValueNotifyingHost (normalised);
          } },
    };

    /** Everything of a parameter that a host, the tree or the plug-in reads. */
    struct Held
    {
        float normalised = 0.0f, raw = 0.0f;
        int framework = 0;   // the framework's own integer: get() or getIndex()
        juce::String text;
    };

    Held heldBy (VarnockAudioProcessor& processor, juce::RangedAudioParameter& parameter)
    {
        Held held;
        held.normalised = parameter.getValue();
        held.raw = processor.apvts.getRawParameterValue (parameter.paramID)->load();
        held.text = parameter.getCurrentValueAsText();

        if (auto* integer = dynamic_cast<juce::AudioParameterInt*> (&parameter))
            held.framework = integer->get();
        else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&parameter))
            held.framework = choice->getIndex();
        else if (auto* boolean = dynamic_cast<juce::AudioParameterBool*> (&parameter))
            held.framework = boolean->get() ? 1 : 0;
        else if (auto* number = dynamic_cast<juce::AudioParameterFloat*> (&parameter))
            held.framework = juce::roundToInt (number->get() * 10.0f);

        return held;
    }

    ::testing::AssertionResult sameHeld (const Held& before, const Held& after)
    {
        if (before.normalised == after.normalised && before.raw == after.raw
            && before.framework == after.framework && before.text == after.text)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure()
            << "held " << before.normalised << " (" << before.raw << ", " << before.framework << ", \"" << before.text
            << "\"), now " << after.normalised << " (" << after.raw << ", " << after.framework << ", \"" << after.text << "\")";
    }

    juce::RangedAudioParameter& rangedAt (VarnockAudioProcessor& processor, int index)
    {
        return *dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[index]);
    }
}

/*  A host's NaN once stayed in "Dim Level", and the state saved with it was
    one the plug-in's own reader refuses: the next session lost everything.
    No parameter may take a value that is no number, by whatever path. */
TEST_F (EngineTest, ValuesThatAreNoNumberChangeNoParameterWhateverPathTheyTake)
{
    const auto processor = makeProcessor();
    const auto numParameters = processor->getParameters().size();
    ASSERT_EQ (numParameters, 19);

    // Away from the defaults, so that a write that falls back to either end shows.
    std::vector<float> startValues;

    for (int i = 0; i < numParameters; ++i)
    {
        auto& parameter = rangedAt (*processor, i);
        const auto start = parameter.paramID == "Push To Talk Sources" ? 1.0f   // MIDI: no key capture
                         : parameter.getDefaultValue() < 0.5f ? 0.63f : 0.37f;
        parameter.setValueNotifyingHost (start);
        startValues.push_back (parameter.getValue());
    }

    TestHelpers::deliverPostedMessages();

    for (const auto& path : writePaths)
        for (const auto& nonFinite : nonFiniteValues)
            for (int i = 0; i < numParameters; ++i)
            {
                auto& parameter = rangedAt (*processor, i);
                SCOPED_TRACE (parameter.paramID + ", " + nonFinite.name + ", " + path.name);

                const auto before = heldBy (*processor, parameter);
                path.write (parameter, nonFinite.value);
                const auto after = heldBy (*processor, parameter);
                EXPECT_TRUE (sameHeld (before, after));

                // The next case starts where this one should have left it.
                if (! sameHeld (before, after))
                    parameter.setValueNotifyingHost (startValues[(size_t) i]);
            }

    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    EXPECT_TRUE (StateBlockValidator::isAcceptable (saved.getData(), saved.getSize()))
        << "the plug-in's own reader refuses the state it saves";
}

/*  "Keyboard Key Code", "MIDI Device ID" and "MIDI Device Name" reach
    2147483647, which a float holds only as 2^31: the framework's integer
    conversion wrapped that to the bottom, so a host's 1.0 stored 0. */
TEST_F (EngineTest, WidestIntegersStoreTheirTopAndEveryReaderGetsItBack)
{
    for (const auto* id : { "Keyboard Key Code", "MIDI Device ID", "MIDI Device Name" })
    {
        SCOPED_TRACE (id);
        const auto processor = makeProcessor();
        auto* parameter = processor->apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr);

        parameter->setValueNotifyingHost (1.0f);

        EXPECT_EQ (parameter->getValue(), 1.0f) << "what the host reads back";
        EXPECT_EQ (Params::toInt (getParameter (*processor, id)), 2147483647) << "what the processor reads";
        EXPECT_EQ (Params::toInt (parameter->convertFrom0to1 (parameter->getValue())), 2147483647) << "what the key capture reads";
        EXPECT_EQ (parameter->getCurrentValueAsText(), juce::String ("2147483647"));
        EXPECT_EQ (parameter->getValueForText ("2147483647"), 1.0f);

        // What the trigger section's attachment hands its key box.
        int shown = 0;
        ParameterAttachment attachment (*parameter, [&shown] (float value) { shown = Params::toInt (value); });
        attachment.sendInitialUpdate();
        EXPECT_EQ (shown, 2147483647);

        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        const auto restored = makeProcessor();
        restored->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (restored->apvts.getParameter (id)->getValue(), 1.0f) << "what a restore gives";
        EXPECT_EQ (Params::toInt (getParameter (*restored, id)), 2147483647);

        // The float just below the top, and a value a float holds exactly, stay themselves.
        for (const auto value : { 2147483520.0f, 16777215.0f })
        {
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
            EXPECT_EQ (getParameter (*processor, id), value);
            EXPECT_EQ (parameter->getCurrentValueAsText(), juce::String ((juce::int64) value));
        }
    }
}
