#pragma once

#include "triggers/KeyCapture.h"

#include <mutex>
#include <thread>
#include <vector>

/** Stands in for the system's keyboard while it exists: every KeyCapture the
    process creates meanwhile is a FakeKeyCapture fed from here. Keys reach the
    running captures' callbacks from a thread of their own, as the real backend
    delivers them; the sending thread is joined without pumping messages, so
    the test decides when the posted keys are handled. */
class FakeKeyboard
{
public:
    FakeKeyboard()
    {
        KeyCapture::setFactoryForTesting ([this] { return std::make_unique<Capture> (*this); });
    }

    ~FakeKeyboard()
    {
        KeyCapture::setFactoryForTesting (nullptr);
    }

    void press (int keyCode)   { send (keyCode, true); }
    void release (int keyCode) { send (keyCode, false); }

    void send (int keyCode, bool isDown)
    {
        std::thread capturesThread ([this, keyCode, isDown]
        {
            const std::lock_guard<std::mutex> lock (mutex);

            for (auto* capture : running)
                capture->callback (keyCode, isDown);
        });

        capturesThread.join();
    }

    int runningCount() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return (int) running.size();
    }

    int stopCount() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return stops;
    }

    /** Makes every later start() fail, as a system without a capture does. */
    bool refuse = false;

private:
    class Capture final : public KeyCapture
    {
    public:
        explicit Capture (FakeKeyboard& keyboardToUse) : keyboard (keyboardToUse) {}
        ~Capture() override { stop(); }

        bool start (Callback newCallback) override
        {
            stop();

            if (keyboard.refuse)
                return false;

            const std::lock_guard<std::mutex> lock (keyboard.mutex);
            callback = std::move (newCallback);
            keyboard.running.push_back (this);
            isRunning = true;
            return true;
        }

        // Under the keyboard's lock: once it returns no callback runs.
        void stop() override
        {
            const std::lock_guard<std::mutex> lock (keyboard.mutex);

            if (! isRunning)
                return;

            isRunning = false;
            ++keyboard.stops;
            keyboard.running.erase (std::find (keyboard.running.begin(), keyboard.running.end(), this));
        }

        Callback callback;

    private:
        FakeKeyboard& keyboard;
        bool isRunning = false;
    };

    mutable std::mutex mutex;
    std::vector<Capture*> running;
    int stops = 0;
};
