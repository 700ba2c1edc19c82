#include "EditorFixture.h"

#include "engine/PresetNameValueSource.h"

#include <functional>
#include <thread>

/** What hosts do from their own threads: parameter changes (any parameter, on
    the render thread in the VST3 and LV2 wrappers) and state restores. */
class HostThreadTest : public EditorTest
{
protected:
    /** A parameter change as the plug-in wrappers apply it on the audio thread. */
    static void hostSets (juce::RangedAudioParameter& parameter, float normalisedValue)
    {
        parameter.setValue (normalisedValue);
        parameter.sendValueChangedMessageToListeners (normalisedValue);
    }

    static juce::MemoryBlock micState()
    {
        const auto source = std::make_unique<VarnockAudioProcessor>();
        setParameter (*source, "Plugin Function", 1.0f);

        juce::MemoryBlock block;
        source->getStateInformation (block);
        return block;
    }

    /** A Mic Channel state with a preset name, and a parameter of its own so
        that each restore also changes what the framework copies into the tree. */
    static juce::MemoryBlock stateNamed (const juce::String& name, float dimLevel)
    {
        const auto source = std::make_unique<VarnockAudioProcessor>();
        setParameter (*source, "Plugin Function", 1.0f);
        setParameter (*source, "Dim Level", dimLevel);
        source->setCurrentPresetName (name);

        juce::MemoryBlock block;
        source->getStateInformation (block);
        return block;
    }

    /** Opens and closes the window a few hundred times, loading a preset name
        into the instance each time, while a host thread repeats its call. The
        message thread does not pump meanwhile: each pass through the message
        queue would order the two threads and hide a race from the checker. */
    void openAndCloseTheWindowWhileTheHost (VarnockAudioProcessor& processor,
                                            const std::function<void (int call)>& hostCall)
    {
        std::atomic<bool> done { false };
        std::atomic<int> calls { 0 };

        std::thread host ([&]
        {
            for (int i = 0; ! done; ++i)
            {
                hostCall (i);
                ++calls;
            }
        });

        // Both threads are at work before the first window opens.
        while (calls.load() == 0) {}

        for (int round = 0; round < windowRounds; ++round)
        {
            auto& editor = openEditor (processor);
            processor.setCurrentPresetName ("Show " + juce::String (round));
            closeEditor (editor);
        }

        done = true;
        host.join();

        // What the window shows afterwards is the instance's name.
        auto& editor = openEditor (processor);
        const auto expected = PresetNameValueSource::getDisplayText (processor.getCurrentPresetName());
        EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return editor.micPresetMenu->getButtonText() == expected; }));
    }

    static constexpr int windowRounds = 200;
};

TEST_F (HostThreadTest, AHostChangeOfTheFunctionRegistersItWithoutAnEditor)
{
    auto& mic = addProcessor();
    auto& second = addProcessor();
    auto& output = addProcessor();

    auto* micFunction = mic.apvts.getParameter ("Plugin Function");
    auto* secondFunction = second.apvts.getParameter ("Plugin Function");
    auto* outputFunction = output.apvts.getParameter ("Plugin Function");

    TestHelpers::runOnOtherThread ([&]
    {
        hostSets (*micFunction, micFunction->convertTo0to1 (1.0f));
        hostSets (*outputFunction, outputFunction->convertTo0to1 (2.0f));
    });

    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return gTalkbackManager.isInMicList (&mic); }));
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return gTalkbackManager.isInOutputList (&output); }));
    EXPECT_EQ (mic.registeredFunction.load(), (int) Params::micChannel);
    EXPECT_EQ (VarnockAudioProcessor::micChannelInstanceCount.load(), 1);

    // The Mic talks: the Output the host made follows.
    setTalk (mic, true);
    EXPECT_TRUE (output.talkActive.load());

    // A second Mic Channel is refused: its function returns to none.
    TestHelpers::runOnOtherThread ([&] { hostSets (*secondFunction, secondFunction->convertTo0to1 (1.0f)); });
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return functionParameter (second) == 0; }));
    EXPECT_FALSE (gTalkbackManager.isInMicList (&second));
    EXPECT_EQ (second.registeredFunction.load(), (int) Params::none);
    EXPECT_EQ (VarnockAudioProcessor::micChannelInstanceCount.load(), 1);

    // And the Mic Channel that leaves through the host frees the function.
    TestHelpers::runOnOtherThread ([&] { hostSets (*micFunction, 0.0f); });
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return VarnockAudioProcessor::micChannelInstanceCount.load() == 0; }));
    EXPECT_FALSE (gTalkbackManager.isInMicList (&mic));
}

