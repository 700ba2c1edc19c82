#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

namespace TestHelpers
{
    /** Runs the message loop on this (the message) thread for a while. */
    /** The float whose bits are these: a NaN with a payload, say. */
    inline float floatFromBits (std::uint32_t bits)
    {
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    inline void pumpMessages (int milliseconds = 20)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    /** Pumps until the condition holds or the time is up; returns the condition. */
    inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 2000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            pumpMessages (5);
        }

        return true;
    }

    /** Pumps until every message posted so far has been delivered: they go
        in order, so a message posted now comes after them. */
    inline bool deliverPostedMessages()
    {
        const auto delivered = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        return pumpUntil ([delivered] { return delivered->load(); });
    }

    /** Runs a function on a thread that is not the message thread and waits for it,
        pumping messages meanwhile so the function may itself wait for the message thread. */
    inline void runOnOtherThread (const std::function<void()>& function)
    {
        std::atomic<bool> done { false };
        std::thread worker ([&] { function(); done = true; });

        while (! done)
            pumpMessages (2);

        worker.join();
    }
}
