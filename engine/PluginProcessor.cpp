#include "engine/PluginProcessor.h"

#include "editor/PluginEditor.h"
#include "engine/AppliedState.h"
#include "engine/FiniteValues.h"
#include "engine/MessageThread.h"
#include "engine/PreferencesManager.h"
#include "engine/PresetManager.h"
#include "engine/StateBlockValidator.h"
#include "engine/TalkbackManager.h"
#include "triggers/GlobalKey.h"
#include "triggers/MenuBarStatusIcon.h"
#include "triggers/MidiDeviceList.h"
#include "triggers/MidiManager.h"

#include <thread>
#include <utility>

#include <iostream>

std::atomic<int> VarnockAudioProcessor::micChannelInstanceCount { 0 };
std::atomic<int> VarnockAudioProcessor::outputChannelInstanceCount { 0 };
std::atomic<bool> VarnockAudioProcessor::sharedToolTipsEnabled { false };
std::atomic<bool> VarnockAudioProcessor::sharedMenuBarIconVisible { true };
std::atomic<bool> VarnockAudioProcessor::lastKeyDown { false };

namespace
{
    constexpr double rampLengthSeconds = 0.05;

    /** How long a construction or destruction on a host thread waits for the message thread. */
    constexpr int messageThreadHoldTimeoutMs = 500;

    using Names = Params::Names;

    juce::AudioParameterBool* findBool (juce::AudioProcessorValueTreeState& state, Names key)
    {
        return dynamic_cast<juce::AudioParameterBool*> (state.getParameter (Params::id (key)));
    }
}

//==============================================================================
VarnockAudioProcessor::VarnockAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      messageThreadHold (messageThreadHoldTimeoutMs),
      apvts (*this, nullptr, "Parameters", createParameterLayout()),
      handoff ([this] (std::uint32_t kinds, const MessageThreadHandoff& h) { handleHandoffs (kinds, h); }),
      buttonSwitches (*findBool (apvts, Names::micMutedToggle), *findBool (apvts, Names::micMutedLatch), handoff)
{
    // The tree is built with its parameters in: its timer may run from here.
    // What follows opens the MIDI inputs and may wait, which the message
    // thread need not.
    messageThreadHold.release();

    MessageThread::rememberIfCurrent();
    Params::GetParams();

    apvts.addParameterListener (Params::id (Names::menuBarIconVisible), this);
    apvts.addParameterListener (Params::id (Names::toolTipsEnabled), this);

    micPresetManager = std::make_unique<PresetManager> (*this, Params::micChannel);
    outputPresetManager = std::make_unique<PresetManager> (*this, Params::outputChannel);

    auto& preferences = PreferencesManager::getInstance();

    sharedToolTipsEnabled = preferences.toolTipsEnabled.load();
    if (auto* toolTips = apvts.getParameter (Params::id (Names::toolTipsEnabled)))
    {
        toolTips->setValue (sharedToolTipsEnabled ? 1.0f : 0.0f);
        toolTips->sendValueChangedMessageToListeners (sharedToolTipsEnabled ? 1.0f : 0.0f);
    }
    handoff.request (MessageThreadHandoff::toolTipSync);

    sharedMenuBarIconVisible = preferences.menuBarIconVisible.load();
    if (auto* menuBar = apvts.getParameter (Params::id (Names::menuBarIconVisible)))
    {
        menuBar->setValue (sharedMenuBarIconVisible ? 1.0f : 0.0f);
        menuBar->sendValueChangedMessageToListeners (sharedMenuBarIconVisible ? 1.0f : 0.0f);
    }
    handoff.request (MessageThreadHandoff::menuBarVisibility);

    midiManager = std::make_unique<MidiManager>();
    midiManager->addListener (this);
    midiManager->openInputs();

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

    // The Auto/RevAuto mode and the lamp follow the switches wherever no editor does it.
    for (const auto key : { Names::micMutedAuto, Names::micMutedAutoRev, Names::micMutedToggle, Names::micMutedLatch })
        apvts.addParameterListener (Params::id (key), this);

    handoff.attach();
}

VarnockAudioProcessor::~VarnockAudioProcessor()
{
    // A host thread destroying the instance must not pull the parameter tree
    // from under its timer's callback on the message thread.
    messageThreadHold.takeFromAnotherThread (messageThreadHoldTimeoutMs);

    isShuttingDown = true;

    // A settings window holds this processor and its parameters.
    detachedWindows.closeAll();

    // From here no posted task or hand-over of this instance runs, and none is
    // running: both wait for one in progress on the message thread.
    tasks.invalidate();
    handoff.detach();

    // The key capture goes next, waiting for a key being handled: a trigger key
    // must not write "Talk Section" into an instance on its way out.
    globalKey.reset();

    closeMidiGesture();

    if (midiManager != nullptr)
    {
        midiManager->removeListener (this);
        midiManager->shutdown();
    }

    apvts.removeParameterListener (Params::id (Names::menuBarIconVisible), this);
    apvts.removeParameterListener (Params::id (Names::toolTipsEnabled), this);
    apvts.removeParameterListener (Params::id (Names::talkSection), this);

    for (const auto key : { Names::micMutedAuto, Names::micMutedAutoRev, Names::micMutedToggle, Names::micMutedLatch })
        apvts.removeParameterListener (Params::id (key), this);

    if (Params::isMicFunction (registeredFunction))
        MenuBarStatusIcon::getInstance().disableAndRelease();

    leaveRegistry();

    cleanupGlobalKeyListener();
    midiManager.reset();
}

