#include "engine/CurrentPresetName.h"

#include "engine/MessageThread.h"

CurrentPresetName::CurrentPresetName (juce::AudioProcessorValueTreeState& state, const juce::Identifier& propertyKey)
    : parameterState (state), key (propertyKey)
{
}

CurrentPresetName::~CurrentPresetName()
{
    // The instance may go on a host thread while a posted tell runs.
    tasks.invalidate();
}

juce::String CurrentPresetName::get() const
{
    const juce::ScopedLock sl (lock);
    return parameterState.state.getProperty (key).toString();
}

void CurrentPresetName::set (const juce::String& name)
{
    {
        const juce::ScopedLock sl (lock);
        parameterState.state.setProperty (key, name, nullptr);
    }

    nameMayHaveChanged();
}

juce::ValueTree CurrentPresetName::copyState()
{
    const juce::ScopedLock sl (lock);
    return parameterState.copyState();
}

void CurrentPresetName::replaceState (const juce::ValueTree& newState)
{
    {
        const juce::ScopedLock sl (lock);
        parameterState.replaceState (newState);
    }

    nameMayHaveChanged();
}

void CurrentPresetName::addListener (Listener* listener)
{
    // Made by a preset button, on the message thread: changes there are told at once.
    MessageThread::rememberIfCurrent();
    listeners.addIfNotAlreadyThere (listener);
}

void CurrentPresetName::removeListener (Listener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void CurrentPresetName::nameMayHaveChanged()
{
    // Never from inside the lock: a listener reads the name again.
    if (MessageThread::isCurrent())
    {
        tellListeners();
        return;
    }

    // Several changes before the message thread runs make one tell.
    if (! tellPosted.exchange (true))
        tasks.post ([this] { tellListeners(); });
}

void CurrentPresetName::tellListeners()
{
    tellPosted = false;

    // A button told may close the window, and take other listeners with it.
    const auto toTell = listeners;

    for (auto* listener : toTell)
        if (listeners.contains (listener))
            listener->presetNameChanged();
}
