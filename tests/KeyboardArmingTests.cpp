/*
 * Checks when a processor arms its system-wide key capture and how an armed capture drives talk,
 * with FakeKeyboard standing in for the real capture so no display is needed. KeyboardArmingTest
 * builds processors through make and keeps them in processors, so they live until TearDown or
 * until a test clears them. It sends keys through pressAndDeliver, which pumps messages so the
 * handler's effects have landed before the next assertion. HostMicChoiceArmingTest changes "Plugin
 * Function" in each of the ways a host can, with and without an open editor. It expects the
 * capture to start once the instance becomes the Mic Channel and to stop when it stops being one.
 */
#include "EditorFixture.h"
#include "FakeKeyCapture.h"
#include "triggers/GlobalKey.h"

#include <functional>
#include <thread>
#include <utility>

// Tests read keyboard.runningCount and keyboard.stopCount to see how many captures the processors
// have started and stopped.
class KeyboardArmingTest : public EngineTest
{
protected:
    static constexpr int triggerKey = 38;

    // The processors are destroyed first and messages are pumped after, so anything their
    // destruction posts runs while the base fixture still exists.
    void TearDown() override
    {
        processors.clear();
        TestHelpers::pumpMessages (5);
        EngineTest::TearDown();
    }

    // Any function other than micChannel or outputChannel, such as Params::none, leaves the
    // processor unassigned. Every processor gets triggerKey as its key code, and make waits for
    // the tree so a key sent right after is compared with that code.
    VarnockAudioProcessor& make (int function, TriggerSource source)
    {
        processors.push_back (makeProcessor());
        auto& p = *processors.back();

        if (function == Params::micChannel)
            makeMicChannel (p);
        else if (function == Params::outputChannel)
            makeOutputChannel (p);

        // Written directly, so the next reinitializeGlobalKeyListener reads this source with no
        // listener having to run first.
        p.triggerSource = (int) source;
        setParameter (p, "Keyboard Key Code", (float) triggerKey);
        waitForTree (p);
        return p;
    }

    /** The key handler compares with the tree's copy, which follows the
        parameters on a timer. */
    static void waitForTree (VarnockAudioProcessor& p)
    {
        // The wait ends once the tree's value, as an int, equals the raw atomic value. The result
        // of pumpUntil is not checked here.
        TestHelpers::pumpUntil ([&p]
        {
            return (int) p.apvts.getParameterAsValue ("Keyboard Key Code").getValue()
                   == (int) p.apvts.getRawParameterValue ("Keyboard Key Code")->load();
        });
    }

    void pressAndDeliver (int key, bool down)
    {
        // Pumps ten rounds after each event, so the work the key handler does on the message
        // thread has run before the caller asserts.
        keyboard.send (key, down);
        TestHelpers::pumpMessages (10);
    }

    FakeKeyboard keyboard;
    std::vector<std::unique_ptr<VarnockAudioProcessor>> processors;
};

TEST_F (KeyboardArmingTest, OnlyTheMicChannelWithTheKeyboardSourceIsArmed)
{
    struct Case { const char* name; int function; TriggerSource source; bool armed; };
    const Case cases[] = {
        { "Mic, keyboard",    Params::micChannel,    TriggerSource::keyboard,       true },
        { "Mic, mouse",       Params::micChannel,    TriggerSource::mouse,          false },
        { "Mic, MIDI",        Params::micChannel,    TriggerSource::midiController, false },
        { "Output, keyboard", Params::outputChannel, TriggerSource::keyboard,       false },
        { "none, keyboard",   Params::none,          TriggerSource::keyboard,       false },
    };

    // Each case starts with no processors and fresh process-wide state, so an earlier case's
    // capture cannot count toward this one.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processors.clear();
        resetProcessWideState();

        auto& p = make (c.function, c.source);
        p.reinitializeGlobalKeyListener();
        EXPECT_EQ (p.globalKey != nullptr, c.armed);

        // Leaving the combination disarms.
        p.triggerSource = (int) TriggerSource::mouse;
        // Switching to the mouse must leave every case unarmed, including cases that never armed.
        p.reinitializeGlobalKeyListener();
        EXPECT_EQ (p.globalKey, nullptr);
    }
}

