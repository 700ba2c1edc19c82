#pragma once

/** Which thread runs the message loop, asked without the framework's lock on
    every thread but that one: the framework's own question takes a mutex, and
    the render thread asks it whenever host automation reaches a listener.

    The answer is true only on the thread that was last seen running the loop
    and that the framework still confirms. A new message thread (hosts may move
    the loop to their own thread) reads false until the loop has been seen on
    it, so work there takes the deferred path until the first hand-over has
    run there; no other thread ever reads true. */
namespace MessageThread
{
    bool isCurrent() noexcept;

    /** Remembers the calling thread when it is the message thread. May lock:
        call it only from work that already runs on the message thread or from
        constructors, never from the render thread. */
    void rememberIfCurrent();
}
