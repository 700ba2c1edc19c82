#pragma once

#include "engine/PostedTaskGuard.h"
#include "triggers/MidiTriggerListener.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <memory>
#include <vector>

/** The MIDI trigger input of one processor.

    Opens every MIDI input that the system lists, keeps the note-on messages
    that pass the note and device filter and every note-off, and hands each one
    to every listener on the message thread.

    Threads: the framework's MIDI thread runs the callback; listeners are added
    and removed on the message thread; setTriggerNote is safe from any thread;
    openInputs and shutdown are safe from any thread but the audio thread,
    with other managers doing the same on other threads at once.

    Locks: every call into the framework's MIDI client (listing, opening,
    starting, stopping, closing) is made inside a MidiSystemAccess, the one
    lock of the process around that client. The order is inputLock, then the
    MidiSystemAccess, then the framework's MIDI callback lock, which opening
    and closing an input take. The callback runs holding the framework's lock,
    so it and everything it calls never take inputLock nor a MidiSystemAccess.
    listenerLock and filterLock are never held together, nor with inputLock or
    a MidiSystemAccess, nor while a task is posted. */
class MidiManager : public juce::MidiInputCallback
{
public:
    MidiManager() = default;

    /** Shuts down, so no queued task outlives the manager. */
    ~MidiManager() override;

    /** Opens and starts every listed input with a non-empty identifier; an
        input that fails to open is skipped. Does nothing while running, and
        a manager that has shut down is never restarted. */
    void openInputs();

    /** Message thread. Null and duplicates are ignored. */
    void addListener (MidiTriggerListener* listener);

    /** Message thread. A call queued for this listener is dropped. */
    void removeListener (MidiTriggerListener* listener);

    /** Any thread. A note of -1 lets any note through, and an empty identifier
        any device; the name is kept for callers but never filters. */
    void setTriggerNote (int note, const juce::String& deviceIdentifier, const juce::String& deviceName);

    /** Closes every input and drops every listener; from then on messages and
        queued tasks are ignored. Once it returns no listener call is running,
        so an owner destroyed on another thread may go right after. Idempotent. */
    void shutdown() noexcept;

    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;

    /** The callback's filtering for a message from the device with this
        identifier and name; also lets tests feed messages without hardware. */
    void handleMessageFrom (const juce::String& deviceIdentifier, const juce::String& deviceName,
                            const juce::MidiMessage& message);

    /** Post one call per current listener, bypassing the filter. */
    void notifyListenersNoteOn (int note, const juce::String& deviceIdentifier, const juce::String& deviceName);
    void notifyListenersNoteOff (int note, const juce::String& deviceIdentifier, const juce::String& deviceName);

    int getTriggerNote() const noexcept             { return triggerNote.load(); }
    juce::String getTriggerDeviceIdentifier() const;
    juce::String getTriggerDeviceName() const;
    bool isRunning() const noexcept                 { return running.load(); }
    bool isShuttingDown() const noexcept            { return shuttingDown.load(); }
    int getNumListeners() const;
    int getNumOpenInputs() const;

private:
    enum class NoteEvent { on, off };

    void notifyListeners (NoteEvent event, int note, const juce::String& deviceIdentifier, const juce::String& deviceName);
    void deliver (NoteEvent event, MidiTriggerListener* listener, int note,
                  const juce::String& deviceIdentifier, const juce::String& deviceName) const;
    bool hasListener (MidiTriggerListener* listener) const;

    std::atomic<int> triggerNote { -1 };
    juce::String triggerDeviceIdentifier;
    juce::String triggerDeviceName;

    juce::Array<MidiTriggerListener*> listeners;
    juce::CriticalSection listenerLock;

    std::vector<std::unique_ptr<juce::MidiInput>> inputs;
    juce::CriticalSection inputLock;

    juce::CriticalSection filterLock;

    std::atomic<bool> running { false };
    std::atomic<bool> shuttingDown { false };

    // The weak link of every posted task: it runs only while the guard is
    // valid and holds the guard's lock while it runs, so shutdown (which
    // invalidates it) also waits for a delivery in progress.
    PostedTaskGuard deliveries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiManager)
};
