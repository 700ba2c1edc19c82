#include "MessageLoop.h"

#include "engine/PluginProcessor.h"

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

namespace juce
{
    // The framework's own step of its message loop on this platform: handles
    // what is pending, or sleeps until something arrives (at most 2 s). A
    // host's loop sleeps the same way between events; runDispatchLoopUntil
    // instead wakes up every millisecond, which would be measured too.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    /** Posts one empty message at a deadline unless ended first: a loop that
        sleeps until something arrives then wakes up in time to look at the
        clock, even when nothing else ever comes. */
    class DeadlineWake
    {
    public:
        explicit DeadlineWake (double millisecondsFromNow)
            : deadline (std::chrono::steady_clock::now()
                         + std::chrono::microseconds ((juce::int64) (millisecondsFromNow * 1000.0))),
              thread ([this]
              {
                  std::unique_lock<std::mutex> lock (mutex);

                  if (! ended.wait_until (lock, deadline, [this] { return isEnded; }))
                      juce::MessageManager::callAsync ([] {});
              })
        {
        }

        ~DeadlineWake()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                isEnded = true;
            }

            ended.notify_one();
            thread.join();
        }

        bool hasPassed() const    { return std::chrono::steady_clock::now() >= deadline; }

    private:
        const std::chrono::steady_clock::time_point deadline;
        std::mutex mutex;
        std::condition_variable ended;
        bool isEnded = false;
        std::thread thread;

        JUCE_DECLARE_NON_COPYABLE (DeadlineWake)
    };

    double threadCpuSeconds()
    {
        timespec now {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
        return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
    }

    /** How often this thread has gone to sleep: each is one wake-up later. */
    juce::int64 threadSleeps()
    {
        const auto status = juce::File ("/proc/thread-self/status").loadFileAsString();

        for (const auto& line : juce::StringArray::fromLines (status))
            if (line.startsWith ("voluntary_ctxt_switches:"))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

        return -1;
    }
}

void MessageLoop::setValue (VarnockAudioProcessor& processor, const juce::String& parameterID, float value)
{
    if (auto* parameter = processor.apvts.getParameter (parameterID))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void MessageLoop::pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool MessageLoop::pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        pump (5);
    }

    return true;
}

bool MessageLoop::dispatchUntil (const std::function<bool()>& condition, double timeoutMilliseconds)
{
    const DeadlineWake deadline (timeoutMilliseconds);

    while (! condition() && ! deadline.hasPassed())
        juce::dispatchNextMessageOnSystemQueue (false);

    return condition();
}

MessageLoop::Load MessageLoop::measureLoad (int seconds)
{
    const auto wallStart = juce::Time::getMillisecondCounterHiRes();
    const auto cpuStart = threadCpuSeconds();
    const auto sleepsStart = threadSleeps();

    dispatchUntil ([] { return false; }, 1000.0 * seconds);

    const auto wall = (juce::Time::getMillisecondCounterHiRes() - wallStart) / 1000.0;
    return { 100.0 * (threadCpuSeconds() - cpuStart) / wall, (double) (threadSleeps() - sleepsStart) / wall };
}
