#pragma once

#include <juce_core/juce_core.h>

/** Holds the process-wide lock around the framework's system MIDI calls for
    its lifetime.

    On Linux the framework keeps one ALSA sequencer client for the whole
    process: every listing, opening and closing makes it when there is none
    and destroys it when the last user lets go, and starting and stopping an
    input start and stop its one input thread, all without a lock. Two threads
    doing any of these at once corrupt the heap, even where no sequencer
    exists. Hosts build, prepare and destroy instances on several threads at
    once, so every such call of ours is made inside one of these.

    Lock order: a MidiManager's inputLock may be held when this is taken,
    never its filterLock or listenerLock nor a posted task's guard. Opening and
    closing take the framework's MIDI callback lock inside this one, so the MIDI
    callback must never take it. Not for the audio thread: the calls inside may
    wait on the driver for seconds. */
class MidiSystemAccess
{
public:
    MidiSystemAccess();
    ~MidiSystemAccess();

private:
    const juce::ScopedLock lock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiSystemAccess)
};