TEST_F (HostThreadTest, AChoiceIsTakenWhenItsHandOverRunsBeforeTheHostHasToldTheListeners)
{
    // The wrappers set a value, then tell its listeners; the hand-over the
    // value requested may run on the message thread in between.
    auto& processor = addProcessor();

    const auto hostSetsValueOnly = [] (juce::RangedAudioParameter& parameter, float plainValue)
    {
        TestHelpers::runOnOtherThread ([&] { parameter.setValue (parameter.convertTo0to1 (plainValue)); });
    };

    const auto hostTellsListeners = [] (juce::RangedAudioParameter& parameter)
    {
        TestHelpers::runOnOtherThread ([&] { parameter.sendValueChangedMessageToListeners (parameter.getValue()); });
    };

    auto* function = processor.apvts.getParameter ("Plugin Function");
    hostSetsValueOnly (*function, 1.0f);
    processor.deliverHandoffs();
    EXPECT_EQ (processor.registeredFunction.load(), (int) Params::micChannel);
    EXPECT_TRUE (gTalkbackManager.isInMicList (&processor));
    hostTellsListeners (*function);

    auto* source = processor.apvts.getParameter ("Push To Talk Sources");
    hostSetsValueOnly (*source, (float) TriggerSource::keyboard);
    processor.deliverHandoffs();
    EXPECT_NE (processor.globalKey, nullptr) << "the keyboard chosen by the host was not armed";
    hostTellsListeners (*source);

    processor.deliverHandoffs();
    EXPECT_EQ (processor.registeredFunction.load(), (int) Params::micChannel);
    EXPECT_NE (processor.globalKey, nullptr);
}

TEST_F (HostThreadTest, ARestoreRegistersItsFunctionOnceWithOrWithoutAnEditor)
{
    const auto block = micState();

    for (const auto withEditor : { false, true })
    {
        SCOPED_TRACE (withEditor ? "editor open" : "no editor");
        editors.clear();
        processors.clear();
        resetProcessWideState();
        statusItems = RecordingStatusItem::install();

        auto& processor = addProcessor();
        auto* editor = withEditor ? &openEditor (processor) : nullptr;

        // No pumping here: what the new instance asked of the message thread
        // is still waiting when the restore comes, as in a host that restores
        // right after creating.
        const auto showsBefore = statusItems->showCalls;

        processor.setStateInformation (block.getData(), (int) block.getSize());
        TestHelpers::pumpMessages (30);

        // The window follows to the Mic view, which shows the icon as well.
        const auto windowShows = editor != nullptr ? 1 : 0;
        EXPECT_EQ (statusItems->showCalls - showsBefore, 1 + windowShows) << "every registration as Mic Channel shows the icon again";
        EXPECT_TRUE (editor == nullptr || editor->getCurrentMode() == (int) Params::micChannel);
        EXPECT_EQ (VarnockAudioProcessor::micChannelInstanceCount.load(), 1);
        EXPECT_TRUE (gTalkbackManager.isInMicList (&processor));
    }
}

