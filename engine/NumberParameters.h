#pragma once

#include "engine/FiniteValues.h"

/** The framework's float parameter, refusing what is no finite number (see
    FiniteValues): such a write changes nothing. */
class FiniteFloatParameter : public FiniteParameter<juce::AudioParameterFloat>
{
public:
    FiniteFloatParameter (const juce::ParameterID& parameterID,
                          const juce::String& parameterName,
                          const juce::NormalisableRange<float>& valueRange,
                          float defaultValue,
                          const juce::AudioParameterFloatAttributes& attributes);

    ~FiniteFloatParameter() override = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FiniteFloatParameter)
};

/** The framework's integer parameter, refusing what is no finite number (see
    FiniteValues), and rounding without the framework's wrap at the top of int. */
class IntegerParameter : public FiniteParameter<juce::AudioParameterInt>
{
public:
    IntegerParameter (const juce::ParameterID& parameterID,
                      const juce::String& parameterName,
                      int minimum, int maximum, int defaultInteger,
                      const juce::AudioParameterIntAttributes& attributes = {});

    ~IntegerParameter() override = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IntegerParameter)
};

/** An integer from 0 to 2147483647, the widest range there is.

    A float holds 2147483647 only as 2^31, which no int holds: the framework's
    own conversions of it to int wrap or are undefined, so this shows, reads
    and counts its values itself, and the top reads back as 2147483647. Read
    its value with Params::toInt, never with get(), which still wraps the top
    round to the bottom. Below 2^24 a float holds every integer; above it, the
    nearest one it holds. */
class WideIntegerParameter : public IntegerParameter
{
public:
    WideIntegerParameter (const juce::ParameterID& parameterID, const juce::String& parameterName);

    ~WideIntegerParameter() override = default;

private:
    juce::String getText (float normalisedValue, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    int getNumSteps() const override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WideIntegerParameter)
};
