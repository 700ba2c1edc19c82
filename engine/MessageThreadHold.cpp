#include "engine/MessageThreadHold.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{
    std::atomic<bool> messageThreadAnswering { true };
    std::atomic<int> holdsTimedOut { 0 };

    /** The message thread did not come to a hold in time. The first hold to
        see it so posts one message, behind the hold's own: when that message
        runs, the message thread has come back and holds wait for it again.
        A message costs nothing while the thread is away, and nothing has to
        watch for its return. */
    void messageThreadFailedToAnswer()
    {
        ++holdsTimedOut;

        // A message manager that no longer takes messages is quitting: no
        // later hold need wait for it.
        if (messageThreadAnswering.exchange (false))
            juce::MessageManager::callAsync ([] { messageThreadAnswering = true; });
    }
}

MessageThreadHold::~MessageThreadHold()
{
    release();
}

bool MessageThreadHold::isMessageThreadAnswering() noexcept
{
    return messageThreadAnswering.load();
}

int MessageThreadHold::getNumTimedOut() noexcept
{
    return holdsTimedOut.load();
}

void MessageThreadHold::release()
{
    if (held)
        lock->exit();

    held = false;
    lock.reset();
}

void MessageThreadHold::takeFromAnotherThread (int timeoutMilliseconds)
{
    auto* manager = juce::MessageManager::getInstanceWithoutCreating();

    if (held || manager == nullptr || manager->isThisTheMessageThread()
        || manager->currentThreadHasLockedMessageManager()
        || ! messageThreadAnswering.load())
        return;

    lock = std::make_unique<juce::MessageManager::Lock>();

    // The framework's lock waits until it is granted or aborted: a watchdog
    // aborts the wait once the time is up.
    std::mutex mutex;
    std::condition_variable finishedWaiting;
    bool finished = false, aborted = false;

    std::thread watchdog ([&]
    {
        std::unique_lock<std::mutex> guard (mutex);

        if (! finishedWaiting.wait_for (guard, std::chrono::milliseconds (timeoutMilliseconds), [&] { return finished; }))
        {
            aborted = true;
            lock->abort();
        }
    });

    held = lock->tryEnter();

    {
        const std::lock_guard<std::mutex> guard (mutex);
        finished = true;
    }

    finishedWaiting.notify_one();
    watchdog.join();

    if (! held)
    {
        lock.reset();

        if (aborted)
            messageThreadFailedToAnswer();
    }
}
