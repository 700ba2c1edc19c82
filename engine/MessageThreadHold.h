#pragma once

#include <juce_events/juce_events.h>

/** Keeps the message thread between two of its messages while an instance is
    destroyed on a host thread.

    The framework's parameter tree runs a timer on the message thread and
    stops it in its destructor, but a callback already under way goes on using
    the tree, and the lock in it, while the other thread destroys them. A host
    that destroys an instance on a thread of its own takes the hold first
    thing in the processor's destructor and keeps it until the processor's
    last member has gone, so no message (that timer's, or any task of ours)
    runs meanwhile; the windows the destructor closes are then touched under
    the lock the framework asks for too.

    A message thread that does not come within the time given (one waiting on
    the destroying thread, say) is not waited for any longer: the destruction
    goes on without the hold, as it would have without this class. */
class MessageThreadHold
{
public:
    MessageThreadHold() = default;

    /** Lets the message thread go on, if it was held. */
    ~MessageThreadHold();

    /** Waits at most the given time for the message thread to stop between
        two messages, and holds it there until this object goes. Does nothing
        on the message thread, with no message thread, or when this thread
        already holds it. */
    void takeFromAnotherThread (int timeoutMilliseconds);

    bool isHeld() const noexcept    { return held; }

private:
    juce::MessageManager::Lock lock;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageThreadHold)
};
