#include "engine/AppliedState.h"

#include "engine/SafeXml.h"
#include "engine/StateBlockValidator.h"

#include <map>

namespace
{
    const juce::Identifier& parameterType()
    {
        static const juce::Identifier type ("PARAM");
        return type;
    }

    const juce::Identifier& idProperty()
    {
        static const juce::Identifier name ("id");
        return name;
    }

    const juce::Identifier& valueProperty()
    {
        static const juce::Identifier name ("value");
        return name;
    }
}

juce::ValueTree AppliedState::keepWrittenChildren (const juce::ValueTree& state,
                                                   const juce::AudioProcessorValueTreeState& parameters)
{
    if (! state.isValid())
        return {};

    // The index of the last child naming each parameter.
    std::map<juce::String, int> lastChildOf;

    for (int i = 0; i < state.getNumChildren(); ++i)
    {
        const auto child = state.getChild (i);

        if (! child.hasType (parameterType()))
            continue;

        const auto id = child.getProperty (idProperty()).toString();

        if (parameters.getParameter (id) != nullptr)
            lastChildOf[id] = i;
    }

    if ((int) lastChildOf.size() == state.getNumChildren())
        return state;

    juce::ValueTree kept (state.getType());
    kept.copyPropertiesFrom (state, nullptr);

    for (int i = 0; i < state.getNumChildren(); ++i)
    {
        const auto child = state.getChild (i);

        if (! child.hasType (parameterType()))
            continue;

        const auto found = lastChildOf.find (child.getProperty (idProperty()).toString());

        if (found != lastChildOf.end() && found->second == i)
            kept.appendChild (child.createCopy(), nullptr);
    }

    return kept;
}

bool AppliedState::savesWithinLimits (const juce::ValueTree& state,
                                      const juce::AudioProcessorValueTreeState& parameters)
{
    if (! state.isValid())
        return false;

    // Every state the plug-in makes, and every preset it lists, is far under
    // the limits: text takes at most six bytes for each of the block's (with
    // room for the layout), and the room added below for each parameter and
    // the name is a few kilobytes at most.
    {
        juce::MemoryOutputStream plain;
        state.writeToStream (plain);

        if ((juce::int64) plain.getDataSize() * 8 + 65536 <= SafeXml::maxDocumentBytes - presetWrapperBytes)
            return true;
    }

    // The largest the next saves can write. A save writes every parameter's
    // value, either as it was restored or as the number the parameter holds
    // now; a preset carries it back as text. So each value is measured as text
    // of the largest of those forms: at least that of any number, more when
    // the value itself takes more, as bytes or as escaped text. A state saved
    // or carried back measures no larger than the one it came from, so what is
    // accepted once is accepted again.
    const auto roomFor = [] (const juce::var& value)
    {
        constexpr int anyNumber = 32; // 24 characters of a double, and the bytes or quotes around them
        juce::MemoryOutputStream bytes;
        value.writeToStream (bytes);

        const auto format = juce::XmlElement::TextFormat().withoutHeader().singleLine();
        juce::XmlElement element ("x");
        const auto empty = element.toString (format).getNumBytesAsUTF8();
        element.setAttribute ("v", value.toString());
        const auto escaped = element.toString (format).getNumBytesAsUTF8() - empty;

        return juce::jmax (anyNumber, (int) bytes.getDataSize(), (int) escaped);
    };

    auto largest = state.createCopy();

    // A preset load or save writes its own name: one a file name can hold,
    // each byte of it escaped in the widest way.
    constexpr int longestPresetNameBytes = 255, widestEscape = 6;
    const auto nameRoom = juce::jmax (longestPresetNameBytes * widestEscape,
                                      roomFor (largest.getProperty (presetNameProperty())));
    largest.setProperty (presetNameProperty(), juce::String::repeatedString ("0", nameRoom), nullptr);

    for (auto* parameter : parameters.processor.getParameters())
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            continue;

        auto child = largest.getChildWithProperty (idProperty(), ranged->paramID);

        if (! child.isValid())
        {
            child = juce::ValueTree (parameterType(), { { idProperty(), ranged->paramID } });
            largest.appendChild (child, nullptr);
        }

        const auto room = roomFor (child.getProperty (valueProperty()));
        child.setProperty (valueProperty(), juce::String::repeatedString ("0", room), nullptr);
    }

    const auto fitsABlock = [] (const juce::ValueTree& tree)
    {
        juce::MemoryOutputStream block;
        tree.writeToStream (block);
        return block.getDataSize() <= StateBlockValidator::maxBlockBytes;
    };

    auto xml = largest.createXml();

    // Read back from a preset, every value is text, which may take more room
    // than the number it was.
    if (xml == nullptr || ! fitsABlock (largest) || ! fitsABlock (juce::ValueTree::fromXml (*xml)))
        return false;

    // A preset holds the state one level down, as its own file writes it.
    juce::XmlElement preset ("VRKPreset");
    preset.addChildElement (xml.release());

    return (juce::int64) preset.toString().getNumBytesAsUTF8() + presetWrapperBytes <= SafeXml::maxDocumentBytes;
}

juce::ValueTree AppliedState::prepare (const juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters)
{
    auto kept = keepWrittenChildren (state, parameters);
    return savesWithinLimits (kept, parameters) ? kept : juce::ValueTree();
}
