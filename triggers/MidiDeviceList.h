#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

/** The process-wide source of the MIDI input devices that the system lists.

    Everything that enumerates inputs asks here rather than the framework, so
    tests on a machine without MIDI hardware can pretend devices exist. */
namespace MidiDeviceList
{
    using Provider = std::function<juce::Array<juce::MidiDeviceInfo>()>;

    /** The current provider's list; the system's inputs unless a test replaced it.
        Safe from any thread but the audio thread: the system's list waits for
        another thread's calls into the framework's MIDI client. */
    juce::Array<juce::MidiDeviceInfo> getAvailableDevices();

    /** Replaces the provider for the whole process; an empty function restores
        the system's list. */
    void setProviderForTesting (Provider newProvider);

    /** Installs a provider for its lifetime and restores the system's list after. */
    class ScopedProviderForTesting
    {
    public:
        explicit ScopedProviderForTesting (Provider provider)   { setProviderForTesting (std::move (provider)); }
        ~ScopedProviderForTesting()                              { setProviderForTesting ({}); }

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScopedProviderForTesting)
    };
}
