#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class VarnockAudioProcessor;

/** What the snapshot tool does to a processor and its message loop while it
    plays the host. Message thread only. */
namespace MessageLoop
{
    /** Sets a parameter by its plain value, as a host's automation does. */
    void setValue (VarnockAudioProcessor& processor, const juce::String& parameterID, float value);

    /** Runs the message loop for a while. */
    void pump (int milliseconds);

    /** Pumps until the condition holds or the time is up; returns the condition. */
    bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds);

    /** Runs the loop as a host does, sleeping between events, until the
        condition holds after an event or the time is up; returns the condition.
        Costs one wake-up of its own, at the end, only when the time runs out. */
    bool dispatchUntil (const std::function<bool()>& condition, double timeoutMilliseconds);

    struct Load
    {
        double percentOfCore = 0.0;
        double wakeUpsPerSecond = 0.0;
    };

    /** Runs the message loop as a host does, sleeping between events, and
        returns the share of one core that this (the message) thread used and
        how often it woke up. The wake-ups hardly depend on what else the
        machine does; the time each costs does. */
    Load measureLoad (int seconds);
}
