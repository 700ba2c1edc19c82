#include "triggers/X11KeyCapture.h"

#if JUCE_LINUX || JUCE_BSD

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace
{
    struct DisplayCloser
    {
        void operator() (Display* display) const noexcept { XCloseDisplay (display); }
    };

    using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

    /** The read end wakes the worker; the write end is written by stop(). */
    class WakePipe
    {
    public:
        WakePipe()
        {
            int ends[2] { -1, -1 };

            if (::pipe (ends) != 0)
                return;

            for (const auto end : ends)
                ::fcntl (end, F_SETFD, FD_CLOEXEC);

            readEnd = ends[0];
            writeEnd = ends[1];
        }

        ~WakePipe()
        {
            for (const auto end : { readEnd, writeEnd })
                if (end >= 0)
                    ::close (end);
        }

        bool isOpen() const noexcept   { return readEnd >= 0 && writeEnd >= 0; }
        int getReadEnd() const noexcept { return readEnd; }

        void wake() const noexcept
        {
            const char byte = 1;

            while (::write (writeEnd, &byte, 1) < 0 && errno == EINTR)
            {
            }
        }

    private:
        int readEnd = -1, writeEnd = -1;

        JUCE_DECLARE_NON_COPYABLE (WakePipe)
    };

    /** A busy server turns connections away now and then (a full listen
        queue); the trigger would then stay dead until re-armed, so a refusal
        of that kind is retried a few times. */
    DisplayPtr openDisplay()
    {
        for (int attempt = 0;; ++attempt)
        {
            errno = 0;

            if (auto* display = XOpenDisplay (nullptr))
                return DisplayPtr { display };

            if (attempt == 4 || (errno != EAGAIN && errno != ECONNRESET))
                return {};

            std::this_thread::sleep_for (std::chrono::milliseconds (5 << attempt));
        }
    }

    /** The XInput extension's opcode, or -1 when the server lacks XInput 2.0. */
    int queryXInput2 (Display* display)
    {
        int opcode = 0, firstEvent = 0, firstError = 0;

        if (! XQueryExtension (display, "XInputExtension", &opcode, &firstEvent, &firstError))
            return -1;

        // Asking for 2.2 rather than 2.0: from 2.1 on, raw events keep coming
        // while another client grabs the keyboard (an open menu, a game).
        int major = 2, minor = 2;

        if (XIQueryVersion (display, &major, &minor) != Success || major < 2)
            return -1;

        return opcode;
    }

    void selectRawKeys (Display* display)
    {
        unsigned char bits[XIMaskLen (XI_LASTEVENT)] {};

        for (const auto type : { XI_RawKeyPress, XI_RawKeyRelease })
            bits[type >> 3] = (unsigned char) (bits[type >> 3] | (1u << (type & 7)));

        XIEventMask mask;
        mask.deviceid = XIAllMasterDevices;
        mask.mask_len = (int) sizeof (bits);
        mask.mask = bits;

        XISelectEvents (display, DefaultRootWindow (display), &mask, 1);

        // Once start() returns, every later key press is captured.
        XSync (display, False);
    }
}

//==============================================================================
/** One running capture: the connection, the wake-up pipe and the worker. */
class X11KeyCapture::Session
{
public:
    static std::unique_ptr<Session> open (Callback callback)
    {
        auto display = openDisplay();

        if (display == nullptr)
            return {};

        const auto opcode = queryXInput2 (display.get());

        if (opcode < 0)
            return {};

        selectRawKeys (display.get());

        std::unique_ptr<Session> session { new Session (std::move (display), opcode, std::move (callback)) };

        if (! session->wakePipe.isOpen())
            return {};

        // From here on only the worker touches the connection.
        session->worker = std::thread ([raw = session.get()] { raw->run(); });
        return session;
    }

    ~Session()
    {
        if (worker.joinable())
        {
            wakePipe.wake();
            worker.join();
        }
    }

private:
    Session (DisplayPtr displayToUse, int opcode, Callback callbackToUse)
        : display (std::move (displayToUse)), xiOpcode (opcode), callback (std::move (callbackToUse))
    {
    }

    void run()
    {
        const auto connection = ConnectionNumber (display.get());

        for (;;)
        {
            // Xlib may already hold events read along with an earlier reply,
            // which poll() would not report.
            while (XPending (display.get()) > 0)
                readEvent();

            pollfd fds[] { { connection, POLLIN, 0 }, { wakePipe.getReadEnd(), POLLIN, 0 } };

            if (::poll (fds, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;

                return;
            }

            if (fds[1].revents != 0)
                return;

            // A lost server: calling Xlib again would end in its fatal I/O handler.
            if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
                return;
        }
    }

    void readEvent()
    {
        XEvent event;
        XNextEvent (display.get(), &event);

        auto& cookie = event.xcookie;

        if (cookie.type != GenericEvent || cookie.extension != xiOpcode || ! XGetEventData (display.get(), &cookie))
            return;

        if (cookie.evtype == XI_RawKeyPress || cookie.evtype == XI_RawKeyRelease)
        {
            const auto* raw = static_cast<const XIRawEvent*> (cookie.data);

            try
            {
                callback (raw->detail, cookie.evtype == XI_RawKeyPress);
            }
            catch (...)
            {
                // A key whose hand-over failed is lost; the capture goes on.
            }
        }

        XFreeEventData (display.get(), &cookie);
    }

    DisplayPtr display;
    const int xiOpcode;
    const Callback callback;
    WakePipe wakePipe;
    std::thread worker;

    JUCE_DECLARE_NON_COPYABLE (Session)
};

//==============================================================================
X11KeyCapture::X11KeyCapture() = default;

X11KeyCapture::~X11KeyCapture()
{
    stop();
}

bool X11KeyCapture::start (Callback callback)
{
    stop();

    if (callback == nullptr)
        return false;

    session = Session::open (std::move (callback));
    return session != nullptr;
}

void X11KeyCapture::stop()
{
    session.reset();
}

std::unique_ptr<KeyCapture> KeyCapture::createPlatformKeyCapture()
{
    return std::make_unique<X11KeyCapture>();
}

#else

namespace
{
    /** Stands in where no backend is built: the keyboard trigger stays inactive. */
    class UnavailableKeyCapture final : public KeyCapture
    {
    public:
        bool start (Callback) override { return false; }
        void stop() override {}
    };
}

std::unique_ptr<KeyCapture> KeyCapture::createPlatformKeyCapture()
{
    return std::make_unique<UnavailableKeyCapture>();
}

#endif
