#pragma once

#include <juce_core/juce_core.h>

/** Lets any thread, the render thread included, wake one waiting thread.

    Raising only adds to a counter in the kernel (an eventfd, or a pipe where
    there is none) through a descriptor opened non-blocking: the call never
    sleeps, allocates or takes a lock of ours, whether or not anyone waits,
    and costs one system call. A raise made while nobody waits is kept for the
    next wait. */
class WakeSignal
{
public:
    WakeSignal();
    ~WakeSignal();

    /** False when the system gave no descriptor: raise() then does nothing
        and wait() returns at once. */
    bool isValid() const noexcept     { return readEnd >= 0; }

    /** Safe on any thread. */
    void raise() noexcept;

    /** Blocks until raised, then takes every raise made so far. */
    void wait() noexcept;

private:
    int readEnd = -1;
    int writeEnd = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WakeSignal)
};
