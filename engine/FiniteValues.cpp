#include "engine/FiniteValues.h"

#include <cmath>
#include <limits>

namespace
{
    /*  The framework keeps each parameter's value in a private member, and
        its setValue(), the one call every host write ends in, is private as
        well (JUCE 7.0.5): an override of it cannot hand a finite value on to
        the framework's own, and the range alone cannot refuse, since the
        framework clamps an infinity to 0 or 1 before the range sees it. So the
        override stores into that member itself. An explicit instantiation may
        name a private member, since the language does not check access there;
        the friend function that the instantiation defines hands out the
        member's pointer, which is then an ordinary one. Should the framework
        rename the member, this stops compiling; check it on every upgrade. */
    template <typename Tag, typename Tag::Member member>
    struct MemberAccess
    {
        friend typename Tag::Member memberOf (Tag) noexcept { return member; }
    };

    struct FloatValue  { using Member = std::atomic<float> juce::AudioParameterFloat::*;  friend Member memberOf (FloatValue) noexcept; };
    struct IntValue    { using Member = std::atomic<float> juce::AudioParameterInt::*;    friend Member memberOf (IntValue) noexcept; };
    struct ChoiceValue { using Member = std::atomic<float> juce::AudioParameterChoice::*; friend Member memberOf (ChoiceValue) noexcept; };
    struct BoolValue   { using Member = std::atomic<float> juce::AudioParameterBool::*;   friend Member memberOf (BoolValue) noexcept; };

    template struct MemberAccess<FloatValue,  &juce::AudioParameterFloat::value>;
    template struct MemberAccess<IntValue,    &juce::AudioParameterInt::value>;
    template struct MemberAccess<ChoiceValue, &juce::AudioParameterChoice::value>;
    template struct MemberAccess<BoolValue,   &juce::AudioParameterBool::value>;
}

std::atomic<float>& FiniteValues::heldValue (juce::AudioParameterFloat& parameter) noexcept   { return parameter.*memberOf (FloatValue{}); }
std::atomic<float>& FiniteValues::heldValue (juce::AudioParameterInt& parameter) noexcept     { return parameter.*memberOf (IntValue{}); }
std::atomic<float>& FiniteValues::heldValue (juce::AudioParameterChoice& parameter) noexcept  { return parameter.*memberOf (ChoiceValue{}); }
std::atomic<float>& FiniteValues::heldValue (juce::AudioParameterBool& parameter) noexcept    { return parameter.*memberOf (BoolValue{}); }

juce::NormalisableRange<float> FiniteValues::refusingNonFinite (const juce::NormalisableRange<float>& finiteRange)
{
    juce::NormalisableRange<float> range (finiteRange.start, finiteRange.end,
        [finiteRange] (float, float, float proportion)
        {
            return std::isfinite (proportion) ? finiteRange.convertFrom0to1 (proportion) : finiteRange.start;
        },
        [finiteRange] (float, float, float value)
        {
            return std::isfinite (value) ? finiteRange.convertTo0to1 (value) : value;
        },
        [finiteRange] (float, float, float value)
        {
            return std::isfinite (value) ? finiteRange.snapToLegalValue (value) : std::numeric_limits<float>::quiet_NaN();
        });

    range.interval = finiteRange.interval;
    range.skew = finiteRange.skew;
    range.symmetricSkew = finiteRange.symmetricSkew;
    return range;
}

juce::NormalisableRange<float> FiniteValues::wholeNumbers (int minimum, int maximum)
{
    juce::NormalisableRange<float> range ((float) minimum, (float) maximum,
        [] (float start, float end, float proportion) { return juce::jlimit (start, end, proportion * (end - start) + start); },
        [] (float start, float end, float value)      { return juce::jlimit (0.0f, 1.0f, (value - start) / (end - start)); },
        // Adding 0 makes a rounded -0.5 the 0 the framework gives, not -0.
        [] (float start, float end, float value)      { return std::nearbyint (juce::jlimit (start, end, value)) + 0.0f; });

    range.interval = 1.0f;
    return range;
}

juce::ValueTree FiniteValues::withRefusedValuesKept (const juce::ValueTree& newState,
                                                     juce::AudioProcessorValueTreeState& parameters)
{
    static const juce::Identifier idProperty ("id"), valueProperty ("value");
    constexpr auto largestFloat = (double) std::numeric_limits<float>::max();

    auto result = newState;
    auto copied = false;

    for (int i = 0; i < newState.getNumChildren(); ++i)
    {
        const auto child = newState.getChild (i);

        if (! child.hasProperty (valueProperty))
            continue;

        // Compared as a double: a double beyond a float's range is no float.
        const auto value = (double) child.getProperty (valueProperty);

        if (std::isfinite (value) && std::abs (value) <= largestFloat)
            continue;

        const auto* held = parameters.getRawParameterValue (child.getProperty (idProperty).toString());

        if (held == nullptr)
            continue;

        if (! copied)
        {
            result = newState.createCopy();
            copied = true;
        }

        result.getChild (i).setProperty (valueProperty, held->load(), nullptr);
    }

    return result;
}
