#pragma once

#include <juce_events/juce_events.h>

#include <memory>

/** Keeps the message thread between two of its messages while a host thread
    builds or destroys an instance.

    The framework's parameter tree runs a timer on the message thread: it
    starts it before it adds its parameters, and stops it in its destructor,
    but a callback already under way goes on using the tree, and the lock in
    it, while the other thread destroys them. A host that builds or destroys
    an instance on a thread of its own takes the hold first, so no message
    (that timer's, or any task of ours) runs meanwhile; the windows the
    destructor closes are then touched under the lock the framework asks for
    too.

    A message thread that comes to no hold within the time given (one waiting
    on the destroying thread, say) is not waited for any longer: the work goes
    on without the hold, as it would have without this class. Nor is it waited
    for again until it is seen answering: a message posted when it failed to
    come has run on it. Until then every hold, on any thread, gives up at once,
    so a host that destroys thirty instances while its message thread waits
    for it waits the time once, not thirty times. Holds taken on several
    threads at once are served one after the other; each one served renews
    the time of those still waiting. */
class MessageThreadHold
{
public:
    MessageThreadHold() = default;

    /** Takes the hold at once (see takeFromAnotherThread). */
    explicit MessageThreadHold (int timeoutMilliseconds)    { takeFromAnotherThread (timeoutMilliseconds); }

    /** Lets the message thread go on, if it was held. */
    ~MessageThreadHold();

    /** Waits for the message thread to stop between two messages, giving up
        when it has come to no hold of any thread for the given time, and holds
        it there until release() or until this object goes. Does nothing on the message thread, with no message thread, when
        this thread already holds it, or while the message thread is not
        answering. Never call it while holding anything the message thread
        may wait for. */
    void takeFromAnotherThread (int timeoutMilliseconds);

    /** Lets the message thread go on, if it was held; the hold may be taken again. */
    void release();

    bool isHeld() const noexcept    { return held; }

    /** False from a hold that the message thread did not come to in time,
        while no other hold had it, until a message posted at that moment has
        run on it. */
    static bool isMessageThreadAnswering() noexcept;

    /** How many holds have given up waiting since the process started; for
        tests and diagnostics. */
    static int getNumTimedOut() noexcept;

private:
    /** A fresh one for each hold: the framework's lock remembers an abort that
        came as it was granted, and would refuse its next attempt at once. */
    std::unique_ptr<juce::MessageManager::Lock> lock;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageThreadHold)
};
