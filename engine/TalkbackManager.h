#pragma once

#include <juce_core/juce_core.h>

#include <vector>

class VarnockAudioProcessor;

/** The registry that links the instances of one process: the Mic list, whose
    first entry is the Mic Channel instance, and the Output list, which the
    Mic Channel instance dims.

    Both lists are guarded by one spin lock, held only for short sections: the
    audio callback takes it to read the first Mic entry, so nobody may post,
    wait for another lock or call the host while holding it. */
class TalkbackManager
{
public:
    TalkbackManager();
    ~TalkbackManager() = default;

    /** Appends to the Mic list unless already listed; takes the lock. */
    void addProcessor (VarnockAudioProcessor* processor);

    /** Removes the first occurrence from the Mic list; takes the lock. */
    void removeProcessor (VarnockAudioProcessor* processor);

    /** The Mic Channel instance or null; the caller holds the lock. */
    VarnockAudioProcessor* getMicChannelLocked() const noexcept
    {
        return micProcessors.empty() ? nullptr : micProcessors.front();
    }

    bool isInMicList (const VarnockAudioProcessor* processor) const;
    bool isInOutputList (const VarnockAudioProcessor* processor) const;
    int getOutputPosition (const VarnockAudioProcessor* processor) const;

    /** Empties both lists, as at load; for tests of process-wide state. */
    void resetForTesting();

    std::vector<VarnockAudioProcessor*> micProcessors;
    std::vector<VarnockAudioProcessor*> outputProcessors;
    juce::SpinLock lock;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TalkbackManager)
};

/** The process's one registry. */
extern TalkbackManager gTalkbackManager;
