#pragma once

#include "engine/Params.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <type_traits>
#include <utility>

/** What the plug-in's parameters do with a value that is no finite number.

    Hosts send NaN and infinities (the VST3 and LV2 wrappers pass a host's NaN
    straight on), as a normalised value or, through the LV2 wrapper, in the
    parameter's own units. The framework's parameter classes store what
    arrives: a float parameter then holds NaN, a boolean holds whatever it was
    sent, and an integer or a choice rounds the NaN by reading its low bits,
    so it lands on 0 or on some other number, in range or not. A state saved
    then is one the plug-in's own reader refuses, and a whole session is lost.

    Every parameter of the plug-in refuses such a value instead: the write
    changes nothing, and the parameter keeps what it held. */
namespace FiniteValues
{
    /** The given range for the framework's conversions, with every value that is
        no finite number turned into NaN on the way to 0 to 1. Snapping such a
        value gives NaN, so convertTo0to1() of it is NaN, and the write that
        follows (the LV2 wrapper converts a host's value in units first) is
        refused by the parameter's setValue(). A proportion that is no number
        converts to the range's start, so a text asked for it is a real one. */
    juce::NormalisableRange<float> refusingNonFinite (const juce::NormalisableRange<float>& finiteRange);

    /** The whole numbers from minimum to maximum as the framework's integer and
        choice parameters convert them, rounding half to even, except at the top
        of int: 2147483647 is held by a float as 2^31, which the framework's
        rounding wraps round to the bottom of int. This keeps it at the top. */
    juce::NormalisableRange<float> wholeNumbers (int minimum, int maximum);

    /** A restored state or a loaded preset, with the "value" of every parameter
        child that no parameter would take (no finite number, or a number beyond
        a float's range, which the framework turns into an infinity) replaced by
        the value that parameter holds now. The parameter refuses such a value
        and keeps its own; the tree must then say so too, or the next save would
        write the stray number and a restore of that would give a new instance
        its default where this one kept its value. */
    juce::ValueTree withRefusedValuesKept (const juce::ValueTree& newState,
                                           juce::AudioProcessorValueTreeState& parameters);

    /** Where the framework's parameter keeps its value, for FiniteParameter
        alone (see FiniteValues.cpp for how, and why it is needed). */
    std::atomic<float>& heldValue (juce::AudioParameterFloat&) noexcept;
    std::atomic<float>& heldValue (juce::AudioParameterInt&) noexcept;
    std::atomic<float>& heldValue (juce::AudioParameterChoice&) noexcept;
    std::atomic<float>& heldValue (juce::AudioParameterBool&) noexcept;
}

/** One of the framework's parameter classes, refusing what is no finite number.

    Every host write ends in setValue(), which this replaces: a value that is
    no finite number changes nothing, and any other is stored and announced
    as the framework's own setValue() (private, so it cannot be called from
    here) does it, through getNormalisableRange(), which this replaces with
    the refusing range: a value in units that is no finite number becomes NaN
    there, and is then refused. A boolean is stored as exactly 0 or 1 (0.5
    and above is on), where the framework's own would keep the raw value a
    host wrote and hand it back from getValue(), while its state says 0 or 1.

    The first argument is the finite range of the values; the others go to
    the framework's constructor. */
template <typename FrameworkParameter>
class FiniteParameter : public FrameworkParameter
{
public:
    template <typename... FrameworkArguments>
    explicit FiniteParameter (const juce::NormalisableRange<float>& finiteRange, FrameworkArguments&&... arguments)
        : FrameworkParameter (std::forward<FrameworkArguments> (arguments)...),
          refusingRange (FiniteValues::refusingNonFinite (finiteRange))
    {
    }

    const juce::NormalisableRange<float>& getNormalisableRange() const override   { return refusingRange; }

private:
    /** Any thread, as the framework's own: no allocation, no lock. */
    void setValue (float newValue) override
    {
        if (! std::isfinite (newValue))
            return;

        if constexpr (std::is_base_of_v<juce::AudioParameterBool, FrameworkParameter>)
        {
            FiniteValues::heldValue (*this).store (newValue >= 0.5f ? 1.0f : 0.0f);
            this->valueChanged (this->get());
        }
        else
        {
            const auto stored = this->convertFrom0to1 (newValue);
            FiniteValues::heldValue (*this).store (stored);

            if constexpr (std::is_base_of_v<juce::AudioParameterFloat, FrameworkParameter>)
                this->valueChanged (stored);
            else
                this->valueChanged (Params::toInt (stored)); // not get(), which wraps the top of int round to the bottom
        }
    }

    const juce::NormalisableRange<float> refusingRange;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FiniteParameter)
};
