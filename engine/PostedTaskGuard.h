#pragma once

#include "engine/MessageThread.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <mutex>

/** Posts tasks to the message thread on behalf of an object that another
    thread may destroy at any moment.

    A task runs only while its guard is valid, and runs holding the guard's
    lock; invalidate() takes the same lock, so once it returns no task of the
    object is running and none will run. Hosts destroy instances on their own
    threads while the message thread runs their tasks, so a plain weak
    reference would race with the destructor. */
class PostedTaskGuard
{
public:
    PostedTaskGuard() = default;

    ~PostedTaskGuard() { invalidate(); }

    /** Not for the audio thread: posting allocates. */
    void post (std::function<void()> task) const
    {
        juce::MessageManager::callAsync ([state = state, task = std::move (task)]
        {
            // Whichever thread the host has made the message thread, it is
            // the one running this, and the task may rely on it.
            MessageThread::rememberIfCurrent();
            const std::lock_guard<std::recursive_mutex> lock (state->mutex);

            if (state->valid)
                task();
        });
    }

    /** Runs the task at once when already on the message thread, else posts it. */
    void runOnMessageThread (std::function<void()> task) const
    {
        if (juce::MessageManager::existsAndIsCurrentThread())
        {
            MessageThread::rememberIfCurrent();
            const std::lock_guard<std::recursive_mutex> lock (state->mutex);

            if (state->valid)
                task();

            return;
        }

        post (std::move (task));
    }

    /** Waits for a running task to finish; no task runs afterwards. */
    void invalidate()
    {
        const std::lock_guard<std::recursive_mutex> lock (state->mutex);
        state->valid = false;
    }

    bool isValid() const
    {
        const std::lock_guard<std::recursive_mutex> lock (state->mutex);
        return state->valid;
    }

private:
    struct State
    {
        std::recursive_mutex mutex;
        bool valid = true;
    };

    std::shared_ptr<State> state = std::make_shared<State>();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PostedTaskGuard)
};
