#pragma once

/** Counts, on the calling thread only, what the audio thread must never do:
    allocate (every global operator new; under the address or thread
    sanitizer, every allocation its allocator makes, malloc included) and take
    a mutex (pthread_mutex_lock, which std::mutex and juce::CriticalSection
    use). */
namespace AudioThreadProbe
{
    struct Counts
    {
        long allocations = 0;
        long mutexLocks = 0;
    };

    /** Counting runs on the calling thread while switched on; the counts
        add up until reset. */
    void countAllocations (bool on);
    void countLocks (bool on);
    Counts read();
    void reset();
}
