#include "engine/AutoRevAutoManager.h"

#include "editor/Switches.h"

namespace Params
{
    AutoRevAutoManager::~AutoRevAutoManager()
    {
        tasks.invalidate();
        const juce::ScopedLock lock (observerLock);
        observers.clear();
    }

    void AutoRevAutoManager::setParameters (juce::AudioParameterBool* talk,
                                            juce::AudioParameterBool* autoSwitch,
                                            juce::AudioParameterBool* autoRevSwitch,
                                            juce::AudioParameterBool* toggleSwitch,
                                            juce::AudioParameterBool* latchSwitch) noexcept
    {
        talkParameter = talk;
        autoParameter = autoSwitch;
        autoRevParameter = autoRevSwitch;
        toggleParameter = toggleSwitch;
        latchParameter = latchSwitch;
    }

    bool AutoRevAutoManager::isOn (const juce::AudioParameterBool* parameter) noexcept
    {
        return parameter != nullptr && parameter->get();
    }

    bool AutoRevAutoManager::getPassingState() const noexcept
    {
        if (pending.load())
            return pendingValue.load();

        const auto talk = isOn (talkParameter);
        const auto playing = transportPlaying.load();

        switch (mode.load())
        {
            case autoMode:    return talk == playing;
            case revAutoMode: return talk != playing;
            default:          return false;
        }
    }

    bool AutoRevAutoManager::consumePassingState() noexcept
    {
        // Writers store the value before the flag, so the value read after a
        // successful exchange is at least as new as the flag taken.
        if (pending.exchange (false))
            return pendingValue.load();

        return getPassingState();
    }

    void AutoRevAutoManager::notifyObservers()
    {
        const auto passing = getPassingState();

        if (lastNotifiedPassingState.exchange (passing) == passing)
            return;

        juce::Array<AudioPassingStateObserver*> copy;

        {
            const juce::ScopedLock lock (observerLock);
            copy = observers;
        }

        for (auto* observer : copy)
        {
            if (observer == nullptr)
                continue;

            tasks.post ([this, observer, passing]
            {
                bool stillListed = false;

                {
                    const juce::ScopedLock lock (observerLock);
                    stillListed = observers.contains (observer);
                }

                if (stillListed)
                    observer->onAudioPassingStateChanged (passing);
            });
        }
    }

    void AutoRevAutoManager::enterMode (Mode newMode) noexcept
    {
        if (newMode == autoMode || newMode == revAutoMode)
        {
            autoOn = newMode == autoMode;
            revAutoOn = newMode == revAutoMode;

            // A transport the last block saw decides at once: in Auto during
            // playback the microphone must not open for the one block the
            // pending value would last. Only a transport not seen yet gets it.
            if (const auto seen = getTransportSeen(); seen != unseen)
            {
                transportPlaying = seen == seenPlaying;
                pending = false;
            }
            else
            {
                // The value goes first: the audio callback reads the flag, then the value.
                pendingValue = newMode == autoMode;
                pending = true;
            }

            mode = newMode;
            return;
        }

        autoOn = false;
        revAutoOn = false;
        pending = false;
        mode = off;
    }

    void AutoRevAutoManager::handleClick (Mode clicked)
    {
        const auto latchOn = isOn (latchParameter);
        const auto talkOn = isOn (talkParameter);

        const auto wasOn = clicked == autoMode ? autoOn.load() : revAutoOn.load();

        if (wasOn)
        {
            // A second click on the lit switch turns the automatic mode off.
            mode = off;

            if (clicked == autoMode)
                autoOn = false;
            else
                revAutoOn = false;

            pending = false;
        }
        else
        {
            enterMode (clicked);

            if (latchOn && talkOn)
                postTalkOff();
        }

        // Our own writes reach the processor's parameter callback, which must
        // not take them for a change made elsewhere.
        struct WritingScope
        {
            explicit WritingScope (std::atomic<bool>& f) : flag (f)  { flag = true; }
            ~WritingScope()                                          { flag = false; }
            std::atomic<bool>& flag;
        };

        const WritingScope writing (writingSwitches);

        auto* own = clicked == autoMode ? autoParameter : autoRevParameter;
        auto* other = clicked == autoMode ? autoRevParameter : autoParameter;
        const auto ownOn = clicked == autoMode ? autoOn.load() : revAutoOn.load();

        if (! autoOn && ! revAutoOn)
        {
            writeSwitch (own, false);
        }
        else
        {
            if (ownOn && isOn (other))
                writeSwitch (other, false);

            writeSwitch (own, ownOn);
        }

        notifyObservers();
    }

