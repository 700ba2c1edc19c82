#pragma once

#include "engine/AutoRevAutoManager.h"
#include "engine/MessageThreadHandoff.h"
#include "engine/Params.h"
#include "engine/PostedTaskGuard.h"
#include "engine/RampedGain.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** The processor of one instance: a Mic Channel lets its audio through only
    while talk is engaged, an Output Channel dims while the Mic Channel talks,
    and an instance with no function (or with no Mic Channel in the process)
    passes its audio untouched. */
class VarnockAudioProcessor : public juce::AudioProcessor,
                              public juce::AudioProcessorValueTreeState::Listener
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

    //==============================================================================
    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** Moves the instance from the function it is registered under to another. */
    void registerFunction (Params::PluginFunctionChoices newFunction);

    /** The behaviour of the given processor (not of this one). */
    MuteChoice getMuteParameterChoice (const VarnockAudioProcessor* processor) const noexcept;

    /** Lights the status icon by the talk or passing state, on the message thread. */
    void updateMenuBarStatusIcon() noexcept;

    /** Runs whatever other threads handed to the message thread; message thread
        only. The pump calls it on its own; tests call it to run the hand-overs. */
    void deliverHandoffs();

    //==============================================================================
    juce::AudioProcessorValueTreeState apvts;

    std::atomic<bool> isShuttingDown { false };

    RampedGain gain;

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

    /** Set while an editor drives the Auto/RevAuto mode from its switches;
        otherwise the processor follows the switch parameters itself. */
    std::atomic<bool> editorFollowsSwitches { false };

    static std::atomic<int> micChannelInstanceCount;
    static std::atomic<int> outputChannelInstanceCount;
    static std::atomic<bool> sharedToolTipsEnabled;
    static std::atomic<bool> sharedMenuBarIconVisible;

    /** The passing state that a Mic Channel instance last handed to the Output
        list; shared by every instance, as the Mic may change. */
    static std::atomic<bool> lastNotifiedAudioState;

    /** Puts the class-wide counters and flags back as at load; for tests. */
    static void resetSharedStateForTesting();

private:
    friend class PluginFunctionAudioParameterChoice;
    friend class PushToTalkAudioParameterChoice;

    void handleHandoffs (std::uint32_t kinds, const MessageThreadHandoff& handoff);
    void applyRemoteState (bool passing);
    void applyMenuBarVisibility();
    void applyIconState();
    void setOutputsTalkActive (bool active);
    void requestObserverRefresh();
    void followSwitchParameters();
    void refuseMicChannel();
    void leaveRegistry();
    void clearOutputFlagsLocked() noexcept;

    static float measureLevel (const juce::AudioBuffer<float>& buffer, int channel) noexcept;

    std::atomic<float>* pluginFunctionValue = nullptr;
    std::atomic<float>* dimLevelValue = nullptr;
    std::atomic<float>* micMutedToggleValue = nullptr;
    std::atomic<float>* micMutedLatchValue = nullptr;
    std::atomic<float>* micMutedAutoValue = nullptr;
    std::atomic<float>* micMutedAutoRevValue = nullptr;

    PostedTaskGuard tasks;
    MessageThreadHandoff handoff;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VarnockAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VarnockAudioProcessor)
};