void VarnockAudioProcessor::leaveRegistry()
{
    const juce::SpinLock::ScopedLockType sl (gTalkbackManager.lock);

    leaveFunctionLocked (registeredFunction.load(), Params::none);

    auto& mics = gTalkbackManager.micProcessors;
    const auto found = std::find (mics.begin(), mics.end(), this);

    if (found != mics.end())
        mics.erase (found);
}

void VarnockAudioProcessor::leaveFunctionLocked (int oldFunction, int newFunction) noexcept
{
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
    lastKeyDown = false;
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
    auto editor = std::make_unique<VarnockProcessorEditor> (*this);
    editorOpened (editor.get());
    return editor.release();
}

void VarnockAudioProcessor::editorOpened (VarnockProcessorEditor* editor) noexcept
{
    openEditor = editor;
}

void VarnockAudioProcessor::editorClosing (VarnockProcessorEditor* editor) noexcept
{
    auto* expected = editor;
    openEditor.compare_exchange_strong (expected, nullptr);
}

void VarnockAudioProcessor::requestToolTipSync() noexcept
{
    handoff.request (MessageThreadHandoff::toolTipSync);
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

    // Arming touches the key capture, which lives on the message thread, and
    // only that thread may look at `globalKey`.
    if (MessageThread::isCurrent())
    {
        if (globalKey == nullptr)
            reinitializeGlobalKeyListener();
    }
    else
    {
        handoff.request (MessageThreadHandoff::keyboardRearm);
    }

    rebuildMidiDeviceFilter();
}