TEST_F (HostThreadTest, TwoMicStatesRestoredAtOnceMakeExactlyOneMicChannel)
{
    const auto block = micState();

    for (int round = 0; round < 300; ++round)
    {
        SCOPED_TRACE (round);
        resetProcessWideState();

        auto a = std::make_unique<VarnockAudioProcessor>();
        auto b = std::make_unique<VarnockAudioProcessor>();

        std::atomic<int> ready { 0 };
        const auto restoreOn = [&] (VarnockAudioProcessor& p)
        {
            return std::thread ([&ready, &block, target = &p]
            {
                ++ready;
                while (ready.load() < 2) {}
                target->setStateInformation (block.getData(), (int) block.getSize());
            });
        };

        auto first = restoreOn (*a);
        auto second = restoreOn (*b);
        first.join();
        second.join();

        ASSERT_EQ (VarnockAudioProcessor::micChannelInstanceCount.load(), 1);
        ASSERT_EQ (gTalkbackManager.micProcessors.size(), 1u);

        auto* refused = gTalkbackManager.micProcessors.front() == a.get() ? b.get() : a.get();
        ASSERT_EQ (refused->registeredFunction.load(), (int) Params::none);
        ASSERT_EQ (getParameter (*refused, "Plugin Function"), 0.0f);

        a.reset();
        b.reset();
        TestHelpers::pumpMessages (1);
    }
}

TEST_F (HostThreadTest, OpeningTheEditorWhileAHostThreadSetsThePreferenceParametersNeverDeadlocks)
{
    auto& processor = addProcessor();
    makeMicChannel (processor);

    auto* toolTips = processor.apvts.getParameter ("Tool Tips Enabled");
    auto* menuBar = processor.apvts.getParameter ("Menu Bar Icon Visible");

    std::atomic<bool> stop { false };
    std::atomic<int> changes { 0 };

    std::thread host ([&]
    {
        for (int i = 0; ! stop; ++i)
        {
            hostSets (*toolTips, (float) (i % 2));
            hostSets (*menuBar, (float) ((i / 2) % 2));
            ++changes;
        }
    });

    // A deadlock hangs here (and the test runner's time limit reports it).
    // Only a window that opened and closed while the host wrote shows
    // anything: a busy machine may leave the host's thread waiting for a core,
    // so the rounds go on until enough of them had the host writing. The count
    // is read relaxed, so that it orders nothing for the race checker.
    constexpr int roundsWanted = 60, mostRounds = 3000;
    int round = 0, roundsWithTheHostWriting = 0;

    for (; round < mostRounds && roundsWithTheHostWriting < roundsWanted; ++round)
    {
        const auto changesBefore = changes.load (std::memory_order_relaxed);
        auto& editor = openEditor (processor);
        TestHelpers::pumpMessages (1);
        closeEditor (editor);

        if (changes.load (std::memory_order_relaxed) != changesBefore)
            ++roundsWithTheHostWriting;
    }

    stop = true;
    host.join();
    EXPECT_EQ (roundsWithTheHostWriting, roundsWanted) << "of " << round << " rounds: too few met the host's writes";
}

TEST_F (HostThreadTest, AHostThreadRestoringWhileTheWindowShowsThePresetNameNeverRaces)
{
    const juce::MemoryBlock blocks[] = { stateNamed ("Morning Show", -10.0f), stateNamed ("Evening Show", -20.0f) };
    const auto last = stateNamed ("Late Show", -30.0f);

    auto& processor = addProcessor();
    processor.setStateInformation (blocks[0].getData(), (int) blocks[0].getSize());

    auto& editor = openEditor (processor);
    putOnDesktop (editor);
    auto& button = *editor.micPresetMenu;
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return button.getButtonText() == "Morning Show"; }));

    // A second reader of the name, as the window's other preset button.
    const juce::Value shown (new PresetNameValueSource (processor.currentPresetName));

    // LV2 hosts restore on a thread of their own while the window stays open.
    // Only reads made among the restores show anything, and a busy machine may
    // leave either thread waiting for a core: the host goes on until enough
    // reads have met its restores. The counts are relaxed, so that they order
    // nothing for the race checker.
    constexpr int restoresWanted = 300, readsWanted = 300, mostRestores = 100000;
    std::atomic<bool> done { false };
    std::atomic<int> restores { 0 }, readsAmongRestores { 0 };

    std::thread host ([&]
    {
        for (int i = 0; i < mostRestores && (i < restoresWanted || readsAmongRestores.load (std::memory_order_relaxed) < readsWanted); ++i)
        {
            const auto& block = blocks[(i + 1) % 2];
            processor.setStateInformation (block.getData(), (int) block.getSize());
            restores.store (i + 1, std::memory_order_relaxed);
        }

        processor.setStateInformation (last.getData(), (int) last.getSize());
        done = true;
    });

    // The message thread reads the name as the preset buttons do, and repaints.
    // It does not pump meanwhile: each pass through the message queue would
    // order the two threads and hide an unguarded read from the race checker.
    while (! done)
    {
        const auto restoresBefore = restores.load (std::memory_order_relaxed);
        const auto read = shown.toString().isNotEmpty();
        button.repaint();

        if (read && restoresBefore > 0 && ! done)
            readsAmongRestores.fetch_add (1, std::memory_order_relaxed);
    }

    host.join();
    EXPECT_GE (readsAmongRestores.load(), readsWanted) << "of " << restores.load() << " restores: too few reads met them";

    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return button.getButtonText() == "Late Show"; }));
    EXPECT_EQ (processor.getCurrentPresetName(), juce::String ("Late Show"));
}

