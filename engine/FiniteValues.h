#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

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

    /** Stores a normalised value as the framework's own setValue() does, unless
        it is no finite number; returns false, having changed nothing, then. A
        boolean is stored as exactly 0 or 1 (0.5 and above is on). Any thread:
        no allocation, no lock. The caller tells its valueChanged(). */
    bool store (juce::AudioParameterFloat& parameter, float normalisedValue) noexcept;
    bool store (juce::AudioParameterInt& parameter, float normalisedValue) noexcept;
    bool store (juce::AudioParameterChoice& parameter, float normalisedValue) noexcept;
    bool store (juce::AudioParameterBool& parameter, float normalisedValue) noexcept;

    /** A restored state or a loaded preset, with the "value" of every parameter
        child that no parameter would take (no finite number, or a number beyond
        a float's range, which the framework turns into an infinity) replaced by
        the value that parameter holds now. The parameter refuses such a value
        and keeps its own; the tree must then say so too, or the next save would
        write the stray number and a restore of that would give a new instance
        its default where this one kept its value. */
    juce::ValueTree withRefusedValuesKept (const juce::ValueTree& newState,
                                           juce::AudioProcessorValueTreeState& parameters);
}
