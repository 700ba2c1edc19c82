#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/** What one instance hands from its audio callback (or any other thread that
    must not post) to the message thread.

    The sending side stores atomics and, when nothing is on its way yet, raises
    a WakeSignal: it never allocates, locks or posts, so it is safe on the
    render thread. A process-wide pump wakes on the signal and posts one
    delivery to the message thread, which collects the latest values; a value
    superseded before the delivery runs is not applied on its own, and several
    requests (of one instance or many) coalesce. Nothing requested, nothing
    wakes: an idle process costs the message thread nothing. */
class MessageThreadHandoff
{
public:
    enum Kind : std::uint32_t
    {
        transport          = 1u << 0,
        remoteState        = 1u << 1,
        observerRefresh    = 1u << 2,
        iconUpdate         = 1u << 3,
        menuBarVisibility  = 1u << 4,
        toolTipSync        = 1u << 5,
        talkOff            = 1u << 6,
        toolTipPreference  = 1u << 7,
        menuBarPreference  = 1u << 8,
        functionChoice     = 1u << 9,
        micRefused         = 1u << 10,
        keyboardRearm      = 1u << 11,
        triggerSourceChoice = 1u << 12,
        buttonSwitchChoice = 1u << 13
    };

    /** Called on the message thread with the kinds requested since the last call. */
    using Receiver = std::function<void (std::uint32_t kinds, const MessageThreadHandoff&)>;

    explicit MessageThreadHandoff (Receiver receiverToUse);

    /** Starts deliveries; the owner calls it once it is fully built, since the
        pump may deliver at once. Requests made before are kept. */
    void attach();

    /** Unregisters from the pump, waiting for a delivery that is running. */
    ~MessageThreadHandoff();

    void request (Kind kind) noexcept
    {
        pending.fetch_or (kind, std::memory_order_acq_rel);
        wakeMessageThread();
    }

    /** Drops a request not yet delivered. */
    void cancel (Kind kind) noexcept                  { pending.fetch_and (~(std::uint32_t) kind, std::memory_order_acq_rel); }

    /** Called on every block: only a change from what was last handed on is requested. */
    void requestTransport (bool isPlaying) noexcept
    {
        if (transportPlaying.exchange (isPlaying, std::memory_order_acq_rel) != isPlaying)
            request (transport);
    }

    /** Hands the transport on whether it changed or not: the caller has just
        made it the manager's, so the copy later blocks compare with must hold
        it too, and the observers must hear of it. Lock-free. */
    void handOnTransport (bool isPlaying) noexcept
    {
        transportPlaying.store (isPlaying, std::memory_order_release);
        request (transport);
    }

    /** Called on every block with the passing state the block used: the
        observers are refreshed only when it differs from the block before
        (a block is where a one-shot pending value is used up). */
    void requestObserverRefresh (bool blockPassing) noexcept
    {
        const auto state = blockPassing ? PassingSeen::on : PassingSeen::off;

        if (lastBlockPassing.exchange (state, std::memory_order_relaxed) != state)
            request (observerRefresh);
    }

    void requestRemoteState (bool passing) noexcept
    {
        remotePassing.store (passing, std::memory_order_release);
        request (remoteState);
    }

    /** Whether anything waits for the message thread. */
    bool hasPending() const noexcept                  { return pending.load (std::memory_order_acquire) != 0; }

    bool getTransportPlaying() const noexcept         { return transportPlaying.load (std::memory_order_acquire); }
    bool getRemotePassing() const noexcept            { return remotePassing.load (std::memory_order_acquire); }

    /** Delivers whatever is pending now; message thread only. Tests call it to
        run the hand-overs without waiting for the pump. */
    void deliverPending();

    /** Stops all later deliveries (the owner is going away). */
    void detach();

private:
    class Doorbell;
    class Pump;

    enum class PassingSeen : std::uint8_t { none, off, on };

    void wakeMessageThread() noexcept;
    void deliverUnlocked();

    std::atomic<std::uint32_t> pending { 0 };
    std::atomic<bool> transportPlaying { false };
    std::atomic<bool> remotePassing { false };
    std::atomic<PassingSeen> lastBlockPassing { PassingSeen::none };

    // Set once by attach() and kept to the end, so a request on any thread
    // finds it alive; the owner shares it with the pump it came from.
    std::shared_ptr<Doorbell> doorbellOwner;
    std::atomic<Doorbell*> doorbell { nullptr };

    Receiver receiver;
    bool attached = false;


    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageThreadHandoff)
};
