#pragma once

#include <juce_core/juce_core.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

/** Another client of the X server: a focused window of its own and a
    keyboard driven through XTest, on a connection apart from JUCE's and
    the capture's. */
class XTestKeyboard
{
public:
    XTestKeyboard() : display (openDisplay())
    {
        if (display == nullptr)
            return;

        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        hasXTest = XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor) != 0;

        const auto screen = DefaultScreen (display);
        window = XCreateSimpleWindow (display, RootWindow (display, screen), 10, 10, 200, 100, 0,
                                      BlackPixel (display, screen), WhitePixel (display, screen));
        XSelectInput (display, window, StructureNotifyMask | KeyPressMask | KeyReleaseMask);
        XMapWindow (display, window);

        XEvent event;
        do XWindowEvent (display, window, StructureNotifyMask, &event);
        while (event.type != MapNotify);

        XSetInputFocus (display, window, RevertToParent, CurrentTime);
        XSync (display, False);
    }

    ~XTestKeyboard()
    {
        if (display == nullptr)
            return;

        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    /** Xvfb turns a connection away now and then when it is busy. */
    static Display* openDisplay()
    {
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            if (auto* opened = XOpenDisplay (nullptr))
                return opened;

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        return nullptr;
    }

    bool isReady() const { return display != nullptr && hasXTest; }
    bool isOpen() const { return display != nullptr; }

    bool ownsFocus() const
    {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus (display, &focus, &revert);
        return focus == window;
    }

    /** Asks for the focus back, as a click on this window would; a window
        manager may take a moment to give it, so wait for ownsFocus(). */
    void takeFocus() const
    {
        XSetInputFocus (display, window, RevertToParent, CurrentTime);
        XSync (display, False);
    }

    int keyCodeOf (KeySym symbol) const { return (int) XKeysymToKeycode (display, symbol); }

    void send (int keyCode, bool isDown) const
    {
        XTestFakeKeyEvent (display, (unsigned int) keyCode, isDown ? True : False, CurrentTime);
        XFlush (display);
    }

private:
    Display* display = nullptr;
    ::Window window = 0;
    bool hasXTest = false;

    JUCE_DECLARE_NON_COPYABLE (XTestKeyboard)
};