TEST_F (HostThreadTest, AHostThreadSavingWhileTheWindowOpensAndClosesNeverRaces)
{
    auto& processor = addProcessor();
    makeMicChannel (processor);
    auto* dimLevel = processor.apvts.getParameter ("Dim Level");

    openAndCloseTheWindowWhileTheHost (processor, [&] (int call)
    {
        // A parameter moved since the last save: the save writes it into the tree.
        hostSets (*dimLevel, (float) (call % 2) * 0.5f);
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
    });

    // The save after the last load carries its name, in the block's usual form.
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    auto& restored = addProcessor();
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (restored.getCurrentPresetName(), "Show " + juce::String (windowRounds - 1));
}

TEST_F (HostThreadTest, AHostThreadRestoringWhileTheWindowOpensAndClosesNeverRaces)
{
    const juce::MemoryBlock blocks[] = { stateNamed ("Morning Show", -10.0f), stateNamed ("Evening Show", -20.0f) };

    auto& processor = addProcessor();
    processor.setStateInformation (blocks[0].getData(), (int) blocks[0].getSize());

    openAndCloseTheWindowWhileTheHost (processor, [&] (int call)
    {
        const auto& block = blocks[call % 2];
        processor.setStateInformation (block.getData(), (int) block.getSize());
    });
}

TEST_F (HostThreadTest, TriggerKeysHandledWhileAHostThreadRestoresOrSavesNeverRace)
{
    // Keyboard trigger, Toggle; the host restores and saves (automating the
    // key code meanwhile) while the message thread handles the trigger key.
    auto& mic = addProcessor();
    makeMicChannel (mic);
    setParameter (mic, "Push To Talk Sources", (float) TriggerSource::keyboard);
    setParameter (mic, "Keyboard Key Code", 38.0f);
    mic.triggerSource = (int) TriggerSource::keyboard;

    juce::MemoryBlock block;
    mic.getStateInformation (block);

    auto* keyCode = mic.apvts.getParameter ("Keyboard Key Code");
    std::atomic<bool> done { false };

    std::thread host ([&]
    {
        for (int call = 0; call < 200; ++call)
        {
            if (call % 2 == 0)
            {
                mic.setStateInformation (block.getData(), (int) block.getSize());
            }
            else
            {
                hostSets (*keyCode, keyCode->convertTo0to1 (38.0f));
                juce::MemoryBlock saved;
                mic.getStateInformation (saved);
            }
        }

        done = true;
    });

    while (! done)
    {
        mic.handleTriggerKey (38, true);
        mic.handleTriggerKey (38, false);
    }

    host.join();
    TestHelpers::pumpMessages (20);

    mic.handleTriggerKey (38, true);
    EXPECT_TRUE (mic.talkSectionParameter->get());
    mic.handleTriggerKey (38, false);
    EXPECT_FALSE (mic.talkSectionParameter->get());
}