void VarnockAudioProcessor::releaseResources()
{
    closeMidiGesture();

    // No block runs until the next preparation: the transport is not known,
    // and may have moved by the time audio runs again.
    autoRevAutoManager.setTransportSeen (Params::AutoRevAutoManager::unseen);
    autoRevAutoManager.letNextBlockDecideTransport();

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

    return muteChoiceFromSwitches (isOn (processor->micMutedAutoValue), isOn (processor->micMutedAutoRevValue),
                                   isOn (processor->micMutedToggleValue), isOn (processor->micMutedLatchValue));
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

    seeTransport();
    buttonSwitches.audioRendered (buffer.getNumSamples(), getSampleRate());

    auto choice = MuteChoice::toggle;
    const auto* mic = findMicChannel (choice);

    if (mic == nullptr)
    {
        passWithoutMic (buffer);
        return;
    }

    const auto automatic = isAutomatic (choice);
    const auto passing = followMicChannel (mic, choice);

    const auto function = pluginFunctionValue != nullptr ? (int) pluginFunctionValue->load() : 0;
    const auto dimmedGain = [&]
    {
        // An Output whose choice of Mic Channel is being refused dims on
        // until its function is shown again.
        if (function == Params::micChannel && registeredFunction.load() != Params::outputChannel)
            return 1.0f;

        return juce::Decibels::decibelsToGain (dimLevelValue != nullptr ? dimLevelValue->load() : 0.0f, -100.0f);
    };

    float target = 1.0f;

    if (mic == this)
    {
        bool open = false;

        if (automatic)
            open = passing;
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

    gain.setGainLinear (target);
    gainStarted = true;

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

void VarnockAudioProcessor::passWithoutMic (juce::AudioBuffer<float>& buffer) noexcept
{
    // With no Mic Channel the audio passes untouched, and the gain says so:
    // a Mic that appears without talking then changes nothing audible. An
    // instance dimmed or muted when the last Mic went ramps back up instead
    // of jumping; one that never had a gain starts at full level.
    if (! gainStarted)
    {
        gain.jumpTo (1.0f);
        gainStarted = true;
    }

    gain.setGainLinear (1.0f);
    gain.process (buffer);
}

void VarnockAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    juce::AudioProcessor::processBlockBypassed (buffer, midiMessages);

    if (isShuttingDown)
        return;

    seeTransport();
    buttonSwitches.audioRendered (buffer.getNumSamples(), getSampleRate());

    auto choice = MuteChoice::toggle;
    const auto* mic = findMicChannel (choice);

    // The audio is the host's bypass; what the Outputs and the icon follow is not.
    if (mic != nullptr)
        followMicChannel (mic, choice);
}

const VarnockAudioProcessor* VarnockAudioProcessor::findMicChannel (MuteChoice& choice) const noexcept
{
    // The Mic Channel's behaviour is read under the lock: once an instance has
    // left the Mic list, no audio callback reads it again.
    const juce::SpinLock::ScopedLockType sl (gTalkbackManager.lock);
    const auto* mic = gTalkbackManager.getMicChannelLocked();

    if (mic != nullptr)
        choice = getMuteParameterChoice (mic);

    return mic;
}

void VarnockAudioProcessor::seeTransport() noexcept
{
    // Noted for every block, with or without a Mic Channel: an automatic mode
    // switched on later goes by what this block saw (one without a position
    // knows nothing).
    auto seen = Params::AutoRevAutoManager::unseen;

    if (auto* currentPlayHead = getPlayHead())
        if (const auto position = currentPlayHead->getPosition())
            seen = position->getIsPlaying() ? Params::AutoRevAutoManager::seenPlaying
                                            : Params::AutoRevAutoManager::seenStopped;

    autoRevAutoManager.setTransportSeen (seen);
}

bool VarnockAudioProcessor::followMicChannel (const VarnockAudioProcessor* mic, MuteChoice choice) noexcept
{
    if (const auto seen = autoRevAutoManager.getTransportSeen(); seen != Params::AutoRevAutoManager::unseen)
    {
        const auto playing = seen == Params::AutoRevAutoManager::seenPlaying;

        // The first block after a join (or a stop of the audio) decides the
        // transport: what the manager held may be long out of date, and the
        // hand-over's copy may agree with the block, so comparing with it
        // would hand nothing on. The copy goes first: a delivery meanwhile
        // then brings the block's transport, not the stale one.
        if (autoRevAutoManager.isWaitingForBlockTransport())
        {
            handoff.handOnTransport (playing);

            // The lamp shows the decided state; the Outputs hear of it below,
            // if it differs from what they were told.
            if (autoRevAutoManager.decideTransportFromBlock (playing) && mic == this)
                updateMenuBarStatusIcon();
        }
        else
        {
            handoff.requestTransport (playing);
        }
    }

    if (! isAutomatic (choice))
        return false;

    const auto passing = autoRevAutoManager.consumePassingState();

    if (mic == this && lastNotifiedAudioState.exchange (passing) != passing)
        handoff.requestRemoteState (passing);

    handoff.requestObserverRefresh (passing);
    return passing;
}

//==============================================================================
void VarnockAudioProcessor::registerFunction (Params::PluginFunctionChoices newFunction)
{
    auto change = MicRegistration::unchanged;

    {
        const juce::SpinLock::ScopedLockType sl (gTalkbackManager.lock);
        change = registerFunctionLocked (newFunction);
    }

    followMicRegistration (change);
}

VarnockAudioProcessor::MicRegistration VarnockAudioProcessor::registerFunctionLocked (int newFunction) noexcept
{
    const auto wasMic = Params::isMicFunction (registeredFunction);
    leaveFunctionLocked (registeredFunction.load(), newFunction);

    registeredFunction = newFunction;

    if (Params::isMicFunction (newFunction))
    {
        ++micChannelInstanceCount;

        // Until its first block as the Mic, its automatic mode goes by the
        // transport of its latest block, not by what it last handed on as a
        // Mic Channel; but that block may be long past, so the next one decides.
        if (! wasMic)
        {
            autoRevAutoManager.catchUpWithTransportSeen();
            autoRevAutoManager.letNextBlockDecideTransport();
        }

        return MicRegistration::joined;
    }

    if (newFunction == Params::outputChannel)
    {
        ++outputChannelInstanceCount;
        gTalkbackManager.outputProcessors.push_back (this);

        // An Output that joins while the Mic talks or passes audio dims at once,
        // with what the Mic has handed the other Outputs.
        if (auto* mic = gTalkbackManager.getMicChannelLocked(); mic != nullptr && mic != this)
        {
            talkActive = mic->talkSectionParameter != nullptr && mic->talkSectionParameter->get();
            remoteAudioState = mic->lastNotifiedAudioState.load();
        }
    }

    return wasMic && micChannelInstanceCount == 0 ? MicRegistration::lastLeft : MicRegistration::unchanged;
}

void VarnockAudioProcessor::followMicRegistration (MicRegistration change)
{
    if (change == MicRegistration::joined)
        joinedMicChannel();
    else if (change == MicRegistration::lastLeft)
        lastMicChannelLeft();
}

void VarnockAudioProcessor::lastMicChannelLeft()
{
    // No Mic Channel is left to light the lamp: it goes out and leaves the
    // desktop, as when the Mic Channel instance is destroyed.
    auto& icon = MenuBarStatusIcon::getInstance();

    if (MessageThread::isCurrent())
    {
        handoff.cancel (MessageThreadHandoff::menuBarVisibility);
        icon.disableAndRelease();
    }
    else
    {
        // Posting is no option on a thread that may be the host's audio
        // thread: the flag goes now, the item on the message thread.
        icon.enabled = false;
        handoff.request (MessageThreadHandoff::menuBarVisibility);
    }
}

void VarnockAudioProcessor::joinedMicChannel()
{
    MenuBarStatusIcon::getInstance().enabled = true;

    if (MessageThread::isCurrent())
    {
        // A request still waiting (from the constructor, say) would show the
        // item a second time once the pump runs.
        handoff.cancel (MessageThreadHandoff::menuBarVisibility);
        applyMenuBarVisibility();
    }
    else
    {
        handoff.request (MessageThreadHandoff::menuBarVisibility);
    }

    // The lamp and an open button show the new Mic Channel's state, whatever
    // the last one left.
    requestObserverRefresh();
    updateMenuBarStatusIcon();
}

bool VarnockAudioProcessor::registerChosenFunction (int newFunction)
{
    auto change = MicRegistration::unchanged;

    {
        const juce::SpinLock::ScopedLockType sl (gTalkbackManager.lock);

        // The test and the registration are one step: two instances choosing
        // Mic Channel at the same moment on two threads must not both pass it.
        if (Params::isMicFunction (newFunction) && micChannelInstanceCount != 0
            && ! Params::isMicFunction (registeredFunction))
            return false;

        change = registerFunctionLocked (newFunction);

        auto& mics = gTalkbackManager.micProcessors;
        const auto found = std::find (mics.begin(), mics.end(), this);

        if (newFunction == Params::micChannel)
        {
            if (found == mics.end())
                mics.push_back (this);

            if (mics.front() == this)
                syncOutputsWithMicLocked();
        }
        else if (found != mics.end())
        {
            mics.erase (found);
        }
    }

    followMicRegistration (change);
    return true;
}

void VarnockAudioProcessor::syncOutputsWithMicLocked() noexcept
{
    const auto talking = talkSectionParameter != nullptr && talkSectionParameter->get();
    const auto passing = isAutomatic (getMuteParameterChoice (this)) && autoRevAutoManager.getPassingState();

    // What the Outputs have now been told; the audio callback hands on changes from here.
    lastNotifiedAudioState = passing;

    for (auto* output : gTalkbackManager.outputProcessors)
    {
        if (output == this)
            continue;

        output->talkActive = talking;
        output->remoteAudioState = passing;
    }
}

void VarnockAudioProcessor::functionParameterChanged (int newIndex)
{
    // A restore registers the function it restores itself, once.
    if (isRestoringOnThisThread())
        return;

    // A host may change the function on its render thread: the registration
    // (which may show the status icon) waits for the message thread there.
    if (MessageThread::isCurrent())
        applyFunctionChoice (newIndex);
    else
        handoff.request (MessageThreadHandoff::functionChoice);
}

void VarnockAudioProcessor::applyFunctionChoice (int index)
{
    if (index < Params::none || index > Params::outputChannel)
        return;

    // Nothing to move: an Output keeps its place in the list and its dimming.
    if (index == registeredFunction.load() || (index == Params::micChannel && Params::isMicFunction (registeredFunction)))
        return;

    // Showing "MIC CHANNEL" while the microphone is never muted would mislead:
    // the choice returns to the function the instance keeps, after this
    // change has finished.
    if (! registerChosenFunction (index))
    {
        handoff.request (MessageThreadHandoff::micRefused);
        return;
    }

    // The key capture follows the function as soon as it is registered,
    // whoever chose it, on whatever thread: an open window follows the change
    // on its next poll, which may come before or after this.
    reinitializeGlobalKeyListener();
}

void VarnockAudioProcessor::refuseMicChannel()
{
    // Only a refusal that still stands: the instance may have become the Mic
    // Channel since, or the choice may have moved on.
    if (Params::isMicFunction (registeredFunction) || readChoiceParameter (Names::pluginFunction) != Params::micChannel)
        return;

    // A refused Output stays an Output (and dims on); an instance that had
    // no function stays at none.
    if (auto* function = apvts.getParameter (Params::id (Names::pluginFunction)))
        writeInGesture (function, function->convertTo0to1 ((float) registeredFunction.load()));
}

void VarnockAudioProcessor::triggerSourceParameterChanged (int newIndex)
{
    // The mirror is an atomic: it follows at once, on any thread, so the next
    // note or key meets the source the host has just set.
    triggerSource = newIndex;

    // A restore sets up the source it restores itself, once its tree is in place.
    if (isRestoringOnThisThread())
        return;

    // The MIDI filter and the key capture are the message thread's.
    if (MessageThread::isCurrent())
        applyTriggerSourceChoice (newIndex);
    else
        handoff.request (MessageThreadHandoff::triggerSourceChoice);
}

void VarnockAudioProcessor::applyTriggerSourceChoice (int index)
{
    // The editor's trigger menu follows every change of the parameter and arms
    // the key capture and sets the filter itself; a host that set the source
    // with no editor open gets the same here.
    if (isShuttingDown || hasOpenEditor())
        return;

    triggerSource = index;

    if (index == (int) TriggerSource::midiController && midiManager != nullptr)
        midiManager->setTriggerNote (midiTriggerNote.load(), getMidiTriggerDeviceIdentifier(), getMidiTriggerDeviceName());

    reinitializeGlobalKeyListener();
}

bool VarnockAudioProcessor::isRestoringOnThisThread() const noexcept
{
    return restoringThread.load() == juce::Thread::getCurrentThreadId();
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
    else if (parameterID == Params::id (Names::micMutedAuto) || parameterID == Params::id (Names::micMutedAutoRev)
             || parameterID == Params::id (Names::micMutedToggle) || parameterID == Params::id (Names::micMutedLatch))
    {
        const auto isLatch = parameterID == Params::id (Names::micMutedLatch);

        if (isLatch || parameterID == Params::id (Names::micMutedToggle))
            buttonSwitches.switchChanged (isLatch, newValue >= 0.5f, isRestoringOnThisThread());

        followSwitchParameters();
    }
    else if (parameterID == Params::id (Names::toolTipsEnabled))
    {
        // Never the framework's lookup here: this runs under the parameter's
        // listener lock, and a host may hold the active-editor lock while it
        // waits for that one.
        if (! hasOpenEditor() && ! detachedWindows.hasSettingsWindow())
            return;

        sharedToolTipsEnabled = newValue > 0.5f;

        if (MessageThread::isCurrent())
            applyToolTipPreference();
        else
            handoff.request (MessageThreadHandoff::toolTipPreference);
    }
    else if (parameterID == Params::id (Names::menuBarIconVisible))
    {
        if (! hasOpenEditor() && ! detachedWindows.hasSettingsWindow())
            return;

        sharedMenuBarIconVisible = newValue > 0.5f;

        if (MessageThread::isCurrent())
            applyMenuBarPreference();
        else
            handoff.request (MessageThreadHandoff::menuBarPreference);
    }
}

void VarnockAudioProcessor::applyToolTipPreference()
{
    auto& preferences = PreferencesManager::getInstance();
    const bool enabled = sharedToolTipsEnabled;

    if (preferences.toolTipsEnabled.load() != enabled)
    {
        preferences.toolTipsEnabled = enabled;
        preferences.savePreferences();
    }

    updateTooltipsEnabled();
}

void VarnockAudioProcessor::applyMenuBarPreference()
{
    auto& preferences = PreferencesManager::getInstance();
    const bool visible = sharedMenuBarIconVisible;

    if (preferences.menuBarIconVisible.load() != visible)
    {
        preferences.menuBarIconVisible = visible;
        preferences.savePreferences();
    }

    if (visible)
    {
        MenuBarStatusIcon::getInstance().show();

        // An item made anew starts dark: the Mic Channel lights it by its state.
        const juce::SpinLock::ScopedLockType sl (gTalkbackManager.lock);

        if (auto* mic = gTalkbackManager.getMicChannelLocked())
            mic->updateMenuBarStatusIcon();
    }
    else
    {
        MenuBarStatusIcon::getInstance().hide();
    }
}

void VarnockAudioProcessor::syncToolTipsStateWithoutNotification (bool enabled)
{
    auto* parameter = apvts.getParameter (Params::id (Names::toolTipsEnabled));

    if (parameter == nullptr)
        return;

    const auto target = enabled ? 1.0f : 0.0f;

    if (std::abs (parameter->getValue() - target) > 0.01f)
        writeInGesture (parameter, target);
}

void VarnockAudioProcessor::updateTooltipsEnabled()
{
    // Message thread only, where the editor lives and goes.
    if (auto* editor = openEditor.load())
    {
        editor->setToolTipsEnabled (sharedToolTipsEnabled);
        syncToolTipsStateWithoutNotification (sharedToolTipsEnabled);
    }
}

void VarnockAudioProcessor::writeInGesture (juce::RangedAudioParameter* parameter, float normalisedValue)
{
    if (parameter == nullptr)
        return;

    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (normalisedValue);
    parameter->endChangeGesture();
}

int VarnockAudioProcessor::readChoiceParameter (Params::Names key) const
{
    // The parameter's own index, not the tree's raw copy: the host's wrappers
    // set the value (which requests the hand-over and so wakes the message
    // thread) before they tell the listeners that update the copy, and a
    // hand-over run in between must not act on the value before the change.
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (apvts.getParameter (Params::id (key))))
        return choice->getIndex();

    return readIntParameter (key, 0);
}

