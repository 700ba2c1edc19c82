#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** What a PresetManager needs from the instance it serves. The processor
    implements it; tests use a fake. All calls come on the message thread. */
class PresetTarget
{
public:
    virtual ~PresetTarget() = default;

    /** The live parameters and their state tree: saved into presets, and read
        after a load for the trigger source, the MIDI note and the function. */
    virtual juce::AudioProcessorValueTreeState& getParameterState() = 0;

    /** Replaces the parameter state with a preset's tree (of type "Parameters"),
        which brings a current preset name of its own. */
    virtual void applyPresetState (const juce::ValueTree& newState) = 0;

    /** The loaded preset's trigger source is the MIDI controller: hand the note
        to the MIDI manager with no device filter, make the trigger source the
        MIDI controller, take the note, clear the learned device's identifier
        and name. Does nothing when there is no MIDI manager. */
    virtual void applyMidiTriggerFromPreset (int note) = 0;

    /** Makes the name the current preset name (creating the property on first use). */
    virtual void setCurrentPresetName (const juce::String& name) = 0;

    /** A preset was applied: post the editor's trigger-section refresh (when an
        editor is open) and the keyboard trigger's re-arm. */
    virtual void presetLoaded() = 0;
};
