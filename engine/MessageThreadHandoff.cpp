#include "engine/MessageThreadHandoff.h"

#include "engine/MessageThread.h"

#include <algorithm>

/** One timer on the message thread that serves every instance of the process.
    Deliveries run under the pump's mutex, which registration and removal take
    too, so an instance that has left is never delivered to.

    It lives until the framework shuts down (on the message thread), not until
    the last instance goes: hosts destroy instances on their own threads, and
    a pump deleted there could be in its timer callback on the message thread. */
class MessageThreadHandoff::Pump : private juce::Timer,
                                   private juce::DeletedAtShutdown
{
public:
    Pump()
    {
        startTimer (MessageThreadHandoff::pumpIntervalMs);
    }

    ~Pump() override
    {
        stopTimer();

        {
            const std::lock_guard<std::recursive_mutex> lock (mutex);
            handoffs.clear();
        }

        clearSingletonInstance();
    }

    JUCE_DECLARE_SINGLETON (Pump, false)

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
    void timerCallback() override
    {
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
    if (! attached)
    {
        Pump::getInstance()->add (this);
        attached = true;
    }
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