int VarnockAudioProcessor::readIntParameter (Params::Names key, int fallback) const
{
    if (auto* value = apvts.getRawParameterValue (Params::id (key)))
        return Params::toInt (value->load());

    return fallback;
}

//==============================================================================
void VarnockAudioProcessor::onTriggerNoteOn (int note, const juce::String& deviceIdentifier, const juce::String&)
{
    if (isShuttingDown || triggerSource != (int) TriggerSource::midiController || talkSectionParameter == nullptr)
        return;

    const auto choice = getMuteParameterChoice (this);
    const auto talkOn = talkSectionParameter->get();

    // Its note-off ends what this press begins, wherever the source, the
    // filter or the behaviour has gone by then.
    if (choice != MuteChoice::latch)
        heldTriggers.pressed (HeldTriggers::note (note, deviceIdentifier));

    // In Toggle and Latch a note sets the value and tells the host, with no
    // gesture: a pad is not a control the host records as touched.
    switch (choice)
    {
        case MuteChoice::toggle:
            if (! talkOn)
                talkSectionParameter->setValueNotifyingHost (1.0f);
            break;

        case MuteChoice::latch:
            talkSectionParameter->setValueNotifyingHost (talkOn ? 0.0f : 1.0f);
            break;

        case MuteChoice::autoMode:
        case MuteChoice::revAutoMode:
            // Overlapping notes (any-note trigger) hold one gesture, not nested ones.
            if (heldTriggers.openGesture())
                talkSectionParameter->beginChangeGesture();

            talkSectionParameter->setValueNotifyingHost (1.0f);
            autoRevAutoManager.notifyObservers();
            break;
    }

    if (Params::isMicFunction (registeredFunction))
    {
        updateMenuBarStatusIcon();
        setOutputsTalkActiveFromParameter();
    }
}

