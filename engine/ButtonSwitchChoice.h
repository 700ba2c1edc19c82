#pragma once

#include "engine/MessageThreadHandoff.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

/** "Mic Muted Toggle" and "Mic Muted Latch" are one choice: whoever turns one
    on, a click, a host or its automation, chooses it, and the plug-in turns
    the other off (in a gesture, on the message thread, once the write that
    chose has returned to the host). A stored state, restored or loaded as a
    preset, keeps both values it holds: the behaviour order decides.

    A host whose automation holds both lanes on answers each of those writes by
    turning the switch back on at once, which chooses it again, and the two
    would flip on every block, each flip a gesture the host records; a host
    may also send our own write back to us late, which starts it over. So the
    plug-in writes at most twice in one run of changes to the two switches,
    each change coming within a few blocks of the one before; a write of ours
    belongs to the run of the choice it answers, however late a busy message
    thread gets to it. Once it has written twice, a
    host that still turns the other one on holds both: they stay on, as after
    a restore, and the behaviour order decides. Once the two have been left
    alone for a little audio (or a second, for a host that renders none), the
    next choice is answered again, as is the first after a stored state. A
    click in the window needs none of this: it writes both switches itself.

    The listener's part runs on whatever thread writes the parameter (a host's
    render thread too): it never locks, allocates or posts. */
class ButtonSwitchChoice
{
public:
    ButtonSwitchChoice (juce::AudioParameterBool& toggle, juce::AudioParameterBool& latch, MessageThreadHandoff& handoff);

    /** The parameter listener's part, for either switch, on any thread.
        `fromStoredState` is true while a restore applies its values: they stand. */
    void switchChanged (bool isLatch, bool isOn, bool fromStoredState) noexcept;

    /** From the hand-over, on the message thread: turns the switch the last
        choice leaves out off, unless a later write has settled it already or
        the plug-in has written its share of this run of changes. */
    void applyChoice();

    /** A restore or a preset has put its values in place: a choice still
        waiting from before would change them, and the next choice after them
        is answered afresh. */
    void storedStateApplied() noexcept;

    /** Called for every block, bypassed or not: the audio that has gone by
        tells one run of changes from the next. */
    void audioRendered (int numSamples, double sampleRate) noexcept;

    /** The most the plug-in writes in one run of changes. */
    static constexpr int writesPerRun = 2;

private:
    enum class Switch { toggle, latch };

    juce::AudioParameterBool& parameterOf (Switch which) const noexcept;
    /** A change of either switch: a new run begins when the two were left
        alone long enough before it, unless `mayStartRun` is false. */
    void noteChange (bool mayStartRun) noexcept;

    juce::AudioParameterBool& toggle;
    juce::AudioParameterBool& latch;
    MessageThreadHandoff& handoff;

    /** The last switch turned on outside a stored state. */
    std::atomic<Switch> chosen { Switch::toggle };

    /** What the listener last heard of each: a choice is a turn from off to on. */
    std::atomic<bool> toggleWasOn { false }, latchWasOn { false };

    /** The plug-in's own writes since the two were last left alone. */
    std::atomic<int> writesThisRun { 0 };

    /** Set while applyChoice writes: the listener hears that write on the
        same thread, before the write returns. */
    std::atomic<bool> writingOwnAnswer { false };

    std::atomic<std::int64_t> blocksRendered { 0 }, samplesRendered { 0 };
    std::atomic<double> renderedSampleRate { 44100.0 };
    std::atomic<std::int64_t> blocksAtLastChange { 0 }, samplesAtLastChange { 0 };
    std::atomic<juce::uint32> timeOfLastChange { juce::Time::getMillisecondCounter() };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonSwitchChoice)
};
