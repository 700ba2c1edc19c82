#include "engine/MessageThreadHold.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace
{
    std::atomic<bool> messageThreadAnswering { true };
    std::atomic<int> holdsTimedOut { 0 };

    /** Holds of any thread that have the message thread now, and a count of
        every grant and release: a hold queued behind others waits as long as
        they come and go, and a message thread parked in one of them is not
        away. */
    std::atomic<int> holdsInForce { 0 };
    std::atomic<std::uint64_t> holdsComingAndGoing { 0 };

    /** The message thread did not come to a hold in time. The first hold to
        see it so posts one message, behind the hold's own: when that message
        runs, the message thread has come back and holds wait for it again.
        A message costs nothing while the thread is away, and nothing has to
        watch for its return. */
    void messageThreadFailedToAnswer()
    {
        // Should the post fail, the message manager is quitting: no later
        // hold need wait for it.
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
    {
        lock->exit();
        --holdsInForce;
        ++holdsComingAndGoing;
    }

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
    // aborts the wait once the message thread has come to no hold for the
    // whole time. Holds of other threads queued before this one are served
    // first, one after the other, and each of them renews the time.
    std::mutex mutex;
    std::condition_variable finishedWaiting;
    bool finished = false, aborted = false, messageThreadAway = false;

    std::thread watchdog ([&]
    {
        std::unique_lock<std::mutex> guard (mutex);
        auto seen = holdsComingAndGoing.load();

        while (! finishedWaiting.wait_for (guard, std::chrono::milliseconds (timeoutMilliseconds), [&] { return finished; }))
        {
            if (const auto now = holdsComingAndGoing.load(); now != seen)
            {
                seen = now;
                continue;
            }

            // Parked in another thread's hold for the whole time, it is not
            // away: that hold is slow, or waits for this thread.
            messageThreadAway = holdsInForce.load() == 0;
            aborted = true;
            lock->abort();
            break;
        }
    });

    held = lock->tryEnter();

    if (held)
    {
        ++holdsInForce;
        ++holdsComingAndGoing;
    }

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
            ++holdsTimedOut;

        if (aborted && messageThreadAway)
            messageThreadFailedToAnswer();
    }
}