void VarnockAudioProcessor::onTriggerNoteOff (int note, const juce::String& deviceIdentifier, const juce::String&)
{
    if (isShuttingDown || talkSectionParameter == nullptr)
        return;

    // Only the release of a press of ours counts, and only the last one held:
    // a pad pressed before it became the trigger, or one of several trigger
    // notes, leaves talk as it is.
    const auto release = heldTriggers.released (HeldTriggers::note (note, deviceIdentifier));

    if (release == HeldTriggers::Release::endsTalk)
        endHeldTalk (HeldTriggers::Kind::note);
    else if (release == HeldTriggers::Release::othersHold && ! heldTriggers.holdsAny (HeldTriggers::Kind::note))
        closeMidiGesture(); // the button or a key holds talk on; the notes' gesture is over
}

void VarnockAudioProcessor::endHeldTalk (HeldTriggers::Kind lastReleased)
{
    // The press began a hold-to-talk: its release ends talk whatever the
    // behaviour is now, and closes the gesture a note's press opened. A key
    // writes as a control the user touched, in a gesture; a note's release
    // only sets the value, as its press did.
    if (heldTriggers.isGestureOpen() || (lastReleased == HeldTriggers::Kind::note && talkSectionParameter->get()))
        talkSectionParameter->setValueNotifyingHost (0.0f);
    else if (talkSectionParameter->get())
        writeInGesture (talkSectionParameter, 0.0f);

    closeMidiGesture();

    if (isAutomatic (getMuteParameterChoice (this)))
        autoRevAutoManager.notifyObservers();

    if (Params::isMicFunction (registeredFunction))
    {
        updateMenuBarStatusIcon();
        setOutputsTalkActiveFromParameter();
    }
}

void VarnockAudioProcessor::closeMidiGesture()
{
    if (heldTriggers.closeGesture() && talkSectionParameter != nullptr)
        talkSectionParameter->endChangeGesture();
}

void VarnockAudioProcessor::setOutputsTalkActiveFromParameter()
{
    setOutputsTalkActive (talkSectionParameter != nullptr && talkSectionParameter->get());
}

void VarnockAudioProcessor::buttonHoldBegan()
{
    heldTriggers.pressed (HeldTriggers::button());
}

