#pragma once

#include "engine/PostedTaskGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** The current preset name of one instance. It is a property of the
    instance's parameter state, so the host's state block and the preset files
    carry it in the form they always have.

    That state is shared with the host's threads: a save copies the parameter
    values into it, walking the listeners of its trees, and a restore replaces
    it. The framework guards both with a lock of its own, which it also takes
    for its own copies on the message thread, but for nothing else done to the
    trees. So nothing of ours listens on them, and the host's saves, every
    replacement of the state (a restore or a preset load) and every read and
    write of the name go through this object under one lock: no thread walks
    the trees while another changes the name, or replaces them under a reader.

    Beyond the name's reads and writes, which call nothing else, this lock is
    held only around the framework's own locked work, so a host waits no
    longer than it did. The framework's lock is always taken inside this one:
    no listener on the trees may take this one.

    The preset buttons listen here instead, on the message thread only; a change
    made on another thread reaches them through the message queue. */
class CurrentPresetName
{
public:
    /** Told on the message thread after the name may have changed. */
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void presetNameChanged() = 0;
    };

    /** The state is not owned and must outlive this object. */
    CurrentPresetName (juce::AudioProcessorValueTreeState& state, const juce::Identifier& propertyKey);
    ~CurrentPresetName();

    /** The full name; empty when the state has none. Any thread. */
    juce::String get() const;

    /** Stores the full name into the state. Any thread. */
    void set (const juce::String& name);

    /** The state with the parameters' latest values, for a save. Any thread. */
    juce::ValueTree copyState();

    /** Makes a restored or loaded tree the state; it brings its own name. Any thread. */
    void replaceState (const juce::ValueTree& newState);

    /** Message thread only. */
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

private:
    /** Tells the listeners at once on the message thread, else posts it once. */
    void nameMayHaveChanged();
    void tellListeners();

    juce::AudioProcessorValueTreeState& parameterState;
    const juce::Identifier key;

    juce::CriticalSection lock;

    juce::Array<Listener*> listeners;
    std::atomic<bool> tellPosted { false };
    PostedTaskGuard tasks;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CurrentPresetName)
};
