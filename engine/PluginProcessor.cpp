#include "engine/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "engine/TalkbackManager.h"
#include "triggers/MenuBarStatusIcon.h"

#include <iostream>

std::atomic<int> VarnockAudioProcessor::micChannelInstanceCount { 0 };
std::atomic<int> VarnockAudioProcessor::outputChannelInstanceCount { 0 };
std::atomic<bool> VarnockAudioProcessor::sharedToolTipsEnabled { false };
std::atomic<bool> VarnockAudioProcessor::sharedMenuBarIconVisible { true };
std::atomic<bool> VarnockAudioProcessor::lastNotifiedAudioState { false };

namespace
{
    constexpr double rampLengthSeconds = 0.05;

    using Names = Params::Names;

    juce::AudioParameterBool* findBool (juce::AudioProcessorValueTreeState& state, Names key)
    {
        return dynamic_cast<juce::AudioParameterBool*> (state.getParameter (Params::id (key)));
    }

    bool isMessageThread()
    {
        return juce::MessageManager::existsAndIsCurrentThread();
    }
}

//==============================================================================
VarnockAudioProcessor::VarnockAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "Parameters", createParameterLayout()),
      handoff ([this] (std::uint32_t kinds, const MessageThreadHandoff& h) { handleHandoffs (kinds, h); })
{
    Params::GetParams();

    apvts.addParameterListener (Params::id (Names::menuBarIconVisible), this);
    apvts.addParameterListener (Params::id (Names::toolTipsEnabled), this);

    // Without stored preferences an instance starts with tool tips off and the icon shown.
    sharedToolTipsEnabled = false;
    if (auto* toolTips = apvts.getParameter (Params::id (Names::toolTipsEnabled)))
    {
        toolTips->setValue (sharedToolTipsEnabled ? 1.0f : 0.0f);
        toolTips->sendValueChangedMessageToListeners (sharedToolTipsEnabled ? 1.0f : 0.0f);
    }
    handoff.request (MessageThreadHandoff::toolTipSync);

    sharedMenuBarIconVisible = true;
    if (auto* menuBar = apvts.getParameter (Params::id (Names::menuBarIconVisible)))
    {
        menuBar->setValue (sharedMenuBarIconVisible ? 1.0f : 0.0f);
        menuBar->sendValueChangedMessageToListeners (sharedMenuBarIconVisible ? 1.0f : 0.0f);
    }
    handoff.request (MessageThreadHandoff::menuBarVisibility);

    dimLevelParameter = apvts.getParameter (Params::id (Names::dimLevel));
    talkSectionParameter = findBool (apvts, Names::talkSection);
    autoRevAutoManager.setParameters (talkSectionParameter,
                                      findBool (apvts, Names::micMutedAuto),
                                      findBool (apvts, Names::micMutedAutoRev),
                                      findBool (apvts, Names::micMutedToggle),
                                      findBool (apvts, Names::micMutedLatch));

    pluginFunctionValue  = apvts.getRawParameterValue (Params::id (Names::pluginFunction));
    dimLevelValue        = apvts.getRawParameterValue (Params::id (Names::dimLevel));
    micMutedToggleValue  = apvts.getRawParameterValue (Params::id (Names::micMutedToggle));
    micMutedLatchValue   = apvts.getRawParameterValue (Params::id (Names::micMutedLatch));
    micMutedAutoValue    = apvts.getRawParameterValue (Params::id (Names::micMutedAuto));
    micMutedAutoRevValue = apvts.getRawParameterValue (Params::id (Names::micMutedAutoRev));

    apvts.addParameterListener (Params::id (Names::talkSection), this);

    // The Auto/RevAuto mode follows its switches wherever no editor does it.
    apvts.addParameterListener (Params::id (Names::micMutedAuto), this);
    apvts.addParameterListener (Params::id (Names::micMutedAutoRev), this);

    handoff.attach();
}