bool VarnockAudioProcessor::buttonHoldEnded()
{
    // A press we never saw is the button's own to end.
    return heldTriggers.released (HeldTriggers::button()) != HeldTriggers::Release::othersHold;
}

//==============================================================================
int VarnockAudioProcessor::deviceKey (const juce::String& text) noexcept
{
    if (text.isEmpty())
        return 0;

    // 1 to 2^24 - 1: every value survives the float behind the parameter.
    constexpr juce::uint32 span = (1u << 24) - 1u;
    return (int) ((juce::uint32) text.hashCode() % span) + 1;
}

juce::String VarnockAudioProcessor::getMidiTriggerDeviceIdentifier() const
{
    const juce::ScopedLock sl (deviceLock);
    return midiTriggerDeviceIdentifier;
}

juce::String VarnockAudioProcessor::getMidiTriggerDeviceName() const
{
    const juce::ScopedLock sl (deviceLock);
    return midiTriggerDeviceName;
}

void VarnockAudioProcessor::setMidiTriggerDevice (const juce::String& deviceIdentifier, const juce::String& deviceName)
{
    const juce::ScopedLock sl (deviceLock);
    midiTriggerDeviceIdentifier = deviceIdentifier;
    midiTriggerDeviceName = deviceName;
}

void VarnockAudioProcessor::setMidiTriggerDeviceInfo (const juce::String& deviceIdentifier, const juce::String& deviceName)
{
    setMidiTriggerDevice (deviceIdentifier, deviceName);

    if (midiManager != nullptr)
        midiManager->setTriggerNote (midiTriggerNote, deviceIdentifier, deviceName);

    for (const auto& [key, text] : { std::pair<Names, juce::String> { Names::midiDeviceId, deviceIdentifier },
                                     std::pair<Names, juce::String> { Names::midiDeviceName, deviceName } })
        if (auto* parameter = apvts.getParameter (Params::id (key)))
            writeInGesture (parameter, parameter->convertTo0to1 ((float) deviceKey (text)));
}

void VarnockAudioProcessor::rebuildMidiDeviceFilter()
{
    if (midiManager == nullptr)
        return;

    juce::String identifier, name;
    const auto storedIdentifierKey = readIntParameter (Names::midiDeviceId, 0);
    const auto storedNameKey = readIntParameter (Names::midiDeviceName, 0);

    if (storedIdentifierKey != 0 || storedNameKey != 0)
    {
        const auto devices = MidiDeviceList::getAvailableDevices();

        if (storedIdentifierKey != 0)
            for (const auto& device : devices)
                if (deviceKey (device.identifier) == storedIdentifierKey)
                {
                    identifier = device.identifier;
                    name = device.name;
                    break;
                }

        if (identifier.isEmpty() && storedNameKey != 0)
            for (const auto& device : devices)
                if (deviceKey (device.name) == storedNameKey)
                {
                    identifier = device.identifier;
                    name = device.name;
                    break;
                }
    }

    setMidiTriggerDevice (identifier, name);
    midiManager->setTriggerNote (midiTriggerNote, identifier, name);
}

//==============================================================================
void VarnockAudioProcessor::postKeyboardRearm()
{
    tasks.post ([this]
    {
        if (! isShuttingDown)
            reinitializeGlobalKeyListener();
    });
}

void VarnockAudioProcessor::reinitializeGlobalKeyListener()
{
    // A key held through the re-arm stays ours: the new capture lets its
    // release through (the release ends talk), unless nothing is armed again.
    stopKeyCapture();

    // The parameter, not the tree: the tree lags a change by up to half a
    // second. And only the registered Mic Channel instance may take the
    // process's one key capture; a refused second Mic shows 1 for a moment.
    const auto function = readChoiceParameter (Names::pluginFunction);

    if (function != Params::micChannel || ! Params::isMicFunction (registeredFunction)
        || triggerSource != (int) TriggerSource::keyboard
        || apvts.getParameter (Params::id (Names::keyboardKeyCode)) == nullptr)
    {
        releaseHeldTriggerKey();
        return;
    }

    lastKeyDown = false;

    globalKey = std::make_unique<GlobalKey> (apvts,
                                             [this] (int keyCode, bool isDown) { handleTriggerKey (keyCode, isDown); },
                                             [this] (int keyCode) { return heldTriggers.holdsKey (keyCode); });
    globalKey->startListening();
}

void VarnockAudioProcessor::cleanupGlobalKeyListener()
{
    stopKeyCapture();
    releaseHeldTriggerKey();
}

void VarnockAudioProcessor::stopKeyCapture()
{
    if (isShuttingDown)
        return;

    static std::atomic<bool> isCleaningUp { false };

    if (isCleaningUp.exchange (true))
        return;

    try
    {
        if (globalKey != nullptr)
        {
            globalKey->stopListening();
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            globalKey.reset();
        }
    }
    catch (...) {}

    isCleaningUp = false;
}

void VarnockAudioProcessor::releaseHeldTriggerKey()
{
    // With no capture left to deliver the key's release, the talk its press
    // holds ends now rather than never.
    if (isShuttingDown || globalKey != nullptr || talkSectionParameter == nullptr)
        return;

    if (heldTriggers.releaseAllKeys() == HeldTriggers::Release::endsTalk)
        endHeldTalkOnceTheStateIsInPlace();
}

void VarnockAudioProcessor::endHeldTalkOnceTheStateIsInPlace()
{
    // A preset or a recall disarms the capture while it puts its values in
    // place, and would set its own talk after the key's talk had ended: the
    // end comes once the new state stands, window or no window.
    tasks.post ([this]
    {
        if (isShuttingDown)
            return;

        if (restoringThread.load() != nullptr)
            endHeldTalkOnceTheStateIsInPlace();
        else
            endHeldTalk (HeldTriggers::Kind::key);
    });
}

