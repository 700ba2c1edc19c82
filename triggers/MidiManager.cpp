#include "triggers/MidiManager.h"

#include "triggers/MidiDeviceList.h"
#include "triggers/MidiSystemAccess.h"

MidiManager::~MidiManager()
{
    shutdown();
}

void MidiManager::openInputs()
{
    // Its tasks are invalid for good once shut down, so reopening would take
    // input that could never be delivered.
    if (shuttingDown.load())
        return;

    if (running.exchange (true))
        return;

    const auto devices = MidiDeviceList::getAvailableDevices();

    const juce::ScopedLock lock (inputLock);

    // Other instances open, list and close on their own threads through the
    // same framework client.
    const MidiSystemAccess access;
    inputs.clear();

    for (const auto& device : devices)
    {
        if (device.identifier.isEmpty())
            continue;

        // One misbehaving driver must not cost the other devices.
        try
        {
            if (auto input = juce::MidiInput::openDevice (device.identifier, this))
            {
                input->start();
                inputs.push_back (std::move (input));
            }
        }
        catch (...) {}
    }
}

void MidiManager::addListener (MidiTriggerListener* listener)
{
    if (listener == nullptr)
        return;

    const juce::ScopedLock lock (listenerLock);
    listeners.addIfNotAlreadyThere (listener);
}

void MidiManager::removeListener (MidiTriggerListener* listener)
{
    const juce::ScopedLock lock (listenerLock);
    listeners.removeFirstMatchingValue (listener);
}

void MidiManager::setTriggerNote (int note, const juce::String& deviceIdentifier, const juce::String& deviceName)
{
    // The note changes under the filter's lock too: a message handled during a
    // change must meet either the old filter or the new one, never the old
    // note with the new device.
    const juce::ScopedLock lock (filterLock);
    triggerNote.store (note);
    triggerDeviceIdentifier = deviceIdentifier;
    triggerDeviceName = deviceName;
}

void MidiManager::shutdown() noexcept
{
    shuttingDown.store (true);

    // Waits for a delivery that is calling a listener right now: the owner may
    // be destroyed on another thread as soon as this returns.
    deliveries.invalidate();

    {
        const juce::ScopedLock lock (listenerLock);
        listeners.clear();
    }

    std::vector<std::unique_ptr<juce::MidiInput>> closing;

    {
        const juce::ScopedLock lock (inputLock);
        closing.swap (inputs);
    }

    // Closing may wait on the driver; inputLock stays short so that readers of
    // the input list are not held up by it. Closing an input also waits for
    // the framework's MIDI callback lock, so a callback into this manager that
    // is running now ends before shutdown returns.
    {
        const MidiSystemAccess access;

        for (auto& input : closing)
            input->stop();

        while (! closing.empty())
            closing.pop_back();
    }

    running.store (false);
}

void MidiManager::handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message)
{
    if (source == nullptr)
        return;

    handleMessageFrom (source->getIdentifier(), source->getName(), message);
}

void MidiManager::handleMessageFrom (const juce::String& deviceIdentifier, const juce::String& deviceName,
                                     const juce::MidiMessage& message)
{
    if (shuttingDown.load())
        return;

    if (message.getRawDataSize() < 3)
        return;

    const auto* data = message.getRawData();
    const auto status = data[0] & 0xf0;
    const int note = data[1];
    const int velocity = data[2];

    const auto isNoteOn  = status == 0x90 && velocity != 0;
    const auto isNoteOff = status == 0x80 || (status == 0x90 && velocity == 0);

    if (! isNoteOn && ! isNoteOff)
        return;

    // Every note-off goes through: the filter may have changed while the note
    // was held, and whether a release ends talk is for the listener, which
    // knows the presses it saw, to decide.
    if (isNoteOff)
    {
        notifyListenersNoteOff (note, deviceIdentifier, deviceName);
        return;
    }

    int wantedNote = -1;
    juce::String wantedDevice;

    {
        const juce::ScopedLock lock (filterLock);
        wantedNote = triggerNote.load();
        wantedDevice = triggerDeviceIdentifier;
    }

    if (wantedNote != -1 && note != wantedNote)
        return;

    if (wantedDevice.isNotEmpty() && wantedDevice != deviceIdentifier)
        return;

    notifyListenersNoteOn (note, deviceIdentifier, deviceName);
}

void MidiManager::notifyListenersNoteOn (int note, const juce::String& deviceIdentifier, const juce::String& deviceName)
{
    notifyListeners (NoteEvent::on, note, deviceIdentifier, deviceName);
}

void MidiManager::notifyListenersNoteOff (int note, const juce::String& deviceIdentifier, const juce::String& deviceName)
{
    notifyListeners (NoteEvent::off, note, deviceIdentifier, deviceName);
}

void MidiManager::notifyListeners (NoteEvent event, int note,
                                   const juce::String& deviceIdentifier, const juce::String& deviceName)
{
    juce::Array<MidiTriggerListener*> recipients;

    {
        const juce::ScopedLock lock (listenerLock);
        recipients = listeners;
    }

    for (auto* listener : recipients)
    {
        deliveries.post ([this, event, listener, note, deviceIdentifier, deviceName]
        {
            deliver (event, listener, note, deviceIdentifier, deviceName);
        });
    }
}

void MidiManager::deliver (NoteEvent event, MidiTriggerListener* listener, int note,
                           const juce::String& deviceIdentifier, const juce::String& deviceName) const
{
    // The guard vouches that the manager still exists; a listener that has
    // left may already be destroyed, so it is looked up before it is touched.
    if (shuttingDown.load() || ! hasListener (listener))
        return;

    if (event == NoteEvent::on)
        listener->onTriggerNoteOn (note, deviceIdentifier, deviceName);
    else
        listener->onTriggerNoteOff (note, deviceIdentifier, deviceName);
}

bool MidiManager::hasListener (MidiTriggerListener* listener) const
{
    const juce::ScopedLock lock (listenerLock);
    return listeners.contains (listener);
}

juce::String MidiManager::getTriggerDeviceIdentifier() const
{
    const juce::ScopedLock lock (filterLock);
    return triggerDeviceIdentifier;
}

juce::String MidiManager::getTriggerDeviceName() const
{
    const juce::ScopedLock lock (filterLock);
    return triggerDeviceName;
}

int MidiManager::getNumListeners() const
{
    const juce::ScopedLock lock (listenerLock);
    return listeners.size();
}

int MidiManager::getNumOpenInputs() const
{
    const juce::ScopedLock lock (inputLock);
    return (int) inputs.size();
}
