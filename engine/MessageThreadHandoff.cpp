#include "engine/MessageThreadHandoff.h"

#include "engine/MessageThread.h"
#include "engine/WakeSignal.h"

#include <algorithm>

/** Wakes the message thread for the requests of every instance of the
    process, at most once until that wake has been answered: the first request
    after an answer raises the signal, later ones only set their bits. */
class MessageThreadHandoff::Doorbell
{
public:
    Doorbell() = default;

    bool canRing() const noexcept     { return signal.isValid(); }

    /** Any thread, the render thread included. */
    void ring() noexcept
    {
        if (! rung.exchange (true, std::memory_order_acq_rel))
            signal.raise();
    }

    /** On the message thread, before the requests are collected: a request
        from here on rings again. Takes the ring's release, so every request
        made before it is seen by the collection that follows. */
    void answer() noexcept            { rung.exchange (false, std::memory_order_acq_rel); }

    void waitForRing() noexcept       { signal.wait(); }

    /** Wakes the waiter whether rung or not (it is asked to stop). */
    void interrupt() noexcept         { signal.raise(); }

private:
    std::atomic<bool> rung { false };
    WakeSignal signal;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Doorbell)
};

/** Serves every instance of the process: a thread of its own sleeps on the
    doorbell and, when it rings, posts one delivery to the message thread.
    Deliveries run under the pump's mutex, which registration and removal take
    too, so an instance that has left is never delivered to.

    It lives until the framework shuts down (on the message thread), not until
    the last instance goes: hosts destroy instances on their own threads, and
    a pump deleted there could be delivering on the message thread. A delivery
    still posted when it goes finds no pump and does nothing. */
class MessageThreadHandoff::Pump : private juce::Thread,
                                   private juce::Timer,
                                   private juce::DeletedAtShutdown
{
public:
    Pump() : juce::Thread ("Varnock hand-over")
    {
        // Without a descriptor to sleep on, it looks for work as it once did.
        if (! doorbell->canRing() || ! startThread())
            startTimer (fallbackIntervalMs);
    }

    ~Pump() override
    {
        stopTimer();
        signalThreadShouldExit();
        doorbell->interrupt();
        stopThread (-1);

        {
            const std::lock_guard<std::recursive_mutex> lock (mutex);
            handoffs.clear();
        }

        clearSingletonInstance();
    }

    JUCE_DECLARE_SINGLETON (Pump, false)

    std::shared_ptr<Doorbell> getDoorbell() const     { return doorbell; }

    void add (MessageThreadHandoff* handoff)
    {
        const std::lock_guard<std::recursive_mutex> lock (mutex);
        handoffs.push_back (handoff);
    }

    void remove (MessageThreadHandoff* handoff)
    {
        const std::lock_guard<std::recursive_mutex> lock (mutex);
        handoffs.erase (std::remove (handoffs.begin(), handoffs.end(), handoff), handoffs.end());
    }

    void deliver (MessageThreadHandoff& handoff)
    {
        const std::lock_guard<std::recursive_mutex> lock (mutex);

        if (std::find (handoffs.begin(), handoffs.end(), &handoff) != handoffs.end())
            handoff.deliverUnlocked();
    }

private:
    static constexpr int fallbackIntervalMs = 5;

    void run() override
    {
        while (! threadShouldExit())
        {
            doorbell->waitForRing();

            if (threadShouldExit())
                break;

            // The doorbell stays rung until this delivery starts, so no other
            // post follows it before then.
            const auto posted = juce::MessageManager::callAsync ([]
            {
                if (auto* pump = getInstanceWithoutCreating())
                    pump->deliverAll();
            });

            // No message loop to post to: the next request tries again.
            if (! posted)
                doorbell->answer();
        }
    }

    void timerCallback() override
    {
        deliverAll();
    }

    void deliverAll()
    {
        doorbell->answer();

        const std::lock_guard<std::recursive_mutex> lock (mutex);

        // Hosts may move the message loop to a thread of their own.
        MessageThread::rememberIfCurrent();

        // A delivery may create or destroy instances (tests, hosts that react
        // to a parameter), which changes the list: walk a copy and re-check.
        const auto snapshot = handoffs;

        for (auto* handoff : snapshot)
            if (std::find (handoffs.begin(), handoffs.end(), handoff) != handoffs.end())
                handoff->deliverUnlocked();
    }

    const std::shared_ptr<Doorbell> doorbell = std::make_shared<Doorbell>();
    std::recursive_mutex mutex;
    std::vector<MessageThreadHandoff*> handoffs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Pump)
};

JUCE_IMPLEMENT_SINGLETON (MessageThreadHandoff::Pump)

MessageThreadHandoff::MessageThreadHandoff (Receiver receiverToUse)
    : receiver (std::move (receiverToUse))
{
}

void MessageThreadHandoff::attach()
{
    if (attached)
        return;

    auto* pump = Pump::getInstance();

    if (doorbellOwner == nullptr)
    {
        doorbellOwner = pump->getDoorbell();
        doorbell.store (doorbellOwner.get(), std::memory_order_release);
    }

    pump->add (this);
    attached = true;

    // What was requested before had no doorbell to ring.
    if (pending.load (std::memory_order_acquire) != 0)
        wakeMessageThread();
}

void MessageThreadHandoff::wakeMessageThread() noexcept
{
    if (auto* bell = doorbell.load (std::memory_order_acquire))
        bell->ring();
}

MessageThreadHandoff::~MessageThreadHandoff()
{
    detach();
}

void MessageThreadHandoff::detach()
{
    if (attached)
    {
        if (auto* pump = Pump::getInstanceWithoutCreating())
            pump->remove (this);

        attached = false;
    }
}

void MessageThreadHandoff::deliverPending()
{
    jassert (juce::MessageManager::existsAndIsCurrentThread());
    Pump::getInstance()->deliver (*this);
}

void MessageThreadHandoff::deliverUnlocked()
{
    const auto kinds = pending.exchange (0, std::memory_order_acq_rel);

    if (kinds != 0 && receiver != nullptr)
        receiver (kinds, *this);
}
