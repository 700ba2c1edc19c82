#pragma once

#include "triggers/KeyCapture.h"

#if JUCE_LINUX || JUCE_BSD

#include <memory>

/** The X11 key capture: XInput2 raw key events selected on the root window
    for every master device, read on a worker thread from a display connection
    of its own.

    Raw events are a copy of what the devices send, so the capture sees every
    key whichever window has the focus (and, with XInput 2.1 or later, even
    while another client grabs the keyboard) and takes nothing away from
    anyone. The connection is used by one thread at a time: opened and set up
    in start(), then read only by the worker, then closed in stop() after the
    worker has ended; nothing relies on XInitThreads. */
class X11KeyCapture final : public KeyCapture
{
public:
    X11KeyCapture();
    ~X11KeyCapture() override;

    /** False without an X server (no DISPLAY, a Wayland-only session) or
        without XInput 2.0. */
    bool start (Callback callback) override;

    /** Wakes the worker through a pipe, so it returns at once. */
    void stop() override;

private:
    class Session;
    std::unique_ptr<Session> session;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (X11KeyCapture)
};

#endif
