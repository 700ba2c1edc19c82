/*
 * Drives the X server from a second connection, as a user would, and reads back what the server
 * reports about windows. Keys and buttons are faked through XTest. Held presses pump the
 * framework's messages in hold() until they are released. clickThenTypeAtOnce queues everything
 * before the framework reads any of it. Window questions go to the server directly, and
 * topLevelWindowOf climbs from a handle to the root's child that holds it, which is a window
 * manager's frame when there is one. Sizes are only recorded after watchWindows(), and
 * getSizesShown() reads the pending notifications before it answers.
 */
#include "XServerClient.h"

#include "TestHelpers.h"
#include "XTestKeyboard.h"

#include <X11/keysym.h>

#include <map>

struct XServerClient::Connection
{
    // One window that is a child of the root: its last known size, whether it is mapped, and each
    // size it showed at while mapped, in order.
    struct TopLevelWindow
    {
        juce::Rectangle<int> size;
        bool mapped = false;
        std::vector<juce::Rectangle<int>> sizesShown;
    };

    // May be null when no connection opens; hasXTest then stays false, so isReady() reports it.
    Display* display = XTestKeyboard::openDisplay();
    bool hasXTest = false;
    // Auto-repeat is a server-wide keyboard setting, so the destructor puts it back only when it
    // was on.
    bool repeatedKeysBefore = false;
    // Filled only by readWindowEvents(). operator[] adds a blank, unmapped entry for a window
    // first heard of through a configure or map event.
    std::map<::Window, TopLevelWindow> topLevelWindows;

    Connection()
    {
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        hasXTest = display != nullptr && XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor) != 0;

        // On a loaded machine a key may stay down past the server's repeat
        // delay, which a hand's quick press never does: it would type twice.
        if (display != nullptr)
        {
            XKeyboardState keyboard {};
            XGetKeyboardControl (display, &keyboard);
            repeatedKeysBefore = keyboard.global_auto_repeat == AutoRepeatModeOn;
            XAutoRepeatOff (display);
            // The repeat setting reaches the server before any key is faked.
            XSync (display, False);
        }
    }

    ~Connection()
    {
        if (display == nullptr)
            return;

        if (repeatedKeysBefore)
            XAutoRepeatOn (display);

        XCloseDisplay (display);
    }

    // XSync first, so every notification the server has sent for requests made so far is already
    // queued, then the queue is drained. Only root children are reported, as watchWindows()
    // selects SubstructureNotify on the root.
    void readWindowEvents()
    {
        XSync (display, False);

        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            // Creation records no shown size: a window counts as shown only once it is mapped.
            if (event.type == CreateNotify)
                topLevelWindows[event.xcreatewindow.window].size = { event.xcreatewindow.width, event.xcreatewindow.height };
            else if (event.type == ConfigureNotify)
                resize (topLevelWindows[event.xconfigure.window], { event.xconfigure.width, event.xconfigure.height });
            else if (event.type == MapNotify)
                map (topLevelWindows[event.xmap.window], true);
            else if (event.type == UnmapNotify)
                map (topLevelWindows[event.xunmap.window], false);
        }
    }

    // A window mapped at 400x300 and then configured to 400x300 (a move) adds nothing; configured
    // to 500x300 it adds one entry. While unmapped, only the stored size changes.
    static void resize (TopLevelWindow& window, juce::Rectangle<int> size)
    {
        if (window.mapped && size != window.size)
            window.sizesShown.push_back (size);

        window.size = size;
    }

    // A second MapNotify while already mapped adds nothing; an unmap followed by a map adds the
    // current size again.
    static void map (TopLevelWindow& window, bool isMapped)
    {
        if (isMapped && ! window.mapped)
            window.sizesShown.push_back (window.size);

        window.mapped = isMapped;
    }

    ::Window topLevelWindowOf (::Window window) const
    {
        // Walks up the parents until the parent is the root, returning the root's child that holds
        // the window. If XQueryTree fails or there is no parent, the window itself is returned.
        for (;;)
        {
            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int numChildren = 0;

            if (XQueryTree (display, window, &root, &parent, &children, &numChildren) == 0)
                return window;

            // Xlib allocates the child list; it is not needed here, only the parent.
            if (children != nullptr)
                XFree (children);

            if (parent == root || parent == 0)
                return window;

            window = parent;
        }
    }

    /** Pumps messages while a key or button is held down, as long as a hand
        holds it: the framework acts on some keys and buttons as they go down
        and on others as they come up. */
    static void hold()
    {
        const auto pressedAt = juce::Time::getMillisecondCounter();
        // Returns once more than 80 ms have passed since the press.
        TestHelpers::pumpUntil ([pressedAt] { return juce::Time::getMillisecondCounter() > pressedAt + 80; });
    }

    // Shift goes down before the key and up after it, so the key is read as shifted. The flush
    // after the press sends it before hold() pumps. With held false, press and release stay queued
    // together until the last flush.
    void sendKey (KeySym symbol, bool withShift, bool held = true) const
    {
        const auto shift = XKeysymToKeycode (display, XK_Shift_L);
        const auto key = XKeysymToKeycode (display, symbol);

        if (withShift)
            XTestFakeKeyEvent (display, shift, True, CurrentTime);

        XTestFakeKeyEvent (display, key, True, CurrentTime);
        XFlush (display);

        if (held)
            hold();

        XTestFakeKeyEvent (display, key, False, CurrentTime);

        if (withShift)
            XTestFakeKeyEvent (display, shift, False, CurrentTime);

        XFlush (display);
    }

    void typeText (const juce::String& text, bool held) const
    {
        // 'Q' is sent as the keysym named "q" with shift. Letters and digits name their own
        // keysyms, but a space's keysym is named "space", hence its own case.
        for (const auto character : text)
        {
            const auto isUpper = juce::CharacterFunctions::isUpperCase (character);
            const auto lower = juce::CharacterFunctions::toLowerCase (character);
            const auto symbol = character == ' ' ? (KeySym) XK_space
                                                 : XStringToKeysym (juce::String::charToString (lower).toRawUTF8());
            jassert (symbol != NoSymbol);
            sendKey (symbol, isUpper, held);
        }
    }
};