TEST_F (KeyboardArmingTest, ARefusedSecondMicNeverTakesTheKeyCapture)
{
    auto& mic = make (Params::micChannel, TriggerSource::keyboard);
    mic.reinitializeGlobalKeyListener();
    ASSERT_EQ (keyboard.runningCount(), 1);

    auto& second = make (Params::none, TriggerSource::keyboard);
    setParameter (second, "Plugin Function", 1.0f);   // shows Mic Channel, is not registered
    // A second instance that shows Mic Channel without being registered must not arm. The first
    // capture stays the only one and keeps listening.
    second.reinitializeGlobalKeyListener();

    EXPECT_EQ (second.globalKey, nullptr);
    EXPECT_EQ (keyboard.runningCount(), 1);
    ASSERT_NE (mic.globalKey, nullptr);
    EXPECT_TRUE (mic.globalKey->listening.load());
}

TEST_F (KeyboardArmingTest, TriggerKeyPressesAndReleasesTalkAndReachesTheOutputs)
{
    auto& mic = make (Params::micChannel, TriggerSource::keyboard);
    auto& output = make (Params::outputChannel, TriggerSource::mouse);
    mic.reinitializeGlobalKeyListener();

    // Counts value writes and gesture starts. The three presses of a held key must give one write
    // and one gesture, because repeats write nothing.
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++writes; }
        void parameterGestureChanged (int, bool starting) override { if (starting) ++gestures; }
        int writes = 0, gestures = 0;
    } counter;
    mic.talkSectionParameter->addListener (&counter);

    pressAndDeliver (triggerKey, true);
    pressAndDeliver (triggerKey, true);    // auto-repeat
    pressAndDeliver (triggerKey, true);
    EXPECT_TRUE (mic.talkSectionParameter->get());
    EXPECT_TRUE (output.talkActive.load());
    EXPECT_EQ (counter.writes, 1);
    EXPECT_EQ (counter.gestures, 1);

    // This is the release of triggerKey + 1, a different key, so talk must stay on.
    pressAndDeliver (triggerKey + 1, false);   // another key
    EXPECT_TRUE (mic.talkSectionParameter->get());

    // The matching release makes the second write, bringing writes to 2.
    pressAndDeliver (triggerKey, false);
    EXPECT_FALSE (mic.talkSectionParameter->get());
    EXPECT_FALSE (output.talkActive.load());
    EXPECT_EQ (counter.writes, 2);

    mic.talkSectionParameter->removeListener (&counter);
}

TEST_F (KeyboardArmingTest, LatchFollowsTalkWhicheverTriggerChangedIt)
{
    auto& mic = make (Params::micChannel, TriggerSource::keyboard);
    // Turns Toggle off and Latch on, so Latch is the behaviour being tested.
    setParameter (mic, "Mic Muted Toggle", 0.0f);
    setParameter (mic, "Mic Muted Latch", 1.0f);
    mic.reinitializeGlobalKeyListener();

    // Under Latch a full press and release engage talk and leave it on.
    pressAndDeliver (triggerKey, true);
    pressAndDeliver (triggerKey, false);
    EXPECT_TRUE (mic.talkSectionParameter->get());

    // Talk ends by another path (the host): the next key press engages again.
    setTalk (mic, false);
    // Because talk was cleared from outside, this press engages talk again rather than ending a
    // latch. The third press and release after it end the latch.
    pressAndDeliver (triggerKey, true);
    pressAndDeliver (triggerKey, false);
    EXPECT_TRUE (mic.talkSectionParameter->get());

    pressAndDeliver (triggerKey, true);
    pressAndDeliver (triggerKey, false);
    EXPECT_FALSE (mic.talkSectionParameter->get());
}

