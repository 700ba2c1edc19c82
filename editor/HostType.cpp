/*
 * Reports whether the host is Cubase or Logic: a test override is used when one is set, otherwise
 * the framework's host detection is asked on every call.
 */
#include "editor/HostType.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
    std::optional<bool> cubaseOverride;
    std::optional<bool> logicOverride;
}

bool HostType::isCubase()
{
    // A set override wins, whether it is true or false.
    if (cubaseOverride.has_value())
        return *cubaseOverride;

    return juce::PluginHostType().isCubase();
}

void HostType::setCubaseForTesting (std::optional<bool> isCubaseHost)
{
    cubaseOverride = isCubaseHost;
}

bool HostType::isLogic()
{
    if (logicOverride.has_value())
        return *logicOverride;

    return juce::PluginHostType().isLogic();
}

void HostType::setLogicForTesting (std::optional<bool> isLogicHost)
{
    logicOverride = isLogicHost;
}