VarnockAudioProcessor::~VarnockAudioProcessor()
{
    isShuttingDown = true;

    // From here no posted task or hand-over of this instance runs, and none is
    // running: both wait for one in progress on the message thread.
    tasks.invalidate();
    handoff.detach();

    apvts.removeParameterListener (Params::id (Names::menuBarIconVisible), this);
    apvts.removeParameterListener (Params::id (Names::toolTipsEnabled), this);
    apvts.removeParameterListener (Params::id (Names::talkSection), this);
    apvts.removeParameterListener (Params::id (Names::micMutedAuto), this);
    apvts.removeParameterListener (Params::id (Names::micMutedAutoRev), this);

    if (Params::isMicFunction (registeredFunction))
        MenuBarStatusIcon::getInstance().disableAndRelease();

    leaveRegistry();
}

void VarnockAudioProcessor::leaveRegistry()
{
    const juce::SpinLock::ScopedLockType sl (gTalkbackManager.lock);

    const auto function = registeredFunction.load();

    if (Params::isMicFunction (function))
    {
        if (micChannelInstanceCount > 0)
            --micChannelInstanceCount;

        clearOutputFlagsLocked();
    }
    else if (function == Params::outputChannel)
    {
        if (outputChannelInstanceCount > 0)
            --outputChannelInstanceCount;

        auto& outputs = gTalkbackManager.outputProcessors;
        const auto found = std::find (outputs.begin(), outputs.end(), this);

        if (found != outputs.end())
            outputs.erase (found);
    }

    auto& mics = gTalkbackManager.micProcessors;
    const auto found = std::find (mics.begin(), mics.end(), this);

    if (found != mics.end())
        mics.erase (found);
}

void VarnockAudioProcessor::clearOutputFlagsLocked() noexcept
{
    // Talk ends with the Mic Channel; flags left set would dim the Outputs
    // under the next Mic Channel until it first talks.
    for (auto* output : gTalkbackManager.outputProcessors)
    {
        output->talkActive = false;
        output->remoteAudioState = false;
    }
}

void VarnockAudioProcessor::resetSharedStateForTesting()
{
    micChannelInstanceCount = 0;
    outputChannelInstanceCount = 0;
    sharedToolTipsEnabled = false;
    sharedMenuBarIconVisible = true;
    lastNotifiedAudioState = false;
    gTalkbackManager.resetForTesting();
}

//==============================================================================
const juce::String VarnockAudioProcessor::getName() const    { return "Varnock"; }
double VarnockAudioProcessor::getTailLengthSeconds() const    { return 0.0; }
bool VarnockAudioProcessor::acceptsMidi() const               { return true; }
bool VarnockAudioProcessor::producesMidi() const              { return false; }
bool VarnockAudioProcessor::isMidiEffect() const              { return false; }
bool VarnockAudioProcessor::hasEditor() const                 { return true; }
int VarnockAudioProcessor::getNumPrograms()                   { return 1; }
int VarnockAudioProcessor::getCurrentProgram()                { return 0; }
void VarnockAudioProcessor::setCurrentProgram (int)           {}
const juce::String VarnockAudioProcessor::getProgramName (int) { return {}; }
void VarnockAudioProcessor::changeProgramName (int, const juce::String&) {}

juce::AudioProcessorEditor* VarnockAudioProcessor::createEditor()
{
    return new VarnockProcessorEditor (*this);
}

bool VarnockAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannels();
    const auto out = layouts.getMainOutputChannels();

    return out <= 2 || in >= 3;
}

void VarnockAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    juce::ignoreUnused (maximumExpectedSamplesPerBlock);
    gain.prepare (sampleRate, rampLengthSeconds);
}

void VarnockAudioProcessor::releaseResources()
{
    if (talkSectionParameter != nullptr && registeredFunction == Params::micChannel)
    {
        // Value and listeners only: the host is not asked to record a gesture
        // while it tears the instance down.
        auto& parameter = static_cast<juce::AudioProcessorParameter&> (*talkSectionParameter);
        parameter.setValue (0.0f);
        parameter.sendValueChangedMessageToListeners (0.0f);
    }
}

//==============================================================================
MuteChoice VarnockAudioProcessor::getMuteParameterChoice (const VarnockAudioProcessor* processor) const noexcept
{
    if (processor == nullptr || processor->isShuttingDown)
        return MuteChoice::toggle;

    const auto isOn = [] (const std::atomic<float>* value) { return value != nullptr && value->load() != 0.0f; };

    if (isOn (processor->micMutedAutoValue))     return MuteChoice::autoMode;
    if (isOn (processor->micMutedAutoRevValue))  return MuteChoice::revAutoMode;
    if (isOn (processor->micMutedToggleValue))   return MuteChoice::toggle;
    if (isOn (processor->micMutedLatchValue))    return MuteChoice::latch;

    return MuteChoice::toggle;
}

