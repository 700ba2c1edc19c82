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

    // The largest the next saves can write: a further child for every
    // parameter, holding a double of the longest text, stands for the child a
    // restore adds and for a value written again in another form. The strings
    // themselves are shared with the state, not copied.
    auto largest = state.createCopy();

    for (auto* parameter : parameters.processor.getParameters())
        if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter))
            largest.appendChild (juce::ValueTree (parameterType(), { { idProperty(), ranged->paramID },
                                                                    { valueProperty(), -1.2345678901234567e-300 } }),
                                 nullptr);

    juce::MemoryOutputStream block;
    largest.writeToStream (block);

    if (block.getDataSize() > StateBlockValidator::maxBlockBytes)
        return false;

    // A preset holds the state one level down, as its own file writes it.
    auto xml = largest.createXml();

    if (xml == nullptr)
        return false;

    juce::XmlElement preset ("VRKPreset");
    preset.addChildElement (xml.release());

    return (juce::int64) preset.toString().getNumBytesAsUTF8() + presetWrapperBytes <= SafeXml::maxDocumentBytes;
}

juce::ValueTree AppliedState::prepare (const juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters)
{
    auto kept = keepWrittenChildren (state, parameters);
    return savesWithinLimits (kept, parameters) ? kept : juce::ValueTree();
}
