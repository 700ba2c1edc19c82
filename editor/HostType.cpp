#include "editor/HostType.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
    std::optional<bool> cubaseOverride;
}

bool HostType::isCubase()
{
    if (cubaseOverride.has_value())
        return *cubaseOverride;

    return juce::PluginHostType().isCubase();
}

void HostType::setCubaseForTesting (std::optional<bool> isCubaseHost)
{
    cubaseOverride = isCubaseHost;
}