float VarnockAudioProcessor::measureLevel (const juce::AudioBuffer<float>& buffer, int channel) noexcept
{
    const auto numSamples = buffer.getNumSamples();
    const auto* samples = buffer.getReadPointer (channel);

    // Squares in single precision, summed in double; four running sums let
    // the loop vectorise instead of waiting on one long chain of additions.
    double sums[4] = {};
    int i = 0;

    for (; i + 4 <= numSamples; i += 4)
        for (int lane = 0; lane < 4; ++lane)
        {
            const float sample = samples[i + lane];
            sums[lane] += sample * sample;
        }

    for (; i < numSamples; ++i)
    {
        const float sample = samples[i];
        sums[0] += sample * sample;
    }

    const auto sum = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    const auto rms = (float) std::sqrt (sum / numSamples);
    return juce::Decibels::gainToDecibels (rms, -100.0f);
}

void VarnockAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (isShuttingDown)
    {
        if (! buffer.hasBeenCleared())
            buffer.clear();

        return;
    }

    const juce::ScopedNoDenormals noDenormals;

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        if (channel < buffer.getNumChannels())
            buffer.clear (channel, 0, buffer.getNumSamples());

    const VarnockAudioProcessor* mic = nullptr;
    auto choice = MuteChoice::toggle;

    {
        const juce::SpinLock::ScopedLockType sl (gTalkbackManager.lock);
        mic = gTalkbackManager.getMicChannelLocked();

        if (mic != nullptr)
            choice = getMuteParameterChoice (mic);
    }

    if (mic == nullptr)
        return;

    if (auto* currentPlayHead = getPlayHead())
        if (const auto position = currentPlayHead->getPosition())
            handoff.requestTransport (position->getIsPlaying());

    const auto automatic = isAutomatic (choice);
    const auto passing = automatic && autoRevAutoManager.consumePassingState();

    const auto function = pluginFunctionValue != nullptr ? (int) pluginFunctionValue->load() : 0;
    const auto dimmedGain = [&]
    {
        if (function == Params::micChannel)
            return 1.0f;

        return juce::Decibels::decibelsToGain (dimLevelValue != nullptr ? dimLevelValue->load() : 0.0f, -100.0f);
    };

    float target = 1.0f;

    if (mic == this)
    {
        bool open = false;

        if (automatic)
        {
            open = passing;

            if (lastNotifiedAudioState.exchange (passing) != passing)
                handoff.requestRemoteState (passing);
        }
        else
        {
            open = talkSectionParameter != nullptr && talkSectionParameter->get();
        }

        target = open ? dimmedGain() : 0.0f;
    }
    else
    {
        const auto dimmed = automatic ? remoteAudioState.load() : talkActive.load();
        target = dimmed ? dimmedGain() : 1.0f;
    }

    if (automatic)
        handoff.request (MessageThreadHandoff::observerRefresh);

    gain.setGainLinear (target);

    gain.process (buffer);

    if (buffer.getNumSamples() == 0 || buffer.getNumChannels() == 0)
    {
        outputLevelLeft = -100.0f;
        outputLevelRight = -100.0f;
        return;
    }

    const auto left = measureLevel (buffer, 0);
    outputLevelLeft = left;
    outputLevelRight = buffer.getNumChannels() > 1 ? measureLevel (buffer, 1) : left;
}

