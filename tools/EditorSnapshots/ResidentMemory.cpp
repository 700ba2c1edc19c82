#include "ResidentMemory.h"

juce::int64 ResidentMemory::currentKilobytes()
{
    // The kernel writes the file as it is read; its size reads as zero, so
    // the stream is read to its end rather than by size.
    juce::FileInputStream status (juce::File ("/proc/self/status"));

    if (! status.openedOk())
        return -1;

    const auto lines = juce::StringArray::fromLines (status.readEntireStreamAsString());

    for (const auto& line : lines)
        if (line.startsWith ("VmRSS:"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

    return -1;
}