    void AutoRevAutoManager::onAutoSwitchClicked()     { handleClick (autoMode); }
    void AutoRevAutoManager::onRevAutoSwitchClicked()  { handleClick (revAutoMode); }

    void AutoRevAutoManager::writeSwitch (juce::AudioParameterBool* parameter, bool on)
    {
        if (parameter != nullptr)
            parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }

    void AutoRevAutoManager::syncModeFromParameters() noexcept
    {
        autoOn = isOn (autoParameter);
        revAutoOn = isOn (autoRevParameter);
        mode = autoOn ? autoMode : (revAutoOn ? revAutoMode : off);
    }

    bool AutoRevAutoManager::followSwitchParameters() noexcept
    {
        if (writingSwitches.load())
            return false;

        const auto wanted = isOn (autoParameter) ? autoMode
                          : (isOn (autoRevParameter) ? revAutoMode : off);

        if (wanted == mode.load())
            return false;

        enterMode (wanted);
        return wanted != off && isOn (latchParameter) && isOn (talkParameter);
    }

    void AutoRevAutoManager::setTransportPlaying (bool isPlaying)
    {
        takeTransport (isPlaying);
        notifyObservers();
    }

    void AutoRevAutoManager::catchUpWithTransportSeen() noexcept
    {
        // As when a mode is entered: a transport seen decides at once, so no
        // pending value stands in for it (one would ignore a talk held now,
        // and with no block to use it up, the lamp would show it for good).
        if (const auto seen = getTransportSeen(); seen != unseen)
        {
            transportPlaying = seen == seenPlaying;
            pending = false;
        }
    }

    bool AutoRevAutoManager::decideTransportFromBlock (bool isPlaying) noexcept
    {
        // Read before the exchange: every other block only loads.
        if (! nextBlockDecidesTransport.load (std::memory_order_relaxed)
            || ! nextBlockDecidesTransport.exchange (false))
            return false;

        // The block has seen the transport, so nothing needs to stand in for
        // it: as entering a mode with a transport seen, it decides at once.
        transportPlaying = isPlaying;
        pending = false;
        return true;
    }

    void AutoRevAutoManager::takeTransport (bool isPlaying) noexcept
    {
        if (transportPlaying.exchange (isPlaying) == isPlaying)
            return;

        // The value goes first: the audio callback reads the flag, then the value.
        const auto currentMode = mode.load();

        if (currentMode == autoMode)
        {
            pendingValue = ! isPlaying;
            pending = true;
        }
        else if (currentMode == revAutoMode)
        {
            pendingValue = isPlaying;
            pending = true;
        }
    }

    void AutoRevAutoManager::updateSwitchVisualStates (Switches& autoSwitch, Switches& revAutoSwitch) const
    {
        autoSwitch.setToggleState (autoOn.load(), juce::dontSendNotification);
        revAutoSwitch.setToggleState (revAutoOn.load(), juce::dontSendNotification);
    }

    void AutoRevAutoManager::addObserver (AudioPassingStateObserver* observer)
    {
        const juce::ScopedLock lock (observerLock);
        observers.addIfNotAlreadyThere (observer);
    }

    void AutoRevAutoManager::removeObserver (AudioPassingStateObserver* observer)
    {
        const juce::ScopedLock lock (observerLock);
        observers.removeFirstMatchingValue (observer);
    }

    void AutoRevAutoManager::postTalkOff()
    {
        tasks.post ([this, generation = talkOffGeneration.load()]
        {
            if (talkParameter == nullptr || generation != talkOffGeneration.load())
                return;

            talkParameter->beginChangeGesture();
            talkParameter->setValueNotifyingHost (0.0f);
            talkParameter->endChangeGesture();
        });
    }
}
