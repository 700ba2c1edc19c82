#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** A listen-only, system-wide source of key-down and key-up events: keys are
    seen whichever application has the keyboard focus, and none is swallowed.

    The process runs at most one at a time (GlobalKey decides which). The
    callback runs on the capture's own thread, never on the message thread, so
    it must only hand the key on. start() and stop() must not be called at the
    same time on one object. */
class KeyCapture
{
public:
    /** keyCode is the platform's hardware key code (X11: 8 to 255). */
    using Callback = std::function<void (int keyCode, bool isDown)>;
    using Factory = std::function<std::unique_ptr<KeyCapture>()>;

    /** Implementations stop in their destructor. */
    virtual ~KeyCapture() = default;

    /** Starts delivering keys to the callback; a running capture is stopped
        first. Returns false when the system offers no capture (no display
        server, the extension missing, another platform): then no key ever
        arrives. */
    virtual bool start (Callback callback) = 0;

    /** Safe to call when nothing runs and from any thread but the capture's
        own. Once it returns, the callback is not running and never runs again. */
    virtual void stop() = 0;

    /** The platform's capture, or what the test factory makes. Never null. */
    static std::unique_ptr<KeyCapture> create()
    {
        if (const auto& factory = testFactory())
            if (auto capture = factory())
                return capture;

        return createPlatformKeyCapture();
    }

    /** Puts a double in place of the platform's capture for every later
        create(); an empty factory restores the platform's. Message thread. */
    static void setFactoryForTesting (Factory factory)
    {
        testFactory() = std::move (factory);
    }

private:
    /** Defined by the platform backend's source; a platform without a backend
        gets a capture whose start() returns false. */
    static std::unique_ptr<KeyCapture> createPlatformKeyCapture();

    static Factory& testFactory()
    {
        static Factory factory;
        return factory;
    }
};
