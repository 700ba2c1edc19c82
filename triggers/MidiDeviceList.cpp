#include "triggers/MidiDeviceList.h"

#include "triggers/MidiSystemAccess.h"

#include <mutex>
#include <utility>

namespace MidiDeviceList
{
namespace
{
    struct ProviderSlot
    {
        std::mutex mutex;
        Provider provider;
    };

    ProviderSlot& getSlot()
    {
        static ProviderSlot slot;
        return slot;
    }
}

juce::Array<juce::MidiDeviceInfo> getAvailableDevices()
{
    auto& slot = getSlot();
    Provider provider;

    {
        // A copy, so a provider that blocks or enumerates slowly never holds the lock.
        const std::lock_guard<std::mutex> lock (slot.mutex);
        provider = slot.provider;
    }

    if (provider != nullptr)
        return provider();

    const MidiSystemAccess access;
    return juce::MidiInput::getAvailableDevices();
}

void setProviderForTesting (Provider newProvider)
{
    auto& slot = getSlot();
    Provider previous;

    {
        const std::lock_guard<std::mutex> lock (slot.mutex);
        previous = std::exchange (slot.provider, std::move (newProvider));
    }
    // The old provider's captures are released here, outside the lock.
}
}