void VarnockAudioProcessor::handleTriggerKey (int keyCode, bool isDown)
{
    if (isShuttingDown || talkSectionParameter == nullptr)
        return;

    if (! isDown && heldTriggers.holdsKey (keyCode))
    {
        // The release of a press that holds talk, whatever the source, the
        // trigger key or the behaviour is by now.
        lastKeyDown = false;

        if (heldTriggers.released (HeldTriggers::key (keyCode)) == HeldTriggers::Release::endsTalk)
            endHeldTalk (HeldTriggers::Kind::key);

        return;
    }

    if (triggerSource != (int) TriggerSource::keyboard)
        return;

    // The parameter's own value, as the key capture reads it: the tree behind
    // it is a host thread's to save and restore, and no listener of ours may
    // be added to it here.
    if (readIntParameter (Names::keyboardKeyCode, -1) != keyCode)
        return;

    // In Latch the capture hands over the talk each key-down asks for, and no
    // release; otherwise a key-down begins a hold, and a release that no press
    // of ours began changes nothing.
    if (getMuteParameterChoice (this) != MuteChoice::latch)
    {
        if (! isDown)
            return;

        heldTriggers.pressed (HeldTriggers::key (keyCode));
    }

    // Repeats are dropped by the key capture; what is left to skip is a press
    // or release that would not change talk (it may have been changed by the
    // button, the host or MIDI since the last key).
    lastKeyDown = isDown;

    if (talkSectionParameter->get() == isDown)
        return;

    writeInGesture (talkSectionParameter, isDown ? 1.0f : 0.0f);

    if (Params::isMicFunction (registeredFunction))
        updateMenuBarStatusIcon();
}

//==============================================================================
void VarnockAudioProcessor::replaceParameterState (const juce::ValueTree& newState)
{
    // Under the name's lock, as every save: see CurrentPresetName. A value no
    // parameter takes stays out of the tree, so the tree says what they keep.
    currentPresetName.replaceState (FiniteValues::withRefusedValuesKept (newState, apvts));
}

void VarnockAudioProcessor::applyPresetState (const juce::ValueTree& newState)
{
    replaceParameterState (newState);

    // The preset's own switch values stand, as a restored state's do.
    buttonSwitches.storedStateApplied();
    triggerSource = readIntParameter (Names::pushToTalkSources, 0);
    followSwitchParameters();
}

void VarnockAudioProcessor::applyMidiTriggerFromPreset (int note)
{
    if (midiManager == nullptr)
        return;

    midiManager->setTriggerNote (note, {}, {});
    triggerSource = (int) TriggerSource::midiController;
    midiTriggerNote = note;
    setMidiTriggerDevice ({}, {});
}

void VarnockAudioProcessor::presetLoaded()
{
    postKeyboardRearm();

    // The open window shows the loaded trigger. Posted, and the editor taken
    // from our own pointer when the task runs: never the framework's lookup,
    // and never an editor that has closed meanwhile.
    tasks.post ([this]
    {
        if (auto* editor = openEditor.load(); editor != nullptr && ! isShuttingDown)
            editor->refreshTriggerSectionAfterPresetLoad();
    });
}

void VarnockAudioProcessor::setCurrentPresetName (const juce::String& name)
{
    currentPresetName.set (name);
}

juce::String VarnockAudioProcessor::getCurrentPresetName() const
{
    return currentPresetName.get();
}

void VarnockAudioProcessor::followSwitchParameters (bool mayEndLatchedTalk)
{
    // The processor is the one follower of the switch parameters: an open
    // editor only shows them and writes them on a click, so the mode ends the
    // same with or without a window. A restore ends with exactly the values of
    // its block: the latched talk it restores is not turned off after it.
    if (autoRevAutoManager.followSwitchParameters() && mayEndLatchedTalk && ! isRestoringOnThisThread())
        handoff.request (MessageThreadHandoff::talkOff);

    requestObserverRefresh();

    // The lamp shows what the microphone does, and a new behaviour may change
    // that without any change of talk or transport.
    if (Params::isMicFunction (registeredFunction))
        updateMenuBarStatusIcon();
}

void VarnockAudioProcessor::setOutputsTalkActive (bool active)
{
    const juce::SpinLock::ScopedLockType sl (gTalkbackManager.lock);

    for (auto* output : gTalkbackManager.outputProcessors)
        output->talkActive = active;
}

void VarnockAudioProcessor::requestObserverRefresh()
{
    if (MessageThread::isCurrent())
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

    if ((kinds & MessageThreadHandoff::functionChoice) != 0)
        applyFunctionChoice (readChoiceParameter (Names::pluginFunction));

    if ((kinds & MessageThreadHandoff::micRefused) != 0)
        refuseMicChannel();

    if ((kinds & MessageThreadHandoff::triggerSourceChoice) != 0)
        applyTriggerSourceChoice (readChoiceParameter (Names::pushToTalkSources));

    if ((kinds & MessageThreadHandoff::keyboardRearm) != 0 && globalKey == nullptr)
        reinitializeGlobalKeyListener();

    if ((kinds & MessageThreadHandoff::remoteState) != 0)
    {
        applyRemoteState (h.getRemotePassing());

        // The lamp follows what the microphone does, editor or not.
        if (Params::isMicFunction (registeredFunction) && isAutomatic (getMuteParameterChoice (this)))
            applyIconState();
    }

    if ((kinds & MessageThreadHandoff::observerRefresh) != 0 && talkSectionParameter != nullptr)
        autoRevAutoManager.notifyObservers();

    if ((kinds & MessageThreadHandoff::buttonSwitchChoice) != 0)
        buttonSwitches.applyChoice();

    if ((kinds & MessageThreadHandoff::talkOff) != 0 && talkSectionParameter != nullptr)
    {
        talkSectionParameter->beginChangeGesture();
        talkSectionParameter->setValueNotifyingHost (0.0f);
        talkSectionParameter->endChangeGesture();
    }

    if ((kinds & MessageThreadHandoff::menuBarVisibility) != 0)
        applyMenuBarVisibility();

    if ((kinds & MessageThreadHandoff::menuBarPreference) != 0)
        applyMenuBarPreference();

    if ((kinds & MessageThreadHandoff::toolTipPreference) != 0)
        applyToolTipPreference();

    if ((kinds & MessageThreadHandoff::toolTipSync) != 0)
        updateTooltipsEnabled();

    if ((kinds & MessageThreadHandoff::iconUpdate) != 0)
        applyIconState();
}