TEST_F (KeyboardArmingTest, RearmingForgetsAKeyLeftDown)
{
    auto& mic = make (Params::micChannel, TriggerSource::keyboard);
    mic.reinitializeGlobalKeyListener();

    // The capture sees this press, but its release is never sent before re-arming.
    pressAndDeliver (triggerKey, true);
    ASSERT_TRUE (mic.talkSectionParameter->get());
    setTalk (mic, false);

    // The key-up was lost with the old capture; after re-arming the next
    // press must engage instead of being taken for a repeat.
    mic.reinitializeGlobalKeyListener();
    pressAndDeliver (triggerKey, true);
    EXPECT_TRUE (mic.talkSectionParameter->get());
}

TEST_F (KeyboardArmingTest, CleanupWithoutAGlobalKeyReturnsAtOnceAndDestructionStopsTheCapture)
{
    auto& mic = make (Params::micChannel, TriggerSource::keyboard);
    // Cleanup before any arming has nothing to stop, so the stop count stays 0.
    mic.cleanupGlobalKeyListener();
    EXPECT_EQ (keyboard.stopCount(), 0);

    mic.reinitializeGlobalKeyListener();
    ASSERT_EQ (keyboard.runningCount(), 1);

    // Destroying the processor must by itself stop its running capture.
    processors.clear();
    EXPECT_EQ (keyboard.runningCount(), 0);
}

TEST_F (KeyboardArmingTest, PreparationOnAHostThreadArmsOnTheMessageThread)
{
    auto& mic = make (Params::micChannel, TriggerSource::keyboard);

    // prepareToPlay runs and returns on another thread. The capture appears only once the message
    // loop is pumped.
    TestHelpers::runOnOtherThread ([&] { mic.prepareToPlay (44100.0, 128); });
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return mic.globalKey != nullptr; }));
    EXPECT_EQ (keyboard.runningCount(), 1);
}

TEST_F (KeyboardArmingTest, AReleaseWhosePressWasNotSeenLeavesTalkAlone)
{
    auto& mic = make (Params::micChannel, TriggerSource::keyboard);
    auto& output = make (Params::outputChannel, TriggerSource::mouse);
    mic.reinitializeGlobalKeyListener();

    // Talk engaged another way while the trigger key was already held down
    // before the capture started: its release arrives alone.
    setTalk (mic, true);
    // A release with no seen press is ignored, so the talk set by setTalk stays on and the
    // output's talkActive stays set.
    pressAndDeliver (triggerKey, false);
    EXPECT_TRUE (mic.talkSectionParameter->get());
    EXPECT_TRUE (output.talkActive.load());

    // A press and release the capture saw do act.
    pressAndDeliver (triggerKey, true);
    pressAndDeliver (triggerKey, false);
    EXPECT_FALSE (mic.talkSectionParameter->get());
    EXPECT_FALSE (output.talkActive.load());
}

//==============================================================================
/** A host makes an instance the Mic Channel by writing "Plugin Function", with
    the window open or not, on the message thread or on its render thread (as
    the VST3 and LV2 wrappers apply a host's change: the value, then the
    listeners). From the render thread the change reaches the processor by a
    hand-over and the window by its poll, in either order. */
class HostMicChoiceArmingTest : public EditorTest
{
protected:
    static constexpr int triggerKey = 38;

    // The three render-thread ways differ only in when the listener call comes relative to
    // deliverHandoffs: with the value on the same thread, after the hand-over, or on the message
    // thread before any hand-over.
    enum class Way { messageThread, renderThread, renderThreadHandOverFirst, renderThreadWindowFirst };

