#include "engine/SwitchParameter.h"

SwitchParameter::SwitchParameter (const juce::ParameterID& parameterID,
                                  const juce::String& parameterName,
                                  bool defaultValue,
                                  const juce::AudioParameterBoolAttributes& attributes)
    // The framework's boolean range: off and on, one step apart.
    : FiniteParameter ({ 0.0f, 1.0f, 1.0f }, parameterID, parameterName, defaultValue, attributes)
{
}
