#pragma once

#include <juce_core/juce_core.h>

namespace ResidentMemory
{
    /** The process's resident set (VmRSS in /proc/self/status) in kilobytes,
        or -1 where the system does not report it. */
    juce::int64 currentKilobytes();
}