void VarnockAudioProcessor::applyRemoteState (bool passing)
{
    int updated = 0;

    {
        const juce::SpinLock::ScopedLockType sl (gTalkbackManager.lock);

        // A delivery older than what the Outputs were last told changes nothing:
        // a restore or a new Mic Channel may have told them since this block
        // asked, and a Mic that has left speaks for nobody.
        if (gTalkbackManager.getMicChannelLocked() != this || passing != lastNotifiedAudioState.load())
            return;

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
    auto& icon = MenuBarStatusIcon::getInstance();

    if (! Params::isMicFunction (registeredFunction))
    {
        // The last Mic Channel left on another thread; the item goes unless
        // another instance has become the Mic Channel since.
        if (! icon.enabled.load())
            icon.hide();

        return;
    }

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
    // The copy writes the parameters into the shared tree: never while the
    // message thread changes the name there (see CurrentPresetName).
    auto state = currentPresetName.copyState();

    // A parameter whose restored block lacked it got a child without a value
    // (the framework writes one only on a change): every one is saved with its value.
    for (auto* parameter : getParameters())
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr)
            continue;

        auto child = state.getChildWithProperty ("id", ranged->paramID);

        if (! child.isValid())
        {
            child = juce::ValueTree ("PARAM");
            child.setProperty ("id", ranged->paramID, nullptr);
            state.appendChild (child, nullptr);
        }

        if (auto* value = apvts.getRawParameterValue (ranged->paramID); value != nullptr && ! child.hasProperty ("value"))
            child.setProperty ("value", value->load(), nullptr);
    }

    juce::MemoryOutputStream stream (destData, true);
    state.writeToStream (stream);
}

void VarnockAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;

    // The block comes from a host or a file: a bounded check before the
    // framework's reader, which trusts every count it reads.
    // Only the children the plug-in writes are applied, and only a state
    // whose next save its own reader accepts.
    const auto tree = AppliedState::prepare (StateBlockValidator::readStateBlock (data, (size_t) sizeInBytes), apvts);

    if (! tree.isValid() || ! tree.hasType (apvts.state.getType()))
        return;

    // The parameters' own reactions to the new values run on this thread while
    // the tree is replaced; the restore does their registration itself, after.
    struct RestoringScope
    {
        explicit RestoringScope (std::atomic<juce::Thread::ThreadID>& t) : thread (t)  { thread = juce::Thread::getCurrentThreadId(); }
        ~RestoringScope()                                                              { thread = nullptr; }
        std::atomic<juce::Thread::ThreadID>& thread;
    };

    const RestoringScope restoring (restoringThread);

    // A talk-off or a switch choice still waiting from before would land
    // after the restore, and change what it restores.
    handoff.cancel (MessageThreadHandoff::talkOff);
    buttonSwitches.storedStateApplied();

    replaceParameterState (tree);

    // Act on what the parameters now hold, not on the block's raw children:
    // a fractional or out-of-range child must not register a function that
    // the parameter does not show.
    registerRestoredFunction (pluginFunctionValue != nullptr ? juce::roundToInt (pluginFunctionValue->load()) : 0);

    // A function choice or refusal still waiting from before was about the old
    // value: the restore has just registered the one it holds.
    handoff.cancel (MessageThreadHandoff::functionChoice);
    handoff.cancel (MessageThreadHandoff::micRefused);

    const auto note = readIntParameter (Names::midiKeyCode, -1);
    midiTriggerNote = (note >= -1 && note <= 127) ? note : -1;
    triggerSource = readIntParameter (Names::pushToTalkSources, 0);

    if (triggerSource == (int) TriggerSource::midiController && midiManager != nullptr)
        midiManager->setTriggerNote (midiTriggerNote, getMidiTriggerDeviceIdentifier(), getMidiTriggerDeviceName());

    followSwitchParameters (false);
    autoRevAutoManager.cancelPendingTalkOff();

    // The key capture follows the restored source and key, as the editor's
    // menu would make it: a source that is no longer the keyboard disarms it,
    // which ends a talk a held key began, window or no window.
    tasks.post ([this]
    {
        if (! isShuttingDown)
            reinitializeGlobalKeyListener();
    });
}

void VarnockAudioProcessor::registerRestoredFunction (int restoredFunction)
{
    if (restoredFunction < Params::none || restoredFunction > Params::micChannelCompact)
        return;

    if (registerChosenFunction (restoredFunction))
        return;

    // Another instance is the Mic Channel.
    writeInGesture (apvts.getParameter (Params::id (Names::pluginFunction)), 0.0f);
    registerChosenFunction (Params::none);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VarnockAudioProcessor();
}
