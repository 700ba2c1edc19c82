#include "engine/SwitchParameter.h"

#include "engine/FiniteValues.h"

SwitchParameter::SwitchParameter (const juce::ParameterID& parameterID,
                                  const juce::String& parameterName,
                                  bool defaultValue,
                                  const juce::AudioParameterBoolAttributes& attributes)
    : juce::AudioParameterBool (parameterID, parameterName, defaultValue, attributes),
      refusingRange (FiniteValues::refusingNonFinite (juce::AudioParameterBool::getNormalisableRange()))
{
}

void SwitchParameter::setValue (float newValue)
{
    if (FiniteValues::store (*this, newValue))
        valueChanged (get());
}
