#pragma once

#include "editor/DetachedWindows.h"
#include "engine/AppliedState.h"
#include "engine/AutoRevAutoManager.h"
#include "engine/ButtonSwitchChoice.h"
#include "engine/CurrentPresetName.h"
#include "engine/MessageThreadHandoff.h"
#include "engine/MessageThreadHold.h"
#include "engine/Params.h"
#include "engine/PostedTaskGuard.h"
#include "engine/PresetTarget.h"
#include "engine/RampedGain.h"
#include "triggers/HeldTriggers.h"
#include "triggers/MidiTriggerListener.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>

class GlobalKey;
class MidiManager;
class VarnockProcessorEditor;
class PresetManager;

/** The processor of one instance: a Mic Channel lets its audio through only
    while talk is engaged, an Output Channel dims while the Mic Channel talks,
    and an instance with no function (or with no Mic Channel in the process)
    passes its audio untouched. */
class VarnockAudioProcessor : public juce::AudioProcessor,
                              public juce::AudioProcessorValueTreeState::Listener,
                              public MidiTriggerListener,
                              public PresetTarget
{
public:
    VarnockAudioProcessor();
    ~VarnockAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

    /** The host's bypass passes the audio untouched; a bypassed Mic Channel still
        follows the transport for the Outputs and the status icon. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    void onTriggerNoteOn (int note, const juce::String& deviceIdentifier, const juce::String& deviceName) override;
    void onTriggerNoteOff (int note, const juce::String& deviceIdentifier, const juce::String& deviceName) override;

    //==============================================================================
    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** Moves the instance from the function it is registered under to another. */
    void registerFunction (Params::PluginFunctionChoices newFunction);

    /** Registers a chosen function and lists or unlists the instance as the Mic
        Channel, as one step under the registry's lock, so that two instances
        choosing Mic Channel at once never both become it. Returns false when
        another instance is the Mic Channel and this one was refused (nothing
        changed). */
    bool registerChosenFunction (int newFunction);

    /** Gives every Output Channel what this Mic Channel does now: its talk state
        and its passing state. Called with the registry's lock held, when the
        instance becomes the Mic Channel. */
    void syncOutputsWithMicLocked() noexcept;

    /** The behaviour of the given processor (not of this one). */
    MuteChoice getMuteParameterChoice (const VarnockAudioProcessor* processor) const noexcept;

    /** Lights the status icon by the talk or passing state, on the message thread. */
    void updateMenuBarStatusIcon() noexcept;

    /** Runs whatever other threads handed to the message thread; message thread
        only. The pump calls it on its own; tests call it to run the hand-overs. */
    void deliverHandoffs();

    /** Whether anything waits to be handed to the message thread; tests ask. */
    bool hasPendingHandoffs() const noexcept    { return handoff.hasPending(); }

    /** Brings "Tool Tips Enabled" to the given state inside a gesture, when it differs. */
    void syncToolTipsStateWithoutNotification (bool enabled);

    /** Applies the shared tool-tip flag to the active editor. */
    void updateTooltipsEnabled();

    //==============================================================================
    /** Disarms, then arms the keyboard trigger when this is the Mic Channel
        instance and its trigger source is the keyboard. Message thread. */
    void reinitializeGlobalKeyListener();

    /** Disarms the keyboard trigger; a talk that a held trigger key began ends
        with it, since that key's release can no longer arrive. Message thread. */
    void cleanupGlobalKeyListener();

    /** Posts a re-arm of the keyboard trigger to the message thread. */
    void postKeyboardRearm();

    /** Stores a learned MIDI device in the parameters, the processor and the MIDI filter. */
    void setMidiTriggerDeviceInfo (const juce::String& deviceIdentifier, const juce::String& deviceName);

    /** The learned device as the processor holds it; safe from any thread. */
    juce::String getMidiTriggerDeviceIdentifier() const;
    juce::String getMidiTriggerDeviceName() const;
    void setMidiTriggerDevice (const juce::String& deviceIdentifier, const juce::String& deviceName);

    /** The key stored in "MIDI Device ID" and "MIDI Device Name" for a device's
        identifier or name: 0 only for none, and below 2^24 so that the
        float-backed parameter and a saved state keep it exactly. */
    static int deviceKey (const juce::String& text) noexcept;

    /** Replaces the parameter state, and with it the current preset name. */
    void replaceParameterState (const juce::ValueTree& newState);

    /** The current preset name, saved with the state. */
    void setCurrentPresetName (const juce::String& name) override;
    juce::String getCurrentPresetName() const;

    // What a preset load needs of the instance.
    juce::AudioProcessorValueTreeState& getParameterState() override    { return apvts; }
    void applyPresetState (const juce::ValueTree& newState) override;
    void applyMidiTriggerFromPreset (int note) override;
    void presetLoaded() override;

    /** The push-to-talk button began a press that holds talk (Toggle, Auto or
        RevAuto); message thread. */
    void buttonHoldBegan();

    /** That press has ended: true when it was the last trigger holding talk,
        so the button turns talk off; false while a key or a note still holds
        it. Message thread. */
    bool buttonHoldEnded();

    /** Called by the key capture for the trigger key, on the message thread. */
    void handleTriggerKey (int keyCode, bool isDown);

    /** The editor tells the processor when it has opened and before it goes, so
        that reactions on any thread can ask for it without the framework's
        active-editor lock (which a host may hold while it waits for ours). */
    void editorOpened (VarnockProcessorEditor* editor) noexcept;
    void editorClosing (VarnockProcessorEditor* editor) noexcept;
    bool hasOpenEditor() const noexcept       { return openEditor.load() != nullptr; }

    /** Brings the tool-tip parameter in step with the open editor later, on the
        message thread (the editor may not write parameters while it is built). */
    void requestToolTipSync() noexcept;

    //==============================================================================
private:
    /** First of the members, so the first made and the last to go: a host
        thread that builds the instance holds the message thread until every
        member is made (the parameter tree's timer runs before its parameters
        are in), and one that destroys it until everything else has gone. */
    MessageThreadHold messageThreadHold;

public:
    juce::AudioProcessorValueTreeState apvts;

    std::atomic<bool> isShuttingDown { false };

    std::unique_ptr<GlobalKey> globalKey;

    RampedGain gain;

    std::unique_ptr<PresetManager> micPresetManager;
    std::unique_ptr<PresetManager> outputPresetManager;

    std::unique_ptr<MidiManager> midiManager;

    Params::AutoRevAutoManager autoRevAutoManager;

    juce::RangedAudioParameter* dimLevelParameter = nullptr;
    juce::AudioParameterBool* talkSectionParameter = nullptr;

    std::atomic<int> triggerSource { (int) TriggerSource::mouse };
    std::atomic<float> outputLevelLeft { -60.0f };
    std::atomic<float> outputLevelRight { -60.0f };
    std::atomic<int> midiTriggerNote { -1 };
    std::atomic<bool> talkActive { false };
    std::atomic<int> registeredFunction { Params::none };
    std::atomic<bool> remoteAudioState { false };

    /** Shown by the preset buttons; saved and restored with the parameter state. */
    CurrentPresetName currentPresetName { apvts, AppliedState::presetNameProperty() };

    /** Settings windows and preset dialogs, which may outlive the editor but
        not the processor: the destructor closes them first. */
    DetachedWindows detachedWindows;

    static std::atomic<int> micChannelInstanceCount;
    static std::atomic<int> outputChannelInstanceCount;
    static std::atomic<bool> sharedToolTipsEnabled;
    static std::atomic<bool> sharedMenuBarIconVisible;

    /** The passing state this instance, as the Mic Channel, last handed to the
        Output list. Kept per instance: a Mic that joins gives the Outputs its own
        state at once, so no earlier Mic's hand-over can hide a change from them. */
    std::atomic<bool> lastNotifiedAudioState { false };

    /** The last key state the key handler applied, shared by every instance. */
    static std::atomic<bool> lastKeyDown;

    /** Puts the class-wide counters and flags back as at load; for tests. */
    static void resetSharedStateForTesting();

private:
    friend class PluginFunctionAudioParameterChoice;
    friend class PushToTalkAudioParameterChoice;

    /** What a registration did to the process's Mic Channel, for the status item. */
    enum class MicRegistration { unchanged, joined, lastLeft };

    void handleHandoffs (std::uint32_t kinds, const MessageThreadHandoff& handoff);
    void applyRemoteState (bool passing);
    void applyMenuBarVisibility();
    void applyIconState();
    void setOutputsTalkActive (bool active);
    void requestObserverRefresh();
    void followSwitchParameters (bool mayEndLatchedTalk = true);
    bool isRestoringOnThisThread() const noexcept;
    const VarnockAudioProcessor* findMicChannel (MuteChoice& choice) const noexcept;
    bool followMicChannel (const VarnockAudioProcessor* mic, MuteChoice choice) noexcept;
    void seeTransport() noexcept;
    void passWithoutMic (juce::AudioBuffer<float>& buffer) noexcept;
    MicRegistration registerFunctionLocked (int newFunction) noexcept;
    void followMicRegistration (MicRegistration change);
    void joinedMicChannel();
    void lastMicChannelLeft();
    void functionParameterChanged (int newIndex);
    void applyFunctionChoice (int index);
    void triggerSourceParameterChanged (int newIndex);
    void applyTriggerSourceChoice (int index);
    void stopKeyCapture();
    void releaseHeldTriggerKey();
    void endHeldTalk (HeldTriggers::Kind lastReleased);
    void endHeldTalkOnceTheStateIsInPlace();
    void refuseMicChannel();
    void closeMidiGesture();
    void applyToolTipPreference();
    void applyMenuBarPreference();
    void setOutputsTalkActiveFromParameter();
    void rebuildMidiDeviceFilter();
    void registerRestoredFunction (int restoredFunction);
    void writeInGesture (juce::RangedAudioParameter* parameter, float normalisedValue);
    int readIntParameter (Params::Names key, int fallback) const;
    int readChoiceParameter (Params::Names key) const;
    void leaveRegistry();
    void clearOutputFlagsLocked() noexcept;
    void leaveFunctionLocked (int oldFunction, int newFunction) noexcept;

    static float measureLevel (const juce::AudioBuffer<float>& buffer, int channel) noexcept;

    std::atomic<float>* pluginFunctionValue = nullptr;
    std::atomic<float>* dimLevelValue = nullptr;
    std::atomic<float>* micMutedToggleValue = nullptr;
    std::atomic<float>* micMutedLatchValue = nullptr;
    std::atomic<float>* micMutedAutoValue = nullptr;
    std::atomic<float>* micMutedAutoRevValue = nullptr;

    mutable juce::CriticalSection deviceLock;
    juce::String midiTriggerDeviceIdentifier;
    juce::String midiTriggerDeviceName;

    /** The keys and notes whose press holds talk, and the gesture a note's
        press opened: their release ends that talk, whatever the source, the
        filter or the behaviour is by then. */
    HeldTriggers heldTriggers;

    std::atomic<VarnockProcessorEditor*> openEditor { nullptr };

    /** The gain has been set by a block since the instance was made; render thread only. */
    bool gainStarted = false;

    /** The thread restoring a state: the function it restores is registered by
        the restore itself, once, not again by the parameter's change. */
    std::atomic<juce::Thread::ThreadID> restoringThread { nullptr };

    PostedTaskGuard tasks;
    MessageThreadHandoff handoff;

    /** Toggle and Latch as one choice; it hands its write to the message thread. */
    ButtonSwitchChoice buttonSwitches;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VarnockAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VarnockAudioProcessor)
};
