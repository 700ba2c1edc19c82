/*
 * Runs indexed jobs on a JUCE thread pool with one thread per CPU, at least one, and blocks the
 * caller until the last job ends.
 */
#include "WorkerPool.h"

#include <atomic>

WorkerPool::WorkerPool()
    : numThreads (juce::jmax (1, juce::SystemStats::getNumCpus())),
      pool (numThreads)
{
}

void WorkerPool::runAll (int count, const std::function<void (int)>& job)
{
    if (count <= 0)
        return;

    // Jobs capture these locals by reference; this holds because runAll waits for finished before
    // returning.
    std::atomic<int> remaining { count };
    juce::WaitableEvent finished;

    for (int index = 0; index < count; ++index)
    {
        pool.addJob ([&job, &remaining, &finished, index]
                     {
                         job (index);

                         if (--remaining == 0)
                             finished.signal();
                     });
    }

    finished.wait();
}
