#include "triggers/KeyNames.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD

#include <X11/keysym.h>

namespace
{
    /** The framework's codes of the keys that have no character. Defined
        before the X11 headers, whose KeyPress macro hides the framework's class. */
    int frameworkCodeOfSpecialKey (int code, unsigned long symbol)
    {
        switch (code)
        {
            case XK_Left:           return juce::KeyPress::leftKey;
            case XK_Right:          return juce::KeyPress::rightKey;
            case XK_Up:             return juce::KeyPress::upKey;
            case XK_Down:           return juce::KeyPress::downKey;
            case XK_Page_Up:        return juce::KeyPress::pageUpKey;
            case XK_Page_Down:      return juce::KeyPress::pageDownKey;
            case XK_End:            return juce::KeyPress::endKey;
            case XK_Home:           return juce::KeyPress::homeKey;
            case XK_Delete:         return juce::KeyPress::deleteKey;
            case XK_Insert:         return juce::KeyPress::insertKey;
            case XK_Tab:
            case XK_ISO_Left_Tab:   return juce::KeyPress::tabKey;
            case XK_Return:         return juce::KeyPress::returnKey;
            case XK_Escape:         return juce::KeyPress::escapeKey;
            case XK_BackSpace:      return juce::KeyPress::backspaceKey;
            default:                break;
        }

        if (symbol >= XK_F1 && symbol <= XK_F35)
            return juce::KeyPress::F1Key + (int) (symbol - XK_F1);

        return 0;
    }
}

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
    struct DisplayCloser
    {
        void operator() (Display* display) const noexcept { XCloseDisplay (display); }
    };

    /** The framework's reading of an unmodified key press: its character, or
        for keys without one a code from the key symbol, as the framework's X11
        peer makes it; 0 for a key the peer reports as no key press at all. */
    int frameworkCodeOf (Display* display, int keyCode)
    {
        XKeyEvent event {};
        event.type = KeyPress;
        event.display = display;
        event.keycode = (unsigned int) keyCode;
        event.state = 0;

        char text[64] {};
        KeySym symbol = NoSymbol;
        XLookupString (&event, text, (int) sizeof (text) - 1, &symbol, nullptr);

        auto code = (int) *juce::CharPointer_UTF8 (text);

        if (code < 0x20)
            code = (int) XkbKeycodeToKeysym (display, (KeyCode) keyCode, 0, 0);

        if ((symbol & 0xff00) == 0xff00 || code == XK_ISO_Left_Tab)
        {
            switch (symbol)
            {
                case XK_KP_Insert:      code = XK_Insert;    break;
                case XK_Delete:
                case XK_KP_Delete:      code = XK_Delete;    break;
                case XK_KP_Left:        code = XK_Left;      break;
                case XK_KP_Right:       code = XK_Right;     break;
                case XK_KP_Up:          code = XK_Up;        break;
                case XK_KP_Down:        code = XK_Down;      break;
                case XK_KP_Home:        code = XK_Home;      break;
                case XK_KP_End:         code = XK_End;       break;
                case XK_KP_Page_Down:   code = XK_Page_Down; break;
                case XK_KP_Page_Up:     code = XK_Page_Up;   break;
                case XK_KP_Enter:       code = XK_Return;    break;
                default:                break;
            }

            if (const auto special = frameworkCodeOfSpecialKey (code, symbol); special != 0)
                return special;
        }

        if (text[0] != 0 || ((symbol & 0xff00) == 0 && symbol >= 8))
            return code;

        return 0;
    }

    /** Opens a connection of its own for each look-up: keys are named only
        when one is learned or a window opens, and no connection is held. */
    class X11KeyNames final : public KeyNames
    {
    public:
        Key find (int platformKeyCode) const override
        {
            // X11 key codes are 8 to 255.
            if (platformKeyCode < 8 || platformKeyCode > 255)
                return {};

            const std::unique_ptr<Display, DisplayCloser> display { XOpenDisplay (nullptr) };

            if (display == nullptr)
                return {};

            Key key;
            key.frameworkCode = frameworkCodeOf (display.get(), platformKeyCode);

            const auto symbol = XkbKeycodeToKeysym (display.get(), (KeyCode) platformKeyCode, 0, 0);

            if (symbol != NoSymbol)
                if (const auto* name = XKeysymToString (symbol))
                    key.platformName = juce::String::fromUTF8 (name);

            return key;
        }
    };
}

std::unique_ptr<KeyNames> KeyNames::createPlatformKeyNames()
{
    return std::make_unique<X11KeyNames>();
}

#else

namespace
{
    class UnknownKeyNames final : public KeyNames
    {
    public:
        Key find (int) const override { return {}; }
    };
}

std::unique_ptr<KeyNames> KeyNames::createPlatformKeyNames()
{
    return std::make_unique<UnknownKeyNames>();
}

#endif
