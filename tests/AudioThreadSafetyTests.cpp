#include "AudioThreadProbe.h"
#include "EngineFixture.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <thread>

namespace
{
    /** What a host does on its render thread: automation arriving between blocks
        (as VST3 process and LV2 run deliver it), then every instance's block. */
    struct RenderLoop
    {
        std::vector<VarnockAudioProcessor*> instances;
        VarnockAudioProcessor* automated = nullptr;
        FakePlayHead playHead;
        juce::AudioBuffer<float> buffer { 2, 256 };
        juce::MidiBuffer midi;

        void automate (juce::RangedAudioParameter* parameter, bool on)
        {
            parameter->setValue (on ? 1.0f : 0.0f);
            parameter->sendValueChangedMessageToListeners (on ? 1.0f : 0.0f);
        }

        void prepareAutomation (VarnockAudioProcessor& processor)
        {
            automated = &processor;
            talk = processor.apvts.getParameter ("Talk Section");
            autoSwitch = processor.apvts.getParameter ("Mic Muted Auto");
            revAutoSwitch = processor.apvts.getParameter ("Mic Muted Auto Rev");
        }

        juce::RangedAudioParameter* talk = nullptr;
        juce::RangedAudioParameter* autoSwitch = nullptr;
        juce::RangedAudioParameter* revAutoSwitch = nullptr;

        void run (int blocks, bool countLocksInProcessBlock)
        {
            for (int block = 0; block < blocks; ++block)
            {
                if (automated != nullptr)
                {
                    if (block % 10 == 0)
                        automate (talk, (block / 10) % 2 == 0);

                    if (block % 40 == 0)
                        automate (autoSwitch, (block / 40) % 2 == 0);

                    if (block % 60 == 0)
                        automate (revAutoSwitch, (block / 60) % 2 == 0);
                }

                playHead.playing = (block / 25) % 2 == 0;

                for (auto* instance : instances)
                {
                    for (int ch = 0; ch < 2; ++ch)
                        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, buffer.getNumSamples());

                    // The framework's own listener locks around automation are
                    // not ours: locks are counted inside the callback only.
                    AudioThreadProbe::countLocks (countLocksInProcessBlock);
                    instance->processBlock (buffer, midi);
                    AudioThreadProbe::countLocks (false);
                }
            }
        }
    };

    struct Behaviour { const char* name; const char* switchId; };
}

TEST_F (EngineTest, ProbeSeesAllocationsAndLocks)
{
    AudioThreadProbe::reset();
    AudioThreadProbe::countAllocations (true);
    AudioThreadProbe::countLocks (true);
    {
        const auto allocated = std::make_unique<int> (1);
        std::mutex mutex;
        const std::lock_guard<std::mutex> lock (mutex);
        const juce::CriticalSection section;
        const juce::ScopedLock scoped (section);
    }
    AudioThreadProbe::countAllocations (false);
    AudioThreadProbe::countLocks (false);

    EXPECT_GE (AudioThreadProbe::read().allocations, 1);
    EXPECT_GE (AudioThreadProbe::read().mutexLocks, 2);
}

