#include "engine/TalkbackManager.h"

#include "engine/PluginProcessor.h"

#include <algorithm>

TalkbackManager gTalkbackManager;

TalkbackManager::TalkbackManager()
{
    // Growing a list allocates under the spin lock that audio callbacks wait
    // on; room for the usual session keeps that off the common path.
    micProcessors.reserve (4);
    outputProcessors.reserve (64);
}

void TalkbackManager::addProcessor (VarnockAudioProcessor* processor)
{
    const juce::SpinLock::ScopedLockType sl (lock);

    if (std::find (micProcessors.begin(), micProcessors.end(), processor) == micProcessors.end())
        micProcessors.push_back (processor);

    // Whatever order the instances came in, the Outputs follow the Mic Channel
    // from the moment it joins.
    if (processor != nullptr && micProcessors.front() == processor)
        processor->syncOutputsWithMicLocked();
}

void TalkbackManager::removeProcessor (VarnockAudioProcessor* processor)
{
    const juce::SpinLock::ScopedLockType sl (lock);

    const auto found = std::find (micProcessors.begin(), micProcessors.end(), processor);

    if (found != micProcessors.end())
        micProcessors.erase (found);
}

bool TalkbackManager::isInMicList (const VarnockAudioProcessor* processor) const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return std::find (micProcessors.begin(), micProcessors.end(), processor) != micProcessors.end();
}

bool TalkbackManager::isInOutputList (const VarnockAudioProcessor* processor) const
{
    return getOutputPosition (processor) >= 0;
}

int TalkbackManager::getOutputPosition (const VarnockAudioProcessor* processor) const
{
    const juce::SpinLock::ScopedLockType sl (lock);
    const auto found = std::find (outputProcessors.begin(), outputProcessors.end(), processor);
    return found == outputProcessors.end() ? -1 : (int) std::distance (outputProcessors.begin(), found);
}

void TalkbackManager::resetForTesting()
{
    const juce::SpinLock::ScopedLockType sl (lock);
    micProcessors.clear();
    outputProcessors.clear();
}
