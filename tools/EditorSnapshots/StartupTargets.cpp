/*
 * Prints the two startup figures beside their targets, one aligned row each, marked met or MISSED.
 */
#include "StartupTargets.h"

#include <cstdio>

namespace
{
    void printFigure (const char* name, double value, double target, const char* unit)
    {
        if (value < 0.0)
        {
            // A negative value means the figure was not measured, so a dash is printed in place of
            // a number.
            std::printf ("  %-52s %10s   (target under %.0f %s)\n", name, "-", target, unit);
            return;
        }

        // The comparison is strict: 150.0 ms against the 150 ms target prints MISSED.
        std::printf ("  %-52s %7.1f %s   (target under %.0f %s: %s)\n", name, value, unit, target, unit,
                     value < target ? "met" : "MISSED");
    }
}

void StartupTargets::print (double firstOpenMilliseconds, juce::int64 residentAfterOutputKilobytes)
{
    std::printf ("\nFirst open and memory, against their targets:\n");
    printFigure ("first open in this process (function screen), to paint", firstOpenMilliseconds,
                 firstOpenTargetMilliseconds, "ms");
    // Kilobytes become megabytes by dividing by 1024; 102400 kB prints as 100.0 MB and is MISSED.
    printFigure ("resident memory once the Output view has been shown",
                 residentAfterOutputKilobytes < 0 ? -1.0 : (double) residentAfterOutputKilobytes / 1024.0,
                 residentAfterOutputTargetMegabytes, "MB");
}
