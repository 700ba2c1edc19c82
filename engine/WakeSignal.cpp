#include "engine/WakeSignal.h"

#include <cerrno>
#include <cstdint>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#if JUCE_LINUX || JUCE_BSD
 #include <sys/eventfd.h>
#endif

WakeSignal::WakeSignal()
{
   #if JUCE_LINUX || JUCE_BSD
    // One descriptor is both ends. Non-blocking, a write never sleeps: at
    // worst, with the counter at its maximum, it fails with EAGAIN, and the
    // signal is raised anyway.
    readEnd = writeEnd = eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
   #else
    // A full pipe fails a non-blocking write the same way, still raised.
    int ends[2] {};

    if (pipe (ends) == 0)
    {
        for (const auto end : ends)
        {
            fcntl (end, F_SETFL, fcntl (end, F_GETFL) | O_NONBLOCK);
            fcntl (end, F_SETFD, FD_CLOEXEC);
        }

        readEnd = ends[0];
        writeEnd = ends[1];
    }
   #endif
}

WakeSignal::~WakeSignal()
{
    if (writeEnd >= 0 && writeEnd != readEnd)
        close (writeEnd);

    if (readEnd >= 0)
        close (readEnd);
}

void WakeSignal::raise() noexcept
{
    if (writeEnd < 0)
        return;

    // Eight bytes, as an eventfd takes them; a pipe writes them at once too.
    const std::uint64_t one = 1;
    const auto written = write (writeEnd, &one, sizeof (one));
    juce::ignoreUnused (written);
}

void WakeSignal::wait() noexcept
{
    if (readEnd < 0)
        return;

    pollfd readable { readEnd, POLLIN, 0 };

    while (poll (&readable, 1, -1) < 0 && errno == EINTR)
    {
    }

    // An eventfd hands over its whole count in one read; a pipe is drained.
    std::uint64_t buffer[8] {};

    while (read (readEnd, buffer, sizeof (buffer)) > 0)
    {
    }
}
