#pragma once

#include "engine/FiniteValues.h"

/** An on/off parameter that holds exactly 0 or 1, whatever a host sent.

    The framework's boolean keeps the raw value a host writes (0.82 from a
    fuzzing host or an automation curve, or NaN) and hands it back from
    getValue(), while its state, its tree and a restore hold the snapped 1:
    the host and the plug-in then disagree about the same parameter. Storing
    the snapped value makes the host's read-back, the tree, the tree's
    listeners and the saved state agree; 0.5 counts as on, as it does for
    get() and for the framework's own snapping. A value that is no finite
    number changes nothing (see FiniteParameter). */
class SwitchParameter : public FiniteParameter<juce::AudioParameterBool>
{
public:
    SwitchParameter (const juce::ParameterID& parameterID,
                     const juce::String& parameterName,
                     bool defaultValue,
                     const juce::AudioParameterBoolAttributes& attributes = {});

    ~SwitchParameter() override = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SwitchParameter)
};