    // Converts the function into the parameter's 0-to-1 value. Each render-thread step runs on a
    // fresh thread that is joined at once, so nothing it posts is delivered until the test pumps.
    static void hostSetsFunction (VarnockAudioProcessor& processor, int function, Way way)
    {
        auto* parameter = processor.apvts.getParameter ("Plugin Function");
        const auto value = parameter->convertTo0to1 ((float) function);

        // Joined without pumping: the message thread learns of it afterwards.
        const auto onRenderThread = [] (const std::function<void()>& work) { std::thread (work).join(); };

        switch (way)
        {
            case Way::messageThread:
                parameter->setValueNotifyingHost (value);
                break;

            case Way::renderThread:
                // The value and then the listeners, both on the same thread.
                onRenderThread ([=] { parameter->setValue (value); parameter->sendValueChangedMessageToListeners (value); });
                break;

            case Way::renderThreadHandOverFirst:
                onRenderThread ([=] { parameter->setValue (value); });
                // The hand-over is delivered before the listeners hear of the value.
                processor.deliverHandoffs();
                onRenderThread ([=] { parameter->sendValueChangedMessageToListeners (value); });
                break;

            case Way::renderThreadWindowFirst:
                // The window's poll comes before the hand-over: it hears of the
                // change at once, as from the message thread.
                onRenderThread ([=] { parameter->setValue (value); });
                // Unlike the other render-thread ways, this listener call runs on the message
                // thread itself.
                parameter->sendValueChangedMessageToListeners (value);
                break;
        }
    }

    FakeKeyboard keyboard;
};

TEST_F (HostMicChoiceArmingTest, TheTriggerKeyIsArmedOnceTheChangeHasTakenEffect)
{
    const std::pair<Way, const char*> ways[] = {
        { Way::messageThread,             "message thread" },
        { Way::renderThread,              "render thread" },
        { Way::renderThreadHandOverFirst, "render thread, the hand-over first" },
        { Way::renderThreadWindowFirst,   "render thread, the window first" },
    };

    // Eight runs: the four ways, each without and with an open editor. Each run starts with no
    // editors, no processors and fresh process-wide state.
    for (const auto withWindow : { false, true })
        for (const auto& [way, wayName] : ways)
        {
            SCOPED_TRACE (juce::String (withWindow ? "window open, " : "no window, ") + wayName);
            editors.clear();
            processors.clear();
            resetProcessWideState();

            // No function yet, the keyboard chosen as the trigger.
            auto& processor = addProcessorShowing (Params::none);
            setParameter (processor, "Push To Talk Sources", (float) TriggerSource::keyboard);
            setParameter (processor, "Keyboard Key Code", (float) triggerKey);
            // Null when no window is open. The checks below then skip the window's mode.
            VarnockProcessorEditor* editor = withWindow ? &openEditor (processor) : nullptr;
            ASSERT_TRUE (TestHelpers::pumpUntil ([&]
            {
                return (int) processor.apvts.getParameterAsValue ("Keyboard Key Code").getValue() == triggerKey;
            }));
            // With no function, choosing the keyboard as the source must not arm anything.
            ASSERT_EQ (keyboard.runningCount(), 0);

            hostSetsFunction (processor, Params::micChannel, way);

            // What a user sees: the instance is the Mic Channel, its window on the Mic view.
            EXPECT_TRUE (TestHelpers::pumpUntil ([&]
            {
                return processor.registeredFunction.load() == (int) Params::micChannel
                    && (editor == nullptr || editor->getCurrentMode() == (int) Params::micChannel);
            })) << "registered as " << processor.registeredFunction.load()
                << ", the window on screen " << (editor != nullptr ? editor->getCurrentMode() : -1);

            // After registration exactly one capture must be running.
            EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return keyboard.runningCount() == 1; }))
                << "the Mic Channel's trigger key is not armed";

            // Pressing and releasing on the fake must set and then clear Talk Section.
            keyboard.press (triggerKey);
            EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return processor.talkSectionParameter->get(); }));
            keyboard.release (triggerKey);
            EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return ! processor.talkSectionParameter->get(); }));

            // And the host taking the function away disarms it.
            hostSetsFunction (processor, Params::outputChannel, way);
            // A single wait covers the disarming, the registration moving to Output and the window
            // following it.
            EXPECT_TRUE (TestHelpers::pumpUntil ([&]
            {
                return keyboard.runningCount() == 0 && processor.registeredFunction.load() == (int) Params::outputChannel
                    && (editor == nullptr || editor->getCurrentMode() == (int) Params::outputChannel);
            }));
        }
}
