#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** What a restored host state and a loaded preset may hand to the parameters.

    The framework's AudioProcessorValueTreeState takes a value from every child
    of any type whose "id" names a parameter, the last one winning, so a child
    the plug-in never writes could set any parameter behind every check made on
    the "PARAM" children (a preset could change the instance's function). The
    plug-in writes one "PARAM" child per parameter, holding "id" and "value":
    only such children are applied. Any other child, or one whose id names no
    parameter (as a parameter of an older version would), is ignored; of several
    "PARAM" children for one parameter only the last is kept, the one the
    framework applied and an earlier version went on saving into.

    A state the plug-in accepts must also save in a form its own readers accept:
    the restore adds a child for each parameter the state lacks and every save
    may write a value again, so a state too close to the limits is refused.
    The preset path and the state path share this code. */
namespace AppliedState
{
    /** The state with only the children the plug-in writes, in their order;
        the root's properties are kept. */
    juce::ValueTree keepWrittenChildren (const juce::ValueTree& state,
                                         const juce::AudioProcessorValueTreeState& parameters);

    /** True when the state, once every parameter has a child holding its
        value, still fits a host's state block and a preset file (with room for
        the preset's own attributes and name). */
    bool savesWithinLimits (const juce::ValueTree& state,
                            const juce::AudioProcessorValueTreeState& parameters);

    /** keepWrittenChildren, or an invalid tree when the result would not save
        within the limits. */
    juce::ValueTree prepare (const juce::ValueTree& state, const juce::AudioProcessorValueTreeState& parameters);

    /** The root property that holds the current preset name, as the
        processor's CurrentPresetName stores it. */
    inline const juce::Identifier& presetNameProperty()
    {
        static const juce::Identifier name ("currentMicPreset");
        return name;
    }

    /** The room a preset file leaves around its state: the declaration, the
        root element with its name, function and version. */
    constexpr int presetWrapperBytes = 4096;
}
