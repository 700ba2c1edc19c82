#include "engine/MessageThreadHold.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

MessageThreadHold::~MessageThreadHold()
{
    if (held)
        lock.exit();
}

void MessageThreadHold::takeFromAnotherThread (int timeoutMilliseconds)
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();

    if (held || manager == nullptr || manager->isThisTheMessageThread()
        || manager->currentThreadHasLockedMessageManager())
        return;

    // The framework's lock waits until it is granted or aborted: a watchdog
    // aborts the wait once the time is up.
    std::mutex mutex;
    std::condition_variable finishedWaiting;
    bool finished = false;

    std::thread watchdog ([&]
    {
        std::unique_lock<std::mutex> guard (mutex);

        if (! finishedWaiting.wait_for (guard, std::chrono::milliseconds (timeoutMilliseconds), [&] { return finished; }))
            lock.abort();
    });

    held = lock.tryEnter();

    {
        const std::lock_guard<std::mutex> guard (mutex);
        finished = true;
    }

    finishedWaiting.notify_one();
    watchdog.join();
}
