#pragma once

/** Which thread runs the message loop, asked without the framework's lock on
    every thread but that one: the framework's own question takes a mutex, and
    the render thread asks it whenever host automation reaches a listener.

    The answer is true only on the thread that was last seen running the loop
    and that the framework still confirms; no other thread ever reads true.
    Hosts move the loop: a Linux VST3 host runs our messages on its own UI
    thread once it attaches a view, and the plug-in's own thread takes them
    back when the last view goes. So every message, hand-over and posted task
    of ours records the thread that runs it on entry (rememberIfCurrent): the
    thread that runs our messages counts as the message thread from its first
    message, whatever made it one. Until then it reads false there, so callers
    must treat false as "hand the work over", never as "try again": work
    handed over runs when the message arrives, without asking again. */
namespace MessageThread
{
    bool isCurrent() noexcept;

    /** Remembers the calling thread when it is the message thread. May lock:
        call it only from work that already runs on the message thread (the
        first thing a message of ours does) or from constructors, never from
        the render thread. */
    void rememberIfCurrent();
}
