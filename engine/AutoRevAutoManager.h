#pragma once

#include "engine/Params.h"
#include "engine/PostedTaskGuard.h"

#include <atomic>

class Switches;

namespace Params
{
    /** The Auto/RevAuto state machine of one instance.

        In Auto the Mic passes audio while the transport is stopped, in RevAuto
        while it plays; holding the button inverts that. A one-shot pending value
        decides the passing state until the audio callback has used it once: it
        stands in for a transport the instance has not seen yet. */
    class AutoRevAutoManager
    {
    public:
        enum Mode { off = 0, autoMode = 1, revAutoMode = 2 };

        AutoRevAutoManager() = default;
        ~AutoRevAutoManager();

        void setParameters (juce::AudioParameterBool* talk,
                            juce::AudioParameterBool* autoSwitch,
                            juce::AudioParameterBool* autoRevSwitch,
                            juce::AudioParameterBool* toggleSwitch,
                            juce::AudioParameterBool* latchSwitch) noexcept;

        /** The passing state now; changes nothing. */
        bool getPassingState() const noexcept;

        /** The audio callback's read: the pending value is taken with one
            exchange, so a value set meanwhile is not lost but decides the next block. */
        bool consumePassingState() noexcept;

        /** Tells the observers (on the message thread) when the passing state
            changed since they were last told. Allocates: not for the audio thread. */
        void notifyObservers();

        /** The user clicked a behaviour switch; message thread. */
        void onAutoSwitchClicked();
        void onRevAutoSwitchClicked();

        /** Takes the mode from the two switch parameters without writing them. */
        void syncModeFromParameters() noexcept;

        /** Follows a change of the switch parameters that no editor handles (a
            restore, a preset, automation): the mode and the pending value change
            as a click would have changed them, without writing any parameter.
            Safe on the audio thread. Returns true when an automatic mode took
            over a latched talk, which the caller then turns off. */
        bool followSwitchParameters() noexcept;

        /** The transport step, on the message thread. */
        void setTransportPlaying (bool isPlaying);

        /** Takes the transport the instance's latest block saw as entering a
            mode does, without telling the observers (the caller asks for that);
            for an instance that becomes the Mic Channel, whose last transport
            step may be long out of date. Any thread but the audio thread.

            That block may be long past too (a host that stops processing while
            stopped, a paused engine, a transport moved before audio runs): it is
            a guess, which the next block's transport replaces (see below). */
        void catchUpWithTransportSeen() noexcept;

        /** From now on, what the manager holds of the transport is a guess: the
            next block that sees a transport decides it. For an instance that
            becomes the Mic Channel or whose audio stopped. Any thread. */
        void letNextBlockDecideTransport() noexcept     { nextBlockDecidesTransport = true; }

        /** The audio callback's part of the above: when a block is to decide,
            its transport becomes the manager's at once, and a pending value
            that stood in for the transport is dropped, so this very block goes
            by the transport and the button. Returns true when it decided (the
            caller then tells the message thread). Audio thread; lock-free. */
        bool decideTransportFromBlock (bool isPlaying) noexcept;

        bool isWaitingForBlockTransport() const noexcept { return nextBlockDecidesTransport.load(); }

        /** What the instance's last audio block saw of the host's transport. */
        enum TransportSeen { unseen = -1, seenStopped = 0, seenPlaying = 1 };

        /** The audio callback's note of its block's transport; audio thread. */
        void setTransportSeen (TransportSeen seen) noexcept    { transportSeen = seen; }
        TransportSeen getTransportSeen() const noexcept        { return (TransportSeen) transportSeen.load(); }

        void updateSwitchVisualStates (Switches& autoSwitch, Switches& revAutoSwitch) const;

        void addObserver (AudioPassingStateObserver* observer);
        void removeObserver (AudioPassingStateObserver* observer);

        int getMode() const noexcept             { return mode.load(); }
        bool isPending() const noexcept          { return pending.load(); }
        bool getPendingValue() const noexcept    { return pendingValue.load(); }
        bool isAutoOn() const noexcept           { return autoOn.load(); }
        bool isRevAutoOn() const noexcept        { return revAutoOn.load(); }
        bool getTransportPlaying() const noexcept { return transportPlaying.load(); }
        bool getLastNotifiedPassingState() const noexcept { return lastNotifiedPassingState.load(); }

        /** Turns "Talk Section" off inside a change gesture, on the message thread. */
        void postTalkOff();

        /** Drops every talk-off posted and not yet run (a restore sets talk itself). */
        void cancelPendingTalkOff() noexcept     { ++talkOffGeneration; }

    private:
        static bool isOn (const juce::AudioParameterBool* parameter) noexcept;
        static void writeSwitch (juce::AudioParameterBool* parameter, bool on);

        void enterMode (Mode newMode) noexcept;
        void takeTransport (bool isPlaying) noexcept;
        void handleClick (Mode clicked);

        std::atomic<int> mode { off };
        std::atomic<bool> pending { false };
        std::atomic<bool> pendingValue { false };
        std::atomic<bool> autoOn { false };
        std::atomic<bool> revAutoOn { false };
        std::atomic<bool> transportPlaying { false };
        std::atomic<int> transportSeen { unseen };
        std::atomic<bool> nextBlockDecidesTransport { false };

        juce::AudioParameterBool* talkParameter = nullptr;
        juce::AudioParameterBool* autoParameter = nullptr;
        juce::AudioParameterBool* autoRevParameter = nullptr;
        juce::AudioParameterBool* toggleParameter = nullptr;
        juce::AudioParameterBool* latchParameter = nullptr;

        juce::CriticalSection observerLock;
        juce::Array<AudioPassingStateObserver*> observers;

        std::atomic<bool> lastNotifiedPassingState { false };
        std::atomic<bool> writingSwitches { false };
        std::atomic<std::uint32_t> talkOffGeneration { 0 };

        PostedTaskGuard tasks;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoRevAutoManager)
    };
}
