#include "AudioThreadProbe.h"
#include "EditorFixture.h"
#include "ParameterHostProcessor.h"
#include "engine/NumberParameters.h"
#include "engine/SwitchParameter.h"

#include <thread>

namespace
{
    void automate (juce::RangedAudioParameter& parameter, float value)
    {
        parameter.setValue (value);
        parameter.sendValueChangedMessageToListeners (value);
    }

    /** Host automation on the render thread followed by each instance's block,
        measured on that thread while the message thread keeps running. */
    struct AutomatedRender
    {
        std::vector<juce::AudioProcessor*> instances;
        std::vector<juce::RangedAudioParameter*> automated;
        juce::AudioBuffer<float> buffer { 2, 256 };
        juce::MidiBuffer midi;

        void run (int blocks)
        {
            for (int block = 0; block < blocks; ++block)
            {
                for (size_t i = 0; i < automated.size(); ++i)
                    automate (*automated[i], (float) ((block + (int) i * 7) % 20) / 19.0f);

                for (auto* instance : instances)
                {
                    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                        juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), 0.5f, buffer.getNumSamples());

                    instance->processBlock (buffer, midi);
                }
            }
        }

        /** Without the message loop running, no reaction of ours can write a
            parameter between two automated values, which would make the
            framework lock once more than for the bare copy. */
        AudioThreadProbe::Counts measure (int blocks, bool messageLoopRuns = true)
        {
            AudioThreadProbe::Counts counted;

            const auto runOnRenderThread = [messageLoopRuns] (const std::function<void()>& work)
            {
                if (messageLoopRuns)
                    TestHelpers::runOnOtherThread (work);
                else
                    std::thread (work).join();
            };

            runOnRenderThread ([&]
            {
                run (20);   // warm-up

                AudioThreadProbe::reset();
                AudioThreadProbe::countAllocations (true);
                AudioThreadProbe::countLocks (true);
                run (blocks);
                AudioThreadProbe::countLocks (false);
                AudioThreadProbe::countAllocations (false);
                counted = AudioThreadProbe::read();
            });

            return counted;
        }
    };

    /** What the framework itself locks for the same automation of parameters of
        the same kinds that nothing of ours listens to: it locks once per value,
        and once more whenever the value in the parameter's own units changes. */
    long frameworkLocks (int blocks)
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "talk", 1 }, "talk", false),
                    std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "compact", 1 }, "compact", false),
                    std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "dim1", 1 }, "dim1",
                                                                 juce::NormalisableRange<float> (-60.0f, 0.0f, 0.1f), 0.0f),
                    std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "dim2", 1 }, "dim2",
                                                                 juce::NormalisableRange<float> (-60.0f, 0.0f, 0.1f), 0.0f));
        ParameterHostProcessor bare (std::move (layout));

        AutomatedRender render;
        render.automated = { bare.apvts.getParameter ("talk"), bare.apvts.getParameter ("compact"),
                             bare.apvts.getParameter ("dim1"), bare.apvts.getParameter ("dim2") };
        return render.measure (blocks).mutexLocks;
    }
}

class EditorAudioThreadTest : public EditorTest {};

TEST_F (EditorAudioThreadTest, AutomationWithOpenEditorsNeitherLocksNorAllocatesOnTheRenderThread)
{
    auto& mic = addProcessor();
    auto& output = addProcessor();
    makeMicChannel (mic);
    makeOutputChannel (output);

    // Auto: every talk change also asks for the observers' refresh.
    setParameter (mic, "Mic Muted Toggle", 0.0f);
    setParameter (mic, "Mic Muted Auto", 1.0f);

    auto& micEditor = openEditor (mic);
    auto& outputEditor = openEditor (output);
    ASSERT_EQ (micEditor.getCurrentMode(), (int) Params::micChannel);
    ASSERT_EQ (outputEditor.getCurrentMode(), (int) Params::outputChannel);

    AutomatedRender render;
    render.instances = { &mic, &output };
    render.automated = { mic.apvts.getParameter ("Talk Section"),
                         mic.apvts.getParameter (Params::compactModeId),
                         mic.apvts.getParameter ("Dim Level"),
                         output.apvts.getParameter ("Dim Level") };

    constexpr int blocks = 200;
    const auto counted = render.measure (blocks);

    EXPECT_EQ (counted.allocations, 0);
    EXPECT_EQ (counted.mutexLocks, frameworkLocks (blocks))
        << "beyond the framework's own listener lock, something locked or posted";

    // The controls still follow the automation, from the message thread.
    auto* dim = output.apvts.getParameter ("Dim Level");
    TestHelpers::runOnOtherThread ([&] { automate (*dim, dim->convertTo0to1 (-24.0f)); });
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return std::abs (outputEditor.dimLevelKnob.getValue() + 24.0) < 0.05; }));

    auto* compact = mic.apvts.getParameter (Params::compactModeId);
    TestHelpers::runOnOtherThread ([&] { automate (*compact, 1.0f); });
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return micEditor.getCurrentMode() == (int) Params::micChannelCompact; }));
}