TEST_F (EngineTest, RenderThreadNeitherAllocatesNorLocksInAnyBehaviourOrRole)
{
    const Behaviour behaviours[] = {
        { "Toggle", "Mic Muted Toggle" }, { "Latch", "Mic Muted Latch" },
        { "Auto", "Mic Muted Auto" },     { "RevAuto", "Mic Muted Auto Rev" },
        { "no Mic Channel", nullptr },
    };

    for (const auto& behaviour : behaviours)
    {
        resetProcessWideState();
        SCOPED_TRACE (behaviour.name);

        const auto mic = makeProcessor (48000.0, 256);
        const auto output = makeProcessor (48000.0, 256);
        const auto loose = makeProcessor (48000.0, 256);
        makeOutputChannel (*output);

        RenderLoop loop;
        loop.instances = { mic.get(), output.get(), loose.get() };

        if (behaviour.switchId != nullptr)
        {
            makeMicChannel (*mic);
            setParameter (*mic, "Mic Muted Toggle", 0.0f);
            setParameter (*mic, behaviour.switchId, 1.0f);
            loop.prepareAutomation (*mic);
        }

        for (auto* instance : loop.instances)
            instance->setPlayHead (&loop.playHead);

        AudioThreadProbe::Counts counted;

        // The render thread runs while the message thread goes on delivering
        // what it hands over, as in a host.
        TestHelpers::runOnOtherThread ([&]
        {
            loop.run (100, false);   // warm-up

            AudioThreadProbe::reset();
            AudioThreadProbe::countAllocations (true);
            loop.run (1000, true);
            AudioThreadProbe::countAllocations (false);
            counted = AudioThreadProbe::read();
        });

        EXPECT_EQ (counted.allocations, 0);
        EXPECT_EQ (counted.mutexLocks, 0);

        // The counted blocks woke the message thread themselves (nothing else
        // delivers a hand-over here): the wake was counted with them.
        if (behaviour.switchId != nullptr)
        {
            EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return mic->autoRevAutoManager.getTransportPlaying() == loop.playHead.playing; }));
        }

        for (auto* instance : loop.instances)
            instance->setPlayHead (nullptr);
    }
}

/*  A host writes any parameter on its render thread, whatever the number: a
    value refused for being no number, or one snapped into the range, is
    handled there without allocating, and the parameters' own setters take no
    lock. (The framework's listener calls that follow a write lock a list of
    their own, which is not ours to count.) */
TEST_F (EngineTest, RenderThreadWritesOfAnyNumberToAnyParameterNeitherAllocateNorLock)
{
    const auto mic = makeProcessor (48000.0, 256);
    const auto output = makeProcessor (48000.0, 256);
    makeMicChannel (*mic);
    makeOutputChannel (*output);

    std::uint32_t payloadNaNBits = 0x7fc00001u;
    float payloadNaN;
    std::memcpy (&payloadNaN, &payloadNaNBits, sizeof (payloadNaN));

    const float values[] = {
        std::numeric_limits<float>::quiet_NaN(), payloadNaN,
        std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        1.0e30f, -1.0e30f, std::numeric_limits<float>::denorm_min(), 1.0e-40f,
        -0.5f, 0.0f, 0.37f, 0.5f, 1.0f, 1.5f
    };

    const auto writeEverything = [&] (bool countSetters)
    {
        for (auto* instance : { mic.get(), output.get() })
            for (auto* parameter : instance->getParameters())
                for (const auto value : values)
                {
                    AudioThreadProbe::countLocks (countSetters);
                    parameter->setValue (value);
                    AudioThreadProbe::countLocks (false);
                    parameter->sendValueChangedMessageToListeners (value);

                    // The LV2 wrapper's path: the host's value in the parameter's units.
                    const auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
                    const auto normalised = ranged->convertTo0to1 (ranged->getNormalisableRange().start + value);
                    AudioThreadProbe::countLocks (countSetters);
                    parameter->setValue (normalised);
                    AudioThreadProbe::countLocks (false);
                    parameter->sendValueChangedMessageToListeners (normalised);
                }
    };

    AudioThreadProbe::Counts counted;

    TestHelpers::runOnOtherThread ([&]
    {
        writeEverything (false);   // warm-up

        AudioThreadProbe::reset();
        AudioThreadProbe::countAllocations (true);
        writeEverything (true);
        AudioThreadProbe::countAllocations (false);
        counted = AudioThreadProbe::read();
    });

    EXPECT_EQ (counted.allocations, 0);
    EXPECT_EQ (counted.mutexLocks, 0);

    for (auto* instance : { mic.get(), output.get() })
        for (auto* parameter : instance->getParameters())
            EXPECT_TRUE (std::isfinite (parameter->getValue())) << parameter->getName (100);
}
