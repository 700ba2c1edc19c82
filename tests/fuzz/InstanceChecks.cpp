/*
 * Invariant checks shared by the fuzz targets on a plug-in instance. Snapshots of parameter values
 * and preset name (Values), together with the saved state block, let a refused operation be
 * checked for leaving everything as it was. ParameterTable checks each ranged parameter for a
 * finite value inside its range. checkSaveAndRestore settles an instance, checks that its saved
 * block passes the validator and holds exactly one PARAM child per parameter, then restores it
 * into a fresh instance and compares the two. Every broken invariant goes to
 * FuzzEnvironment::fail, which aborts.
 */
#include "InstanceChecks.h"

#include "FuzzEnvironment.h"
#include "engine/StateBlockValidator.h"

#include <cmath>
#include <cstring>

namespace
{
    // Nine significant digits tell any two floats apart, and the raw bits separate -0 from +0 and
    // one NaN from another; 1.0f shows bits 0x3f800000.
    juce::String describeValue (float value)
    {
        juce::uint32 bits = 0;
        std::memcpy (&bits, &value, sizeof (bits));
        return juce::String (value, 9) + " (bits 0x" + juce::String::toHexString ((int) bits) + ")";
    }

    juce::String hexOf (const juce::MemoryBlock& block)
    {
        // At most the first 4096 bytes; a group size of 0 puts no spaces between them.
        return juce::String::toHexString (block.getData(), (int) juce::jmin ((size_t) 4096, block.getSize()), 0);
    }
}

// Empty when equal, otherwise the first difference only. The ids are compared first, in order, so
// that index i names the same parameter in both.
juce::String InstanceChecks::Values::differenceFrom (const Values& other) const
{
    if (ids != other.ids)
        return "the parameter lists differ";

    for (int i = 0; i < ids.size(); ++i)
    {
        const auto a = values[i];
        const auto b = other.values[i];

        // Bit for bit apart from the sign of zero; NaN never equals itself here.
        if (! (a == b))
            return "\"" + ids[i] + "\" is " + describeValue (a) + ", not " + describeValue (b);
    }

    if (presetName != other.presetName)
        return "the preset name is \"" + presetName + "\", not \"" + other.presetName + "\"";

    return {};
}

juce::String InstanceChecks::Values::describe() const
{
    juce::String text;

    for (int i = 0; i < ids.size(); ++i)
        text << "  " << ids[i] << " = " << describeValue (values[i]) << "\n";

    text << "  preset name = \"" << presetName << "\"\n";
    return text;
}

// Reads each ranged parameter's unnormalised value from the tree state, in getParameters() order;
// other parameters are skipped. A missing raw value is NaN, so it never compares equal.
InstanceChecks::Values InstanceChecks::valuesOf (VarnockAudioProcessor& instance)
{
    Values result;

    for (auto* parameter : instance.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto* raw = instance.apvts.getRawParameterValue (ranged->paramID);
            result.ids.add (ranged->paramID);
            result.values.add (raw != nullptr ? raw->load() : std::nanf (""));
        }
    }

    result.presetName = instance.getCurrentPresetName();
    return result;
}

juce::MemoryBlock InstanceChecks::saveState (VarnockAudioProcessor& instance)
{
    juce::MemoryBlock block;
    instance.getStateInformation (block);
    return block;
}

// The state is saved before the values are read.
InstanceChecks::FullState InstanceChecks::capture (VarnockAudioProcessor& instance)
{
    auto block = saveState (instance);
    return { valuesOf (instance), std::move (block) };
}

std::unique_ptr<VarnockAudioProcessor> InstanceChecks::makeInstance()
{
    auto instance = std::make_unique<VarnockAudioProcessor>();
    // Handoffs and messages posted during construction run before any check sees the instance.
    FuzzEnvironment::settle (*instance);
    return instance;
}

void InstanceChecks::checkParameters (VarnockAudioProcessor& instance, const juce::String& context)
{
    ParameterTable (instance).check (context);
}

