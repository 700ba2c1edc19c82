#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Spreads independent pieces of work over the machine's cores; the
    generator runs on every clean build, so the big images must not keep it
    waiting on one core.
*/
class WorkerPool
{
public:
    WorkerPool();

    /** Runs job (0) to job (count - 1) on the pool's threads and returns when all have finished. */
    void runAll (int count, const std::function<void (int)>& job);

    int getNumThreads() const noexcept      { return numThreads; }

private:
    const int numThreads;
    juce::ThreadPool pool;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WorkerPool)
};
