#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** Another client of the X server, which acts and looks as a user does. Its
    keys and clicks go through the server (XTest), so they reach whichever
    window the server, or its window manager, has given the focus or finds
    under the pointer, not a component the test picks; and it reads a
    window's size as the server has it, not as the framework last heard. */
class XServerClient
{
public:
    XServerClient();
    ~XServerClient();

    /** There is a display and it offers XTest. */
    bool isReady() const;

    /** Types letters, digits and spaces. */
    void type (const juce::String& text);

    void pressReturn();

    /** Return goes down, or comes up, and nothing more: no wait, no messages pumped. */
    void setReturnDown (bool isDown);

    /** Returns once the server has handled all that this client sent: the
        events it made for the program are on their way to it. */
    void waitForTheServer();

    /** Moves the pointer to a point of the screen, in the framework's coordinates. */
    void moveTo (juce::Point<int> screenPosition);

    /** A left click where the pointer is. Keys and buttons are held down for
        a moment, as a hand holds them, and messages are pumped meanwhile. */
    void click();

    void clickAt (juce::Point<int> screenPosition)  { moveTo (screenPosition); click(); }

    /** A click where the pointer is and the keys typed right after it, all
        on the server before the framework reads any of them, so that it
        reads them in one go: as a busy machine reads a click and the keys
        typed meanwhile, or as the framework handles a click it took off its
        connection while asking the server something, which waits there until
        the next event, the first key. */
    void clickThenTypeAtOnce (const juce::String& text);

    /** The server shows the native window (a peer's handle): a window
        manager has mapped it, or it was mapped without one. */
    bool isShown (void* nativeHandle) const;

    /** Hands the keyboard focus to a native window (a peer's handle), as a
        window manager does; the server has done it when this returns. */
    void giveFocusTo (void* nativeHandle);

    /** The server gives the keyboard focus to the native window (a peer's
        handle) or to a window within it. Asked through this client's own
        connection: asking through the framework's would have it read, and
        hold until its next event, the events the server sends it meanwhile. */
    bool hasFocus (void* nativeHandle) const;

    /** The server shows the native window (a peer's handle), or the window
        manager's frame around it, in front where the pointer is. */
    bool isUnderPointer (void* nativeHandle) const;

    /** Raises the top-level window that holds a native window (a peer's
        handle) above the others, as a window manager does with the window a
        user clicks into; the server has done it when this returns. */
    void raise (void* nativeHandle);

    /** The server shows the native window (a peer's handle), or the window
        manager's frame around it, in front at a point of the screen, in the
        framework's coordinates: a click there would reach it. */
    bool isInFrontAt (void* nativeHandle, juce::Point<int> screenPosition) const;

    /** The size on the server, in physical pixels, of an open native window
        (a peer's handle). */
    juce::Rectangle<int> getWindowSize (void* nativeHandle) const;

    /** From now on, notes the sizes at which top-level windows show on the
        screen: the server tells this client of each one mapped or resized. */
    void watchWindows();

    /** The sizes, in physical pixels, at which the top-level window that holds
        a native window (a peer's handle) has shown since watchWindows(), in
        order: the size it was mapped at, and each new size while mapped. A
        window manager's frame holds the window under one; without one the
        window is its own top-level window. */
    std::vector<juce::Rectangle<int>> getSizesShown (void* nativeHandle);

private:
    struct Connection;
    std::unique_ptr<Connection> connection;

    JUCE_DECLARE_NON_COPYABLE (XServerClient)
};