// Holds pointers into the instance, so it is valid only while the instance lives.
InstanceChecks::ParameterTable::ParameterTable (VarnockAudioProcessor& instance)
{
    for (auto* parameter : instance.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            entries.push_back ({ ranged, instance.apvts.getRawParameterValue (ranged->paramID) });
}

// Finiteness is checked first, then the range: with a range of 0 to 10, a value of 12 or a
// normalised 1.2 fails.
void InstanceChecks::ParameterTable::check (const juce::String& context) const
{
    for (const auto& entry : entries)
    {
        const auto& range = entry.parameter->getNormalisableRange();
        const auto value = entry.value != nullptr ? entry.value->load() : std::nanf ("");
        const auto normalised = entry.parameter->getValue();

        if (! std::isfinite (value) || ! std::isfinite (normalised))
            FuzzEnvironment::fail (context + ": \"" + entry.parameter->paramID + "\" holds " + describeValue (value)
                                   + ", normalised " + describeValue (normalised));

        if (value < range.start || value > range.end || normalised < 0.0f || normalised > 1.0f)
            FuzzEnvironment::fail (context + ": \"" + entry.parameter->paramID + "\" holds " + describeValue (value)
                                   + ", normalised " + describeValue (normalised) + ", outside "
                                   + juce::String (range.start) + " to " + juce::String (range.end));
    }
}

// The values are compared before the bytes, so a changed parameter is reported by name rather than
// as a hex dump.
void InstanceChecks::checkUnchanged (const FullState& before, VarnockAudioProcessor& instance, const juce::String& context)
{
    const auto after = capture (instance);

    if (const auto difference = after.values.differenceFrom (before.values); difference.isNotEmpty())
        FuzzEnvironment::fail (context + " was refused, yet changed the instance: " + difference);

    if (after.block != before.block)
        FuzzEnvironment::fail (context + " was refused, yet changed the saved state:\n  before "
                               + hexOf (before.block) + "\n  after  " + hexOf (after.block));
}

// Takes ownership and returns the restored instance, so the caller continues with it. The original
// is destroyed before the fresh one is made, so the two never exist at once.
std::unique_ptr<VarnockAudioProcessor> InstanceChecks::checkSaveAndRestore (std::unique_ptr<VarnockAudioProcessor> instance,
                                                                           const juce::String& context)
{
    FuzzEnvironment::settle (*instance);
    checkParameters (*instance, context);

    const auto saved = capture (*instance);

    if (! StateBlockValidator::isAcceptable (saved.block.getData(), saved.block.getSize()))
        FuzzEnvironment::fail (context + ": the state the instance saved is refused by its own reader:\n"
                               + saved.values.describe() + "  block " + hexOf (saved.block));

    // Only what the plug-in writes: one "PARAM" child for each parameter. A
    // child of another type, or a second one, would still set a parameter.
    const auto tree = juce::ValueTree::readFromData (saved.block.getData(), saved.block.getSize());
    juce::StringArray ids;

    for (const auto& child : tree)
    {
        const auto id = child.getProperty ("id").toString();

        // A child with no "id" property reads as an empty id, which names no parameter, so it
        // fails here as well.
        if (! child.hasType ("PARAM") || instance->apvts.getParameter (id) == nullptr || ids.contains (id))
            FuzzEnvironment::fail (context + ": the saved state holds a child the plug-in does not write: "
                                   + child.getType().toString() + " \"" + id + "\"\n" + saved.values.describe());

        ids.add (id);
    }

    // Every child names a distinct, known parameter, so a count equal to the instance's parameter
    // count means none is missing.
    if (ids.size() != instance->getParameters().size())
        FuzzEnvironment::fail (context + ": the saved state lacks a parameter:\n" + saved.values.describe());

    instance.reset();

    auto fresh = makeInstance();
    fresh->setStateInformation (saved.block.getData(), (int) saved.block.getSize());
    FuzzEnvironment::settle (*fresh);
    checkParameters (*fresh, context + ", restored");

    const auto restored = valuesOf (*fresh);

    // Compares against the values read when the state was saved, the preset name included.
    if (const auto difference = restored.differenceFrom (saved.values); difference.isNotEmpty())
        FuzzEnvironment::fail (context + ": a fresh instance restored from the saved state differs: " + difference
                               + "\nsaved:\n" + saved.values.describe() + "restored:\n" + restored.describe());

    return fresh;
}

// Stops at the first NaN or infinity; a buffer with no channels or no samples counts as finite.
bool InstanceChecks::isFinite (const juce::AudioBuffer<float>& buffer) noexcept
{
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (samples[i]))
                return false;
    }

    return true;
}