namespace
{
    /** A parameter of the same kind and range, which nothing of ours listens to. */
    std::unique_ptr<juce::RangedAudioParameter> plainCopyOf (const juce::RangedAudioParameter& parameter, int index)
    {
        const juce::ParameterID id { "p" + juce::String (index), 1 };

        if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
            return std::make_unique<SwitchParameter> (id, id.getParamID(), false);

        if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
            return std::make_unique<juce::AudioParameterChoice> (id, id.getParamID(), choice->choices, 0);

        // The range's float ends: getRange() converts the widest one to int
        // without a check. Ours, since the framework's own wraps the widest
        // one's top round to its bottom, and so changes at other moments.
        if (dynamic_cast<const juce::AudioParameterInt*> (&parameter) != nullptr)
            return std::make_unique<IntegerParameter> (id, id.getParamID(),
                                                       Params::toInt (parameter.getNormalisableRange().start),
                                                       Params::toInt (parameter.getNormalisableRange().end),
                                                       Params::toInt (parameter.getNormalisableRange().start));

        return std::make_unique<juce::AudioParameterFloat> (id, id.getParamID(), parameter.getNormalisableRange(),
                                                            parameter.getNormalisableRange().start);
    }

    std::vector<juce::RangedAudioParameter*> everyParameterOf (juce::AudioProcessor& processor)
    {
        std::vector<juce::RangedAudioParameter*> parameters;

        for (auto* parameter : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                parameters.push_back (ranged);

        return parameters;
    }
}

TEST_F (EditorAudioThreadTest, EveryParameterSetOnTheRenderThreadNeitherLocksNorAllocatesWithOrWithoutEditors)
{
    for (const auto withEditors : { false, true })
    {
        SCOPED_TRACE (withEditors ? "editors open" : "no editor");
        editors.clear();
        processors.clear();
        resetProcessWideState();

        auto& mic = addProcessor();
        auto& output = addProcessor();
        auto& other = addProcessor();
        makeMicChannel (mic);
        makeOutputChannel (output);

        if (withEditors)
        {
            openEditor (mic);
            openEditor (output);
            openEditor (other);
        }

        TestHelpers::pumpMessages (20);

        // Every parameter of every instance, "Plugin Function" (a second Mic
        // Channel is refused), the trigger source and both preferences among them.
        AutomatedRender render;
        render.instances = { &mic, &output, &other };

        for (auto* instance : { &mic, &output, &other })
            for (auto* parameter : everyParameterOf (*instance))
                render.automated.push_back (parameter);

        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        int index = 0;

        for (auto* parameter : render.automated)
            layout.add (plainCopyOf (*parameter, index++));

        ParameterHostProcessor bare (std::move (layout));
        AutomatedRender baseline;
        baseline.automated = everyParameterOf (bare);

        // Each copy starts where its original stands, so both see the same changes.
        for (size_t i = 0; i < baseline.automated.size(); ++i)
            baseline.automated[i]->setValueNotifyingHost (render.automated[i]->getValue());

        constexpr int blocks = 100;
        const auto counted = render.measure (blocks, false);

        EXPECT_EQ (counted.allocations, 0);
        EXPECT_EQ (counted.mutexLocks, baseline.measure (blocks, false).mutexLocks)
            << "beyond the framework's own listener lock, something locked or posted";

        // What needs the message thread still happens there.
        TestHelpers::pumpMessages (50);
        EXPECT_LE (VarnockAudioProcessor::micChannelInstanceCount.load(), 1);
        EXPECT_LE (gTalkbackManager.micProcessors.size(), 1u);
    }
}
