#include "DisplayConnection.h"

#include <cstdlib>

// Xlib's macros (None, Bool, Status...) would clash with JUCE's names, so it
// comes after every JUCE header.
#include "WindowManagerAtoms.h"

struct DisplayConnection::Connection
{
    explicit Connection (Display* openedDisplay) : display (openedDisplay) {}
    ~Connection()    { XCloseDisplay (display); }

    Display* const display;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Connection)
};

namespace
{
    /** A server started a moment ago may not accept connections yet. */
    Display* openDisplayWithRetries()
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return nullptr;

        for (int attempt = 0; attempt < 20; ++attempt)
        {
            if (auto* const display = XOpenDisplay (nullptr))
                return display;

            juce::Thread::sleep (10);
        }

        return nullptr;
    }
}

DisplayConnection::DisplayConnection()
{
    if (auto* const display = openDisplayWithRetries())
    {
        provideWindowManagerAtoms (display);
        connection = std::make_unique<Connection> (display);
    }
}

DisplayConnection::~DisplayConnection() = default;

bool DisplayConnection::isOpen() const noexcept
{
    return connection != nullptr;
}
