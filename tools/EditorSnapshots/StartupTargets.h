#pragma once

#include <juce_core/juce_core.h>

/** The two figures of a window's first open that have targets, printed
    beside them: the first open of the editor in a fresh process to its first
    painted frame, and the resident memory once the Output view has been shown. */
namespace StartupTargets
{
    constexpr double firstOpenTargetMilliseconds = 150.0;
    constexpr double residentAfterOutputTargetMegabytes = 100.0;

    /** Negative figures were not measured (no window, say). */
    void print (double firstOpenMilliseconds, juce::int64 residentAfterOutputKilobytes);
}