// Auto-repeat is off from here until this object is destroyed.
XServerClient::XServerClient() : connection (std::make_unique<Connection>()) {}

XServerClient::~XServerClient() = default;

bool XServerClient::isReady() const
{
    return connection->hasXTest;
}

void XServerClient::type (const juce::String& text)
{
    // Each key is held about 80 ms, so typing "hello" takes at least 400 ms.
    connection->typeText (text, true);
}

void XServerClient::pressReturn()
{
    connection->sendKey (XK_Return, false);
}

// Leaves any pumping to the caller.
void XServerClient::setReturnDown (bool isDown)
{
    auto* display = connection->display;
    XTestFakeKeyEvent (display, XKeysymToKeycode (display, XK_Return), isDown ? True : False, CurrentTime);
    XFlush (display);
}

void XServerClient::waitForTheServer()
{
    XSync (connection->display, False);
}

void XServerClient::moveTo (juce::Point<int> screenPosition)
{
    // On a single display at scale 2 with its origin at 0,0, (100, 50) becomes (200, 100). Screen
    // -1 tells XTest to use the pointer's current screen.
    const auto physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical (screenPosition);
    XTestFakeMotionEvent (connection->display, -1, physical.x, physical.y, CurrentTime);
    XFlush (connection->display);
}

void XServerClient::click()
{
    auto* display = connection->display;
    // Button 1 is the left button.
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XFlush (display);
    Connection::hold();
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XFlush (display);
}

void XServerClient::clickThenTypeAtOnce (const juce::String& text)
{
    auto* display = connection->display;
    // No flush between these requests: the button and every key go to the server in one batch, and
    // the keys are not held.
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    connection->typeText (text, false);

    // Once the server has answered, it has sent the framework every event.
    XSync (display, False);
}

// The size of the window itself, not of any frame around it. The position is discarded, and an
// empty rectangle means no display, no handle or a failed query.
juce::Rectangle<int> XServerClient::getWindowSize (void* nativeHandle) const
{
    auto* display = connection->display;
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;

    if (display == nullptr || nativeHandle == nullptr
        || XGetGeometry (display, (::Window) (juce::pointer_sized_uint) nativeHandle, &root, &x, &y, &width, &height, &border, &depth) == 0)
        return {};

    return { (int) width, (int) height };
}

