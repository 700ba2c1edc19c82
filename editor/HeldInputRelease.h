#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** While one lives, input that the framework has read from the X server but
    left unhandled is handled at the next frame of the window it watches.

    The framework handles X input when its connection to the server has new
    data. It also reads input while it waits for the server's answer to a
    question (an open pop-up menu asks for the mouse buttons twenty times a
    second, drawing a window asks whether the last picture arrived), and what
    it read then waits in the connection's queue until more input arrives: a
    click on the preset button or on a menu entry, or the release of Return
    that answers a dialog, would wait for the user's next key or move.

    It rides on the frame tick the framework keeps for every window anyway:
    no timer or thread of its own, and a frame with nothing waiting costs one
    look at the queue's length. One on the editor covers the editor and the
    pop-up menus it opens; every window of ours that may outlive the editor
    (a preset dialog, the settings window) holds its own, since a frame tick
    comes only while its window is shown.

    It works around the framework's X11 event handling as JUCE 7.0.5 has it,
    and reaches into that version's Linux internals: check on every upgrade
    of the framework whether it is still needed and still builds the same.

    Message thread only. The component must outlive it. Does nothing where
    the windows are not X11's. */
class HeldInputRelease final
{
public:
    explicit HeldInputRelease (juce::Component& windowContent);

    /** Has the framework handle at once whatever input waits in its queue. */
    static void releaseNow();

private:
    juce::VBlankAttachment frameTick;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeldInputRelease)
};
