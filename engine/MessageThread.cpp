#include "engine/MessageThread.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace
{
    std::atomic<juce::Thread::ThreadID> lastSeenMessageThread { nullptr };
}

bool MessageThread::isCurrent() noexcept
{
    if (juce::Thread::getCurrentThreadId() != lastSeenMessageThread.load (std::memory_order_acquire))
        return false;

    // The loop may have moved away from this thread since it was last seen here.
    return juce::MessageManager::existsAndIsCurrentThread();
}

void MessageThread::rememberIfCurrent()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        lastSeenMessageThread.store (juce::Thread::getCurrentThreadId(), std::memory_order_release);
}
