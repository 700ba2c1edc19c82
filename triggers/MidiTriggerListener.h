#pragma once

#include <juce_core/juce_core.h>

/** Receives the trigger notes that passed a MidiManager's note and device
    filter. Always called on the message thread. A listener removes itself
    from the manager before it is destroyed. */
class MidiTriggerListener
{
public:
    virtual ~MidiTriggerListener() = default;

    virtual void onTriggerNoteOn (int note, const juce::String& deviceIdentifier, const juce::String& deviceName) = 0;
    virtual void onTriggerNoteOff (int note, const juce::String& deviceIdentifier, const juce::String& deviceName) = 0;
};