//==============================================================================
void VarnockAudioProcessor::registerFunction (Params::PluginFunctionChoices newFunction)
{
    bool joinedMic = false;

    {
        const juce::SpinLock::ScopedLockType sl (gTalkbackManager.lock);

        const auto oldFunction = registeredFunction.load();

        if (Params::isMicFunction (oldFunction))
        {
            if (micChannelInstanceCount > 0)
                --micChannelInstanceCount;

            if (! Params::isMicFunction (newFunction))
                clearOutputFlagsLocked();
        }
        else if (oldFunction == Params::outputChannel)
        {
            if (outputChannelInstanceCount > 0)
                --outputChannelInstanceCount;

            auto& outputs = gTalkbackManager.outputProcessors;
            const auto found = std::find (outputs.begin(), outputs.end(), this);

            if (found != outputs.end())
                outputs.erase (found);

            // Nobody writes these flags once the instance has left the list,
            // so leaving them set would keep it dimmed for good.
            talkActive = false;
            remoteAudioState = false;
        }

        registeredFunction = newFunction;

        if (Params::isMicFunction (newFunction))
        {
            ++micChannelInstanceCount;
            joinedMic = true;
        }
        else if (newFunction == Params::outputChannel)
        {
            ++outputChannelInstanceCount;
            gTalkbackManager.outputProcessors.push_back (this);

            // An Output that joins while the Mic talks or passes audio dims at once.
            if (auto* mic = gTalkbackManager.getMicChannelLocked(); mic != nullptr && mic != this)
            {
                talkActive = mic->talkSectionParameter != nullptr && mic->talkSectionParameter->get();
                remoteAudioState = lastNotifiedAudioState.load();
            }
        }
    }

    if (joinedMic)
    {
        MenuBarStatusIcon::getInstance().enabled = true;

        if (isMessageThread())
            applyMenuBarVisibility();
        else
            handoff.request (MessageThreadHandoff::menuBarVisibility);
    }
}

void VarnockAudioProcessor::refuseMicChannel()
{
    tasks.post ([this]
    {
        if (isShuttingDown)
            return;

        if (auto* function = apvts.getParameter (Params::id (Names::pluginFunction)))
        {
            function->beginChangeGesture();
            function->setValueNotifyingHost (0.0f);
            function->endChangeGesture();
        }

        if (! Params::isMicFunction (registeredFunction))
        {
            registerFunction (Params::none);
            gTalkbackManager.removeProcessor (this);
        }
    });
}

//==============================================================================
void VarnockAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == Params::id (Names::talkSection))
    {
        const auto isMic = Params::isMicFunction (registeredFunction);

        if (isMic)
            updateMenuBarStatusIcon();

        if (isAutomatic (getMuteParameterChoice (this)))
            requestObserverRefresh();

        if (isMic)
            setOutputsTalkActive (newValue > 0.5f);
    }
    else if (parameterID == Params::id (Names::micMutedAuto) || parameterID == Params::id (Names::micMutedAutoRev))
    {
        followSwitchParameters();
    }
    else if (parameterID == Params::id (Names::toolTipsEnabled))
    {
        if (getActiveEditor() == nullptr)
            return;

        sharedToolTipsEnabled = newValue > 0.5f;
        handoff.request (MessageThreadHandoff::toolTipSync);
    }
    else if (parameterID == Params::id (Names::menuBarIconVisible))
    {
        if (getActiveEditor() == nullptr)
            return;

        sharedMenuBarIconVisible = newValue > 0.5f;

        if (isMessageThread())
        {
            if (newValue > 0.5f)
                MenuBarStatusIcon::getInstance().show();
            else
                MenuBarStatusIcon::getInstance().hide();
        }
        else
        {
            handoff.request (MessageThreadHandoff::menuBarVisibility);
        }
    }
}

void VarnockAudioProcessor::followSwitchParameters()
{
    if (editorFollowsSwitches)
        return;

    if (autoRevAutoManager.followSwitchParameters())
        handoff.request (MessageThreadHandoff::talkOff);

    requestObserverRefresh();
}

void VarnockAudioProcessor::setOutputsTalkActive (bool active)
{
    const juce::SpinLock::ScopedLockType sl (gTalkbackManager.lock);

    for (auto* output : gTalkbackManager.outputProcessors)
        output->talkActive = active;
}

void VarnockAudioProcessor::requestObserverRefresh()
{
    if (isMessageThread())
        autoRevAutoManager.notifyObservers();
    else
        handoff.request (MessageThreadHandoff::observerRefresh);
}

void VarnockAudioProcessor::updateMenuBarStatusIcon() noexcept
{
    handoff.request (MessageThreadHandoff::iconUpdate);
}

