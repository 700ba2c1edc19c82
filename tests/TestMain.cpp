#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "WindowManagerAtoms.h"

#include <cstdlib>

namespace
{
    /** Tests never read or write the user's own preferences or presets. */
    juce::File makePrivateHome()
    {
        auto home = juce::File::createTempFile ("varnock-test-home");
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        return home;
    }

    /** Before JUCE first touches the display, whichever test comes first.
        The connection stays open for the whole run: an X server that loses
        its last client resets and forgets every atom. */
    Display* prepareDisplay()
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return nullptr;

        for (int attempt = 0; attempt < 20; ++attempt)
        {
            if (auto* display = XOpenDisplay (nullptr))
            {
                provideWindowManagerAtoms (display);
                return display;
            }

            juce::Thread::sleep (10);
        }

        return nullptr;
    }

    /** A host application has an X error handler, as the framework gives its
        own programs; Xlib's default one ends the process. Windows come and go
        while the framework asks the server about them: it asks which window
        has the focus and then walks up from it, and under a window manager
        that window may be gone by then. */
    int ignoreXError (Display*, XErrorEvent*)
    {
        return 0;
    }
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    const auto home = makePrivateHome();
    auto* const atomKeeper = prepareDisplay();
    XSetErrorHandler (&ignoreXError);
    int result = 0;

    {
        // The main thread becomes JUCE's message thread, as in a host.
        const juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
    }

    if (atomKeeper != nullptr)
        XCloseDisplay (atomKeeper);

    home.deleteRecursively();
    return result;
}
