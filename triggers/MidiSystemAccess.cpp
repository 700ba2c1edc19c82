#include "triggers/MidiSystemAccess.h"

namespace
{
    juce::CriticalSection& getSystemMidiLock()
    {
        // Made on first use, which may itself happen on two threads at once.
        static juce::CriticalSection lock;
        return lock;
    }
}

MidiSystemAccess::MidiSystemAccess()
    : lock (getSystemMidiLock())
{
}

MidiSystemAccess::~MidiSystemAccess() = default;