void XServerClient::watchWindows()
{
    if (auto* display = connection->display)
    {
        // Replaces this client's event mask on the root; nothing from before this call is
        // recorded.
        XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
        XSync (display, False);
    }
}

// Returns a copy. A window never reported gives an empty list.
std::vector<juce::Rectangle<int>> XServerClient::getSizesShown (void* nativeHandle)
{
    if (connection->display == nullptr || nativeHandle == nullptr)
        return {};

    connection->readWindowEvents();
    const auto topLevel = connection->topLevelWindowOf ((::Window) (juce::pointer_sized_uint) nativeHandle);
    return connection->topLevelWindows[topLevel].sizesShown;
}


// IsViewable needs the window and every ancestor mapped; a mapped window inside an unmapped frame
// is IsUnviewable and reads as not shown.
bool XServerClient::isShown (void* nativeHandle) const
{
    auto* display = connection->display;
    XWindowAttributes attributes;

    return display != nullptr && nativeHandle != nullptr
        && XGetWindowAttributes (display, (::Window) (juce::pointer_sized_uint) nativeHandle, &attributes) != 0
        && attributes.map_state == IsViewable;
}

void XServerClient::giveFocusTo (void* nativeHandle)
{
    if (auto* display = connection->display)
    {
        // RevertToParent: if the window stops being viewable, the focus passes to its parent.
        XSetInputFocus (display, (::Window) (juce::pointer_sized_uint) nativeHandle, RevertToParent, CurrentTime);
        XSync (display, False);
    }
}

// The focus may rest on the peer or on a child of it, so both are climbed to their top-level
// window before comparing.
bool XServerClient::hasFocus (void* nativeHandle) const
{
    auto* display = connection->display;

    if (display == nullptr || nativeHandle == nullptr)
        return false;

    ::Window focus = 0;
    int revertTo = 0;
    XGetInputFocus (display, &focus, &revertTo);

    // None, PointerRoot and the root itself mean that no application window holds the focus.
    if (focus == None || focus == PointerRoot || focus == DefaultRootWindow (display))
        return false;

    return connection->topLevelWindowOf (focus) == connection->topLevelWindowOf ((::Window) (juce::pointer_sized_uint) nativeHandle);
}

bool XServerClient::isUnderPointer (void* nativeHandle) const
{
    auto* display = connection->display;

    if (display == nullptr || nativeHandle == nullptr)
        return false;

    ::Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int mask = 0;
    // The child reported relative to the root is the root's child under the pointer, or 0 over the
    // bare root.
    XQueryPointer (display, DefaultRootWindow (display), &root, &child, &rootX, &rootY, &x, &y, &mask);
    return child != 0 && child == connection->topLevelWindowOf ((::Window) (juce::pointer_sized_uint) nativeHandle);
}

void XServerClient::raise (void* nativeHandle)
{
    auto* display = connection->display;

    if (display == nullptr || nativeHandle == nullptr)
        return;

    // Raising the frame, not the client inside it, is what changes its order among the other
    // top-level windows.
    XRaiseWindow (display, connection->topLevelWindowOf ((::Window) (juce::pointer_sized_uint) nativeHandle));
    XSync (display, False);
}

bool XServerClient::isInFrontAt (void* nativeHandle, juce::Point<int> screenPosition) const
{
    auto* display = connection->display;

    if (display == nullptr || nativeHandle == nullptr)
        return false;

    // The top-level window the server finds at the point: the one in front.
    const auto physical = juce::Desktop::getInstance().getDisplays().logicalToPhysical (screenPosition);
    const auto root = DefaultRootWindow (display);
    ::Window child = 0;
    int x = 0, y = 0;

    // With the root as both source and destination, child is the topmost root child containing the
    // point, or 0 where only the root is.
    return XTranslateCoordinates (display, root, root, physical.x, physical.y, &x, &y, &child) != 0
        && child != 0
        && child == connection->topLevelWindowOf ((::Window) (juce::pointer_sized_uint) nativeHandle);
}
