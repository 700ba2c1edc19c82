// The framework's X11 declarations, where the windows are X11's.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include "editor/HeldInputRelease.h"

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace
{
    /** The connection of the framework's X display when input read from it
        waits unhandled in its queue; -1 otherwise. Reads nothing and asks
        the server nothing. */
    int connectionWithInputWaiting()
    {
       #if JUCE_LINUX || JUCE_BSD
        auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
        auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

        if (display == nullptr)
            return -1;

        const juce::XWindowSystemUtilities::ScopedXLock lock;
        auto* x11 = juce::X11Symbols::getInstance();
        return x11->xEventsQueued (display, QueuedAlready) > 0 ? x11->xConnectionNumber (display) : -1;
       #else
        return -1;
       #endif
    }
}

HeldInputRelease::HeldInputRelease (juce::Component& windowContent)
    : frameTick (&windowContent, []
      {
          // Not handled here, inside the window's own frame callback: the
          // input may close that very window. Posted only when input waits.
          if (connectionWithInputWaiting() >= 0)
              juce::MessageManager::callAsync (&HeldInputRelease::releaseNow);
      })
{
}

void HeldInputRelease::releaseNow()
{
   #if JUCE_LINUX || JUCE_BSD
    // The framework's own handler for new data on the connection: it handles
    // the whole queue, as when the data had come in the ordinary way.
    if (const auto connection = connectionWithInputWaiting(); connection >= 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
   #endif
}
