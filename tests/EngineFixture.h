/*
 * Gives engine tests a fixture that points the user folders at a fresh temporary directory, resets
 * the process-wide singletons (the processor's shared state, the menu-bar status icon and the
 * preferences) before and after each test, and installs a recording log of status items. Its
 * helpers build prepared processors, set or read parameters in their own units, register a
 * processor as a mic or an output channel, switch talk, and push a constant signal through in
 * blocks. FakePlayHead reports a transport whose playing flag the test sets, or no position at
 * all.
 */
#pragma once

#include "RecordingStatusItem.h"
#include "TestHelpers.h"
#include "engine/PluginProcessor.h"
#include "engine/PreferencesManager.h"
#include "engine/TalkbackManager.h"
#include "engine/UserFolders.h"

#include <gtest/gtest.h>

#include <memory>

/** Every engine test starts and ends with the process-wide state as at load. */
class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        /* createTempFile gives a name that does not exist yet, and createDirectory turns it into a
           folder, so each test's user files stay apart and TearDown can remove them all at once. */
        userFolder = juce::File::createTempFile ("varnock-engine-test");
        userFolder.createDirectory();
        UserFolders::setRootForTesting (userFolder);

        /* The reset runs in SetUp as well as TearDown, so a test starts clean even when something
           earlier in the process left state behind. */
        resetProcessWideState();
        statusItems = RecordingStatusItem::install();
    }

    void TearDown() override
    {
        resetProcessWideState();
        /* An empty File clears the test root before the folder is deleted. */
        UserFolders::setRootForTesting ({});
        userFolder.deleteRecursively();
    }

    static void resetProcessWideState()
    {
        VarnockAudioProcessor::resetSharedStateForTesting();
        MenuBarStatusIcon::getInstance().resetForTesting();
        PreferencesManager::getInstance().resetForTesting();
    }

    /* prepareToPlay is called before the processor is returned, so a test can call processBlock on
       it straight away. */
    static std::unique_ptr<VarnockAudioProcessor> makeProcessor (double sampleRate = 48000.0, int blockSize = 512)
    {
        auto processor = std::make_unique<VarnockAudioProcessor>();
        processor->prepareToPlay (sampleRate, blockSize);
        return processor;
    }

    /** Sets a parameter in its own units, notifying listeners and host. */
    static void setParameter (VarnockAudioProcessor& processor, const juce::String& id, float value)
    {
        /* ASSERT_NE in a void helper returns only from the helper, not from the test; the id is
           streamed into the failure message. */
        auto* parameter = processor.apvts.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        /* convertTo0to1 maps the plain value, such as 2.0 for Plugin Function, into the
           parameter's normalised range before the host and listeners are told. */
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    static float getParameter (VarnockAudioProcessor& processor, const juce::String& id)
    {
        return processor.apvts.getRawParameterValue (id)->load();
    }

    /** Registers as the restore path does, without an editor. */
    static void makeMicChannel (VarnockAudioProcessor& processor)
    {
        /* Plugin Function 1 selects the mic channel and 2 the output channel; only the mic channel
           is added to gTalkbackManager. */
        setParameter (processor, "Plugin Function", 1.0f);
        processor.registerFunction (Params::micChannel);
        gTalkbackManager.addProcessor (&processor);
    }

    static void makeOutputChannel (VarnockAudioProcessor& processor, float dimLevel = -20.0f)
    {
        setParameter (processor, "Plugin Function", 2.0f);
        setParameter (processor, "Dim Level", dimLevel);
        processor.registerFunction (Params::outputChannel);
    }

    static void setTalk (VarnockAudioProcessor& processor, bool on)
    {
        /* Writes the normalised value directly, with no conversion, since the talk parameter is
           used as an on or off switch. */
        processor.talkSectionParameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }

    /** Processes `numSamples` of a constant signal in blocks; returns the last block. */
    static juce::AudioBuffer<float> processConstant (VarnockAudioProcessor& processor, int numSamples,
                                                     float value = 1.0f, int blockSize = 480, int channels = 2)
    {
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;

        /* Example: 1000 samples with blockSize 480 run as blocks of 480, 480 and 40, and the
           returned buffer holds the 40-sample last block. */
        while (numSamples > 0)
        {
            const auto n = juce::jmin (blockSize, numSamples);
            /* avoidReallocating keeps the allocation when the last block is shorter; no clearing
               is asked for because fill overwrites every sample. */
            buffer.setSize (channels, n, false, false, true);

            for (int c = 0; c < channels; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, n);

            processor.processBlock (buffer, midi);
            numSamples -= n;
        }

        return buffer;
    }

    std::shared_ptr<RecordingStatusItem::Log> statusItems;
    juce::File userFolder;
};

/** A play head whose transport the test sets. */
class FakePlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        /* An empty Optional stands for a host that gives no transport information. */
        if (! hasPosition)
            return {};

        PositionInfo info;
        /* Only the playing flag is set; every other field keeps its default. */
        info.setIsPlaying (playing);
        return info;
    }

    bool playing = false;
    bool hasPosition = true;
};
