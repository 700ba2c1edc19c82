/*
 * Builds the finite-value float and integer parameters on FiniteParameter, and a 0 to 2147483647
 * integer that turns its values to text, reads text back and counts its steps itself. Every number
 * it shows goes through Params::toInt, so the top value, held by the float as 2^31, shows and
 * reads back as 2147483647.
 */
#include "engine/NumberParameters.h"

// The same range goes both to FiniteParameter and on to the framework's float parameter.
FiniteFloatParameter::FiniteFloatParameter (const juce::ParameterID& parameterID,
                                            const juce::String& parameterName,
                                            const juce::NormalisableRange<float>& valueRange,
                                            float defaultValue,
                                            const juce::AudioParameterFloatAttributes& attributes)
    : FiniteParameter (valueRange, parameterID, parameterName, valueRange, defaultValue, attributes)
{
}

//==============================================================================
IntegerParameter::IntegerParameter (const juce::ParameterID& parameterID,
                                    const juce::String& parameterName,
                                    int minimum, int maximum, int defaultInteger,
                                    const juce::AudioParameterIntAttributes& attributes)
    : FiniteParameter (FiniteValues::wholeNumbers (minimum, maximum),
                       parameterID, parameterName, minimum, maximum, defaultInteger, attributes)
{
}

//==============================================================================
WideIntegerParameter::WideIntegerParameter (const juce::ParameterID& parameterID, const juce::String& parameterName)
    : IntegerParameter (parameterID, parameterName, 0, 2147483647, 0)
{
}

juce::String WideIntegerParameter::getText (float normalisedValue, int maximumLength) const
{
    // Normalised 1.0 becomes 2^31 as a float, and toInt saturates it to 2147483647. The 64-bit
    // cast picks the String constructor for a wide integer.
    const juce::String text ((juce::int64) Params::toInt (convertFrom0to1 (normalisedValue)));
    // A maximumLength of zero or less keeps the whole text.
    return maximumLength > 0 ? text.substring (0, maximumLength) : text;
}

float WideIntegerParameter::getValueForText (const juce::String& text) const
{
    // The text is parsed as 64 bits, so a number past int is clamped rather than wrapped. For
    // example, "3000000000" reads 2147483647, and "-5" reads 0.
    const auto number = juce::jlimit ((juce::int64) 0, (juce::int64) 2147483647, text.trim().getLargeIntValue());
    return convertTo0to1 ((float) number);
}

int WideIntegerParameter::getNumSteps() const
{
    // More steps than an int counts: as many as a parameter without steps has.
    return juce::AudioProcessor::getDefaultNumParameterSteps();
}
