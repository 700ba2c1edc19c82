#include "engine/ButtonSwitchChoice.h"

namespace
{
    /** How close two changes of the switches must come to belong to one run.
        A host's automation answers a write with the next block it plays, or
        the one after once the write has gone through its queues, and sends a
        write of ours back within a frame of its window; a person, or a host's
        later change, comes after far more audio than this. Either bound will
        do: large blocks reach the first, small ones the second. */
    constexpr std::int64_t runBlocks = 8;
    constexpr double runSeconds = 0.1;

    /** A host that renders no audio meanwhile (its engine stopped) plays no
        automation either: a second of quiet also ends a run. */
    constexpr juce::uint32 runMilliseconds = 1000;
}

ButtonSwitchChoice::ButtonSwitchChoice (juce::AudioParameterBool& toggleToUse,
                                        juce::AudioParameterBool& latchToUse,
                                        MessageThreadHandoff& handoffToUse)
    : toggle (toggleToUse),
      latch (latchToUse),
      handoff (handoffToUse)
{
    toggleWasOn = toggle.get();
    latchWasOn = latch.get();
}

juce::AudioParameterBool& ButtonSwitchChoice::parameterOf (Switch which) const noexcept
{
    return which == Switch::latch ? latch : toggle;
}

void ButtonSwitchChoice::switchChanged (bool isLatch, bool isOn, bool fromStoredState) noexcept
{
    // Only a turn counts: the framework also tells of the first write a
    // parameter gets when its value stays (a refused number, an on written to
    // a switch already on).
    if ((isLatch ? latchWasOn : toggleWasOn).exchange (isOn) == isOn)
        return;

    // A stored state keeps both values it holds; storedStateApplied follows.
    if (fromStoredState)
        return;

    // Our own write is an answer within the run it answers, however late the
    // message thread got to it: it extends the run, and never starts one.
    noteChange (! writingOwnAnswer.load());

    if (! isOn)
        return;

    chosen = isLatch ? Switch::latch : Switch::toggle;

    // The other switch goes off on the message thread, after the write that
    // chose this one has returned to the host: written inside the host's own
    // change, the host would not hear of it.
    handoff.request (MessageThreadHandoff::buttonSwitchChoice);
}

void ButtonSwitchChoice::applyChoice()
{
    const auto chosenSwitch = chosen.load();
    auto& other = parameterOf (chosenSwitch == Switch::latch ? Switch::toggle : Switch::latch);

    // A later write may have turned the chosen one off again: then nothing is chosen.
    if (! parameterOf (chosenSwitch).get() || ! other.get())
        return;

    // The host has turned on again what this run's writes turned off: it
    // holds both. They stay, and the behaviour order decides.
    if (writesThisRun.load() >= writesPerRun)
        return;

    ++writesThisRun;

    writingOwnAnswer = true;
    other.beginChangeGesture();
    other.setValueNotifyingHost (0.0f);
    other.endChangeGesture();
    writingOwnAnswer = false;
}

void ButtonSwitchChoice::storedStateApplied() noexcept
{
    handoff.cancel (MessageThreadHandoff::buttonSwitchChoice);
    writesThisRun = 0;
}

void ButtonSwitchChoice::audioRendered (int numSamples, double sampleRate) noexcept
{
    blocksRendered.fetch_add (1, std::memory_order_relaxed);
    samplesRendered.fetch_add (numSamples, std::memory_order_relaxed);

    if (sampleRate > 0.0)
        renderedSampleRate.store (sampleRate, std::memory_order_relaxed);
}

void ButtonSwitchChoice::noteChange (bool mayStartRun) noexcept
{
    const auto blocks = blocksRendered.load();
    const auto samples = samplesRendered.load();
    const auto now = juce::Time::getMillisecondCounter();

    const auto blocksSince = blocks - blocksAtLastChange.exchange (blocks);
    const auto secondsSince = (double) (samples - samplesAtLastChange.exchange (samples)) / renderedSampleRate.load();
    const auto millisecondsSince = now - timeOfLastChange.exchange (now);

    // Left alone long enough: a new run begins, and its choice is answered.
    if (mayStartRun && ((blocksSince > runBlocks && secondsSince > runSeconds) || millisecondsSince > runMilliseconds))
        writesThisRun = 0;
}