//==============================================================================
void VarnockAudioProcessor::deliverHandoffs()
{
    handoff.deliverPending();
}

void VarnockAudioProcessor::handleHandoffs (std::uint32_t kinds, const MessageThreadHandoff& h)
{
    if (isShuttingDown)
        return;

    if ((kinds & MessageThreadHandoff::transport) != 0)
        autoRevAutoManager.setTransportPlaying (h.getTransportPlaying());

    if ((kinds & MessageThreadHandoff::remoteState) != 0)
        applyRemoteState (h.getRemotePassing());

    if ((kinds & MessageThreadHandoff::observerRefresh) != 0 && talkSectionParameter != nullptr)
        autoRevAutoManager.notifyObservers();

    if ((kinds & MessageThreadHandoff::talkOff) != 0 && talkSectionParameter != nullptr)
    {
        talkSectionParameter->beginChangeGesture();
        talkSectionParameter->setValueNotifyingHost (0.0f);
        talkSectionParameter->endChangeGesture();
    }

    if ((kinds & MessageThreadHandoff::menuBarVisibility) != 0)
        applyMenuBarVisibility();

    if ((kinds & MessageThreadHandoff::iconUpdate) != 0)
        applyIconState();
}

void VarnockAudioProcessor::applyRemoteState (bool passing)
{
    int updated = 0;

    {
        const juce::SpinLock::ScopedLockType sl (gTalkbackManager.lock);

        for (auto* output : gTalkbackManager.outputProcessors)
        {
            output->remoteAudioState = passing;
            ++updated;
        }
    }

    for (int i = 0; i < updated; ++i)
        std::cerr << "Calling setRemoteAudioState on Output Channel processor" << std::endl;
}

void VarnockAudioProcessor::applyMenuBarVisibility()
{
    if (! Params::isMicFunction (registeredFunction))
        return;

    auto& icon = MenuBarStatusIcon::getInstance();

    if (sharedMenuBarIconVisible)
        icon.show();
    else
        icon.hide();
}

void VarnockAudioProcessor::applyIconState()
{
    const auto state = isAutomatic (getMuteParameterChoice (this))
                         ? autoRevAutoManager.getPassingState()
                         : (talkSectionParameter != nullptr && talkSectionParameter->get());

    MenuBarStatusIcon::getInstance().setIconState (state);
}

//==============================================================================
void VarnockAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::MemoryOutputStream stream (destData, true);
    apvts.copyState().writeToStream (stream);
}

void VarnockAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto tree = juce::ValueTree::readFromData (data, (size_t) sizeInBytes);

    if (! tree.isValid() || ! tree.hasType (apvts.state.getType()))
        return;

    apvts.replaceState (tree);

    // Act on what the parameters now hold, not on the block's raw children:
    // a fractional or out-of-range child must not register a function that
    // the parameter does not show.
    const auto restoredFunction = pluginFunctionValue != nullptr ? juce::roundToInt (pluginFunctionValue->load()) : 0;

    if (Params::isMicFunction (restoredFunction) && micChannelInstanceCount != 0
        && ! Params::isMicFunction (registeredFunction))
    {
        if (auto* function = apvts.getParameter (Params::id (Names::pluginFunction)))
        {
            function->beginChangeGesture();
            function->setValueNotifyingHost (0.0f);
            function->endChangeGesture();
        }

        registerFunction (Params::none);
        gTalkbackManager.removeProcessor (this);
    }
    else if (restoredFunction >= Params::none && restoredFunction <= Params::micChannelCompact)
    {
        registerFunction ((Params::PluginFunctionChoices) restoredFunction);

        if (restoredFunction == Params::micChannel)
            gTalkbackManager.addProcessor (this);
        else
            gTalkbackManager.removeProcessor (this);
    }

    if (auto* note = apvts.getRawParameterValue (Params::id (Names::midiKeyCode)))
    {
        const auto value = juce::roundToInt (note->load());
        midiTriggerNote = (value >= -1 && value <= 127) ? value : -1;
    }

    if (auto* source = apvts.getRawParameterValue (Params::id (Names::pushToTalkSources)))
        triggerSource = juce::roundToInt (source->load());

    followSwitchParameters();
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VarnockAudioProcessor();
}
