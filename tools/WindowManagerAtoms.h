#pragma once

#include <X11/Xlib.h>

/** A bare X server lacks the atoms that a window manager creates; JUCE looks
    them up once, when its desktop is first used, and outside a standalone app
    it has no X error handler, so a window made while they are missing ends
    the process with BadAtom. Atoms outlive the connection that made them. */
inline void provideWindowManagerAtoms (Display* display)
{
    if (display == nullptr)
        return;

    for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                              "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                              "_NET_WM_STATE_HIDDEN" })
        XInternAtom (display, name, False);

    XSync (display, False);
}
