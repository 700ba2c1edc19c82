/*
 * Tests the keyboard trigger, GlobalKey: learning a key code, turning raw key-downs and key-ups
 * into handler calls by toggle or latch behaviour, and keeping its shared state across starts,
 * stops and deletion. KeyParameterHost supplies the parameters GlobalKey reads and writes. The
 * GlobalKeyTest fixture feeds keys through a FakeKeyboard, which also reports how many captures
 * run and were stopped, and records each handler call. Keys arrive as posted messages, so each
 * check first drains the message queue with flushMessages. On Linux and BSD with an X display,
 * further tests drive X11KeyCapture and GlobalKey with real XTest key events and measure latency.
 */
#include "ParameterHostProcessor.h"
#include "FakeKeyCapture.h"
#include "TestHelpers.h"
#include "engine/Params.h"
#include "triggers/GlobalKey.h"
#include "triggers/GlobalKeyVST3Helper.h"
#include "triggers/X11KeyCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

namespace
{
    /** The parameters the keyboard trigger reads and writes, with the
        plug-in's own ranges, in a processor of their own. */
    class KeyParameterHost final : public ParameterHostProcessor
    {
    public:
        // Passing false leaves out the "Keyboard Key Code" parameter, which one test needs in
        // order to check that nothing is learned or triggered without it.
        explicit KeyParameterHost (bool withKeyCode = true)
            : ParameterHostProcessor (makeLayout (withKeyCode))
        {
        }

        // Takes a plain value and normalises it with the parameter's own range, so
        // setValueNotifyingHost reaches listeners such as GlobalKey as a real change. For the key
        // code (0 to 2147483647), 38 becomes 38 / 2147483647. A failed ASSERT_NE only returns from
        // this method, not from the calling test.
        void set (Params::Names key, float value)
        {
            auto* parameter = apvts.getParameter (Params::id (key));
            ASSERT_NE (parameter, nullptr);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        // Reads the raw, denormalised value as a float, so tests compare it against (float)
        // keyCode rather than the int.
        float get (Params::Names key) const
        {
            return apvts.getRawParameterValue (Params::id (key))->load();
        }

    private:
        static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout (bool withKeyCode)
        {
            juce::AudioProcessorValueTreeState::ParameterLayout layout;

            // The two bool parameters use their ID as their name as well, with version hint 1 and
            // default off.
            for (const auto key : { Params::Names::talkSection, Params::Names::micMutedLatch })
                layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { Params::id (key), 1 },
                                                                        Params::id (key), false));

            if (withKeyCode)
            {
                const auto& id = Params::id (Params::Names::keyboardKeyCode);
                // The full non-negative int range with default 0; the stored raw value is a float,
                // so large codes cannot all be held exactly.
                layout.add (std::make_unique<juce::AudioParameterInt> (juce::ParameterID { id, 1 }, id, 0, 2147483647, 0));
            }

            return layout;
        }
    };

    // One handler call; equality and the stream operator below let gtest compare whole vectors of
    // calls and print them on failure.
    struct HandledKey
    {
        int keyCode;
        bool isDown;

        bool operator== (const HandledKey& other) const { return keyCode == other.keyCode && isDown == other.isDown; }
    };

    std::ostream& operator<< (std::ostream& stream, const HandledKey& key)
    {
        // Prints, for example, "(38, down)".
        return stream << "(" << key.keyCode << (key.isDown ? ", down)" : ", up)");
    }

    using Keys = std::vector<HandledKey>;

    /** Runs every task posted so far: the queue is first in, first out. */
    void flushMessages()
    {
        // Posts a marker and pumps until it has run; since the queue is first in, first out, every
        // key posted earlier has been handled by then. The flag is shared so it stays alive if the
        // wait gives up before the marker runs.
        const auto done = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        ASSERT_TRUE (TestHelpers::pumpUntil ([done] { return done->load(); }, 10000));
    }

    // These helper values are static and outlive a GlobalKey, so they would leak from one test
    // into the next without this reset.
    void resetHelperValues()
    {
        GlobalKeyVST3Helper::originalKeyCode = 0;
        GlobalKeyVST3Helper::translatedKeyCode = 0;
        GlobalKeyVST3Helper::hasTranslation = false;
    }

    // Two distinct codes: the one the trigger is armed with and one that must never trigger it.
    constexpr int triggerKey = 38;
    constexpr int otherKey = 40;
}

//==============================================================================
class GlobalKeyTest : public ::testing::Test
{
protected:
    // Reset on both sides so a failing test cannot leave values behind for the next one.
    void SetUp() override    { resetHelperValues(); }
    void TearDown() override { resetHelperValues(); }

    /** Records every key its handler gets; as the processor does, the handler
        turns the key into "Talk Section". */
    std::unique_ptr<GlobalKey> makeGlobalKey (Keys& record, KeyParameterHost& parameters)
    {
        // Every call checks its thread; the tests expect handledOffMessageThread to stay 0, so
        // keys must reach the handler on the message thread. Writing "Talk Section" lets the latch
        // tests read back the talk state the key produced.
        return std::make_unique<GlobalKey> (parameters.apvts, [this, &record, &parameters] (int keyCode, bool isDown)
        {
            if (! juce::MessageManager::existsAndIsCurrentThread())
                ++handledOffMessageThread;

            record.push_back ({ keyCode, isDown });
            parameters.set (Params::Names::talkSection, isDown ? 1.0f : 0.0f);
        });
    }

    // Uses the fixture's own record and parameter host.
    std::unique_ptr<GlobalKey> makeGlobalKey()   { return makeGlobalKey (handled, host); }

    /** A GlobalKey listening for the trigger key, as the processor arms it. */
    std::unique_ptr<GlobalKey> makeArmedGlobalKey()
    {
        // The key code must be set before listening begins so the first press already triggers.
        // EXPECT_TRUE instead of ASSERT_TRUE still returns the key if starting fails.
        host.set (Params::Names::keyboardKeyCode, (float) triggerKey);
        auto globalKey = makeGlobalKey();
        EXPECT_TRUE (globalKey->startListening());
        return globalKey;
    }

    // The flush makes sure the handler has run before the caller checks anything.
    void pressAndHandle (int keyCode)   { keyboard.press (keyCode); flushMessages(); }
    void releaseAndHandle (int keyCode) { keyboard.release (keyCode); flushMessages(); }

    FakeKeyboard keyboard;
    KeyParameterHost host;
    Keys handled;
    // Counts handler calls made off the message thread; every test that checks it expects 0.
    int handledOffMessageThread = 0;
};

TEST_F (GlobalKeyTest, LearningStoresTheNextKeyDownWithoutTriggeringAndEndsLearning)
{
    const auto globalKey = makeGlobalKey();
    ASSERT_TRUE (globalKey->startListening());
    globalKey->learning = true;

    // A learned key-down is stored as the key code and is not passed to the handler.
    pressAndHandle (triggerKey);

    EXPECT_EQ (host.get (Params::Names::keyboardKeyCode), (float) triggerKey);
    EXPECT_FALSE (globalKey->learning);
    EXPECT_TRUE (handled.empty());

    // The learned key's own key-up is the trigger key's key-up.
    releaseAndHandle (triggerKey);
    // After learning, the trigger key works normally, so this press reaches the handler as a
    // key-down.
    pressAndHandle (triggerKey);

    EXPECT_EQ (handled, (Keys { { triggerKey, false }, { triggerKey, true } }));
    EXPECT_EQ (handledOffMessageThread, 0);
}

TEST_F (GlobalKeyTest, EveryHardwareKeyCodeIsStoredExactlyAndCodesBeyondTheFloatsExactRangeAreNotLearned)
{
    const auto globalKey = makeGlobalKey();
    ASSERT_TRUE (globalKey->startListening());

    // Covers 8 to 255, the range of X key codes. Each code must come back exactly from the float
    // parameter and end learning.
    for (int keyCode = 8; keyCode <= 255; ++keyCode)
    {
        globalKey->learning = true;
        pressAndHandle (keyCode);
        releaseAndHandle (keyCode);

        ASSERT_EQ (host.get (Params::Names::keyboardKeyCode), (float) keyCode);
        ASSERT_FALSE (globalKey->learning) << keyCode;
    }

    globalKey->learning = true;
    // A code past the storable limit is refused: the key code keeps 255 from the last loop round
    // and learning stays on.
    pressAndHandle (GlobalKey::maxStorableKeyCode + 1);

    EXPECT_EQ (host.get (Params::Names::keyboardKeyCode), 255.0f);
    EXPECT_TRUE (globalKey->learning);
}

TEST_F (GlobalKeyTest, KeySequencesReachTheHandlerAsTheBehaviourSays)
{
    // sent is the raw sequence from the keyboard; expected is what the handler must get after
    // filtering.
    struct Case
    {
        const char* name;
        bool latch;
        std::vector<HandledKey> sent;
        Keys expected;
    };

    // In latch mode a key-down flips the state, so down, up, down, up yields a handler down, then
    // a handler up on the second press.
    const Case cases[] = {
        { "toggle: the trigger key goes through down and up",
          false, { { triggerKey, true }, { triggerKey, false } },
          { { triggerKey, true }, { triggerKey, false } } },
        { "toggle: other keys are ignored, also while the trigger key is held",
          false, { { otherKey, true }, { triggerKey, true }, { otherKey, false }, { otherKey, true }, { triggerKey, false }, { otherKey, false } },
          { { triggerKey, true }, { triggerKey, false } } },
        { "toggle: auto-repeated key-downs are dropped",
          false, { { triggerKey, true }, { triggerKey, true }, { triggerKey, true }, { triggerKey, false } },
          { { triggerKey, true }, { triggerKey, false } } },
        { "latch: each key-down flips, key-ups do nothing",
          true, { { triggerKey, true }, { triggerKey, false }, { triggerKey, true }, { triggerKey, false } },
          { { triggerKey, true }, { triggerKey, false } } },
        { "latch: a held key does not flip at the repeat rate",
          true, { { triggerKey, true }, { triggerKey, true }, { triggerKey, true }, { triggerKey, true }, { triggerKey, false } },
          { { triggerKey, true } } },
        { "latch: other keys neither flip nor release",
          true, { { triggerKey, true }, { triggerKey, false }, { otherKey, true }, { otherKey, false } },
          { { triggerKey, true } } },
    };

    // Each case gets its own host and record, so the latch and key state of one case cannot affect
    // the next; only the fake keyboard is shared.
    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);

        KeyParameterHost caseHost;
        Keys caseHandled;
        caseHost.set (Params::Names::keyboardKeyCode, (float) triggerKey);
        caseHost.set (Params::Names::micMutedLatch, testCase.latch ? 1.0f : 0.0f);

        const auto globalKey = makeGlobalKey (caseHandled, caseHost);
        ASSERT_TRUE (globalKey->startListening());

        // Every key is sent before the single flush, so they all sit in the queue together and
        // must be filtered in order.
        for (const auto& key : testCase.sent)
            keyboard.send (key.keyCode, key.isDown);

        flushMessages();

        EXPECT_EQ (caseHandled, testCase.expected);
        EXPECT_EQ (handledOffMessageThread, 0);
    }
}

TEST_F (GlobalKeyTest, LatchFlipsFromTheCurrentTalkStateHoweverItWasSet)
{
    // Latch is on for every step, so each press flips and each release is ignored.
    const auto globalKey = makeArmedGlobalKey();
    host.set (Params::Names::micMutedLatch, 1.0f);

    struct Step
    {
        const char* name;
        // 0 or 1 is written to "Talk Section" before the press, as another control would.
        int talkSetElsewhere;   // -1: leave "Talk Section" alone
        Keys expected;          // for one press and release of the trigger key
        float talkAfter;
    };

    // Trace: step one starts at 0, so the press sends down and the handler sets 1; step two sees 1
    // and sends up; step three forces 1 first, so up is sent even though the key did not engage
    // it.
    const Step steps[] = {
        { "engages from off",                      -1, { { triggerKey, true } },  1.0f },
        { "releases what it engaged",              -1, { { triggerKey, false } }, 0.0f },
        { "releases a talk engaged by the button",  1, { { triggerKey, false } }, 0.0f },
        { "engages after the host released it",     0, { { triggerKey, true } },  1.0f },
        { "engages after a release elsewhere",      0, { { triggerKey, true } },  1.0f },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.name);

        if (step.talkSetElsewhere >= 0)
            host.set (Params::Names::talkSection, (float) step.talkSetElsewhere);

        // Cleared each step so expected covers only this step's press and release.
        handled.clear();
        pressAndHandle (triggerKey);
        releaseAndHandle (triggerKey);

        EXPECT_EQ (handled, step.expected);
        EXPECT_EQ (host.get (Params::Names::talkSection), step.talkAfter);
    }
}

TEST_F (GlobalKeyTest, EveryKeyDownSetsTheLastKeyAndAChangedKeyDropsTheEditorsPair)
{
    const auto globalKey = makeArmedGlobalKey();

    // A pair set up as the editor would leave it, for otherKey.
    GlobalKeyVST3Helper::originalKeyCode = otherKey;
    GlobalKeyVST3Helper::translatedKeyCode = 65;
    GlobalKeyVST3Helper::hasTranslation = true;

    // The same key again, and key-ups of other keys, keep the pair.
    pressAndHandle (otherKey);
    releaseAndHandle (otherKey);
    // A key-up of a key that was never pressed must not touch the pair either.
    releaseAndHandle (50);

    EXPECT_EQ (GlobalKeyVST3Helper::originalKeyCode, otherKey);
    EXPECT_EQ (GlobalKeyVST3Helper::translatedKeyCode, 65);
    EXPECT_TRUE (GlobalKeyVST3Helper::hasTranslation);

    // A different key, even one that triggers nothing, drops it.
    pressAndHandle (50);

    EXPECT_EQ (GlobalKeyVST3Helper::originalKeyCode, 50);
    EXPECT_EQ (GlobalKeyVST3Helper::translatedKeyCode, 0);
    EXPECT_FALSE (GlobalKeyVST3Helper::hasTranslation);
    // Neither otherKey nor 50 is the trigger, so the handler was never called.
    EXPECT_TRUE (handled.empty());
}

TEST_F (GlobalKeyTest, WithoutACaptureOrAKeyCodeParameterNothingIsLearnedOrTriggered)
{
    {
        SCOPED_TRACE ("the system offers no capture");
        // With refuse set, the fake keyboard declines to start, so startListening fails and no
        // capture runs.
        keyboard.refuse = true;
        host.set (Params::Names::keyboardKeyCode, (float) triggerKey);
        const auto globalKey = makeGlobalKey();
        globalKey->learning = true;

        EXPECT_FALSE (globalKey->startListening());
        EXPECT_FALSE (globalKey->listening);
        EXPECT_EQ (keyboard.runningCount(), 0);
        keyboard.refuse = false;
    }

    {
        SCOPED_TRACE ("no \"Keyboard Key Code\" parameter");
        // Without the key-code parameter there is nowhere to store a learned key, so learning
        // stays on after the press.
        KeyParameterHost bareHost (false);
        const auto globalKey = makeGlobalKey (handled, bareHost);
        ASSERT_TRUE (globalKey->startListening());
        globalKey->learning = true;

        pressAndHandle (triggerKey);
        EXPECT_TRUE (globalKey->learning);

        // With learning off, a press of the trigger key still does nothing, because no key code is
        // stored to compare with.
        globalKey->learning = false;
        releaseAndHandle (triggerKey);
        pressAndHandle (triggerKey);
    }

    // Checked once for both scopes, since they share the fixture's record.
    EXPECT_TRUE (handled.empty());
}

TEST_F (GlobalKeyTest, AHandlerThatThrowsLosesOnlyItsOwnKey)
{
    host.set (Params::Names::keyboardKeyCode, (float) triggerKey);
    int calls = 0;
    // The first call, the key-down, throws; the test expects the key-up after it still to be
    // delivered.
    GlobalKey globalKey (host.apvts, [&calls] (int, bool)
    {
        if (++calls == 1)
            throw std::runtime_error ("handler failed");
    });
    ASSERT_TRUE (globalKey.startListening());

    pressAndHandle (triggerKey);
    releaseAndHandle (triggerKey);

    EXPECT_EQ (calls, 2);
}

// Only one capture runs at a time: starting the second GlobalKey stops the first one's capture,
// and only the second gets keys.
TEST_F (GlobalKeyTest, TheGlobalKeyStartedLastOwnsTheOneCapture)
{
    host.set (Params::Names::keyboardKeyCode, (float) triggerKey);
    Keys handledByFirst, handledBySecond;
    auto first = makeGlobalKey (handledByFirst, host);
    const auto second = makeGlobalKey (handledBySecond, host);

    ASSERT_TRUE (first->startListening());
    ASSERT_TRUE (second->startListening());

    EXPECT_EQ (keyboard.runningCount(), 1);
    EXPECT_EQ (keyboard.stopCount(), 1);
    EXPECT_FALSE (first->listening);
    EXPECT_TRUE (second->listening);

    pressAndHandle (triggerKey);
    releaseAndHandle (triggerKey);

    // Deleting the first one leaves the second one's capture alone.
    first.reset();
    pressAndHandle (triggerKey);

    EXPECT_TRUE (handledByFirst.empty());
    EXPECT_EQ (handledBySecond, (Keys { { triggerKey, true }, { triggerKey, false }, { triggerKey, true } }));
    EXPECT_EQ (keyboard.runningCount(), 1);
    EXPECT_TRUE (second->listening);
}

TEST_F (GlobalKeyTest, StoppingTwiceStopsOnceAndListeningCanStartAgain)
{
    const auto globalKey = makeArmedGlobalKey();
    pressAndHandle (triggerKey);

    // The second stop finds nothing running; stopCount 1 shows it did not stop anything again.
    globalKey->stopListening();
    globalKey->stopListening();

    EXPECT_FALSE (globalKey->listening);
    EXPECT_EQ (keyboard.runningCount(), 0);
    EXPECT_EQ (keyboard.stopCount(), 1);

    // The key-up went unseen while stopped: the key must not stay marked as
    // down, or its next press would pass for auto-repeat.
    ASSERT_TRUE (globalKey->startListening());
    // Starting again while already listening succeeds without starting a second capture.
    EXPECT_TRUE (globalKey->startListening());
    EXPECT_EQ (keyboard.runningCount(), 1);

    pressAndHandle (triggerKey);
    // The press after the restart is a fresh key-down, not a repeat, so the handler sees down
    // twice.
    EXPECT_EQ (handled, (Keys { { triggerKey, true }, { triggerKey, true } }));
}

TEST_F (GlobalKeyTest, KeysStillQueuedWhenListeningEndsDoNothing)
{
    struct Case
    {
        const char* name;
        bool deleteGlobalKey;
    };

    for (const auto& testCase : { Case { "the GlobalKey is deleted", true }, Case { "listening stops", false } })
    {
        SCOPED_TRACE (testCase.name);
        // The loop runs twice inside one test, so the per-test reset from SetUp has to be repeated
        // here.
        resetHelperValues();
        handled.clear();

        auto globalKey = makeArmedGlobalKey();
        globalKey->learning = true;

        // Posted from the capture's thread, not yet handled.
        keyboard.press (otherKey);
        keyboard.release (otherKey);

        if (testCase.deleteGlobalKey)
            globalKey.reset();
        else
            globalKey->stopListening();

        // The queued keys now run, and must find nothing to act on: no handler call, no helper
        // update, the key code still 38.
        flushMessages();

        EXPECT_TRUE (handled.empty());
        EXPECT_EQ (GlobalKeyVST3Helper::originalKeyCode, 0);
        EXPECT_EQ (host.get (Params::Names::keyboardKeyCode), (float) triggerKey);
        EXPECT_EQ (keyboard.runningCount(), 0);
    }
}

TEST_F (GlobalKeyTest, AHandlerMayDeleteItsOwnGlobalKey)
{
    host.set (Params::Names::keyboardKeyCode, (float) triggerKey);
    std::unique_ptr<GlobalKey> globalKey;
    int calls = 0;

    // As a re-arm from inside the key handler would.
    globalKey = std::make_unique<GlobalKey> (host.apvts, [&] (int, bool) { ++calls; globalKey.reset(); });
    ASSERT_TRUE (globalKey->startListening());

    keyboard.press (triggerKey);
    keyboard.release (triggerKey);
    flushMessages();

    EXPECT_EQ (calls, 1);
    EXPECT_TRUE (globalKey == nullptr);
    EXPECT_EQ (keyboard.runningCount(), 0);
}

//==============================================================================
#if JUCE_LINUX || JUCE_BSD

// Xlib's macros clash with JUCE's names, so it comes after every JUCE header.
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include "XTestKeyboard.h"

#include <X11/keysym.h>

namespace
{
    // Only checks that DISPLAY is set, not that a server answers on it.
    bool hasDisplay() { return std::getenv ("DISPLAY") != nullptr; }

    /** Sets or unsets DISPLAY for one scope. */
    class ScopedDisplayVariable
    {
    public:
        // The old value is copied into a string because setenv may invalidate the pointer getenv
        // returned; wasSet tells an unset variable from an empty one. A null value unsets DISPLAY.
        explicit ScopedDisplayVariable (const char* value)
            : saved (std::getenv ("DISPLAY") != nullptr ? std::getenv ("DISPLAY") : ""),
              wasSet (std::getenv ("DISPLAY") != nullptr)
        {
            if (value == nullptr)
                unsetenv ("DISPLAY");
            else
                setenv ("DISPLAY", value, 1);
        }

        // Restores DISPLAY as it was before, including leaving it unset.
        ~ScopedDisplayVariable()
        {
            if (wasSet)
                setenv ("DISPLAY", saved.c_str(), 1);
            else
                unsetenv ("DISPLAY");
        }

    private:
        const std::string saved;
        const bool wasSet;
    };

    /** Gathers what a running capture delivers, on the capture's thread. */
    struct DeliveredKeys
    {
        // Called on the capture's thread while the test thread reads, so both vectors are changed
        // under the one mutex.
        void add (int keyCode, bool isDown)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            keys.push_back ({ keyCode, isDown });
            threads.push_back (std::this_thread::get_id());
        }

        // Returns copies so callers can inspect them without holding the lock.
        Keys getKeys() const
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return keys;
        }

        std::vector<std::thread::id> getThreads() const
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return threads;
        }

        bool contains (const HandledKey& key) const
        {
            const auto all = getKeys();
            return std::find (all.begin(), all.end(), key) != all.end();
        }

        // Mutable so the const getters can lock it; the test also locks it directly to clear both
        // vectors between rounds.
        mutable std::mutex mutex;
        Keys keys;
        std::vector<std::thread::id> threads;
    };
}

TEST (KeyCaptureX11Test, StartFailsWithoutAnXServer)
{
    // Tries once with DISPLAY unset and once with it naming a display the test expects no server
    // on; start must fail both times, and stop afterwards must be harmless.
    for (const char* display : { static_cast<const char*> (nullptr), ":987" })
    {
        SCOPED_TRACE (display == nullptr ? "DISPLAY unset" : display);
        const ScopedDisplayVariable variable (display);

        X11KeyCapture capture;
        EXPECT_FALSE (capture.start ([] (int, bool) {}));
        capture.stop();
    }
}

TEST (KeyCaptureX11Test, DeliversRawKeysOfAFocusedForeignWindowOnItsOwnThreadUntilStopped)
{
    if (! hasDisplay())
        GTEST_SKIP() << "needs an X display (the test command runs one with Xvfb)";

    const XTestKeyboard keyboard;
    ASSERT_TRUE (keyboard.isReady());
    ASSERT_TRUE (keyboard.ownsFocus());

    // Key codes below 8 are not valid X key codes, so a smaller result means the key could not be
    // mapped.
    const auto keyCode = keyboard.keyCodeOf (XK_b);
    ASSERT_GE (keyCode, 8);

    DeliveredKeys delivered;
    X11KeyCapture capture;

    for (const auto* round : { "first start", "start after stop" })
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (capture.start ([&delivered] (int code, bool isDown) { delivered.add (code, isDown); }));

        keyboard.send (keyCode, true);
        keyboard.send (keyCode, false);

        // Waits for the key-up, then checks the exact list so no repeat or extra event slipped in.
        EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return delivered.contains ({ keyCode, false }); }, 10000));
        EXPECT_EQ (delivered.getKeys(), (Keys { { keyCode, true }, { keyCode, false } }));

        // Each delivery must come from the capture's own thread, never from the test's thread.
        for (const auto& thread : delivered.getThreads())
            EXPECT_NE (thread, std::this_thread::get_id());

        // The second stop must do nothing, and the next round checks that the capture can start
        // again.
        capture.stop();
        capture.stop();

        const std::lock_guard<std::mutex> lock (delivered.mutex);
        delivered.keys.clear();
        delivered.threads.clear();
    }
}

// Drives a real GlobalKey with keys sent through XTest to a window that holds the focus.
class GlobalKeyX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! hasDisplay())
            GTEST_SKIP() << "needs an X display (the test command runs one with Xvfb)";

        resetHelperValues();
        keyboard = std::make_unique<XTestKeyboard>();
        ASSERT_TRUE (keyboard->isOpen());
        ASSERT_TRUE (keyboard->isReady());
        ASSERT_TRUE (keyboard->ownsFocus());

        keyCode = keyboard->keyCodeOf (XK_a);
        ASSERT_GE (keyCode, 8);

        // The handler stamps each call with high-resolution ticks so the latency test can measure
        // send-to-handle time.
        globalKey = std::make_unique<GlobalKey> (host.apvts, [this] (int code, bool isDown)
        {
            handledAt.push_back (juce::Time::getHighResolutionTicks());
            handled.push_back ({ code, isDown });
        });

        ASSERT_TRUE (globalKey->startListening());
    }

    void TearDown() override
    {
        // The GlobalKey is deleted first so its capture has stopped before the shared helper
        // values are reset.
        globalKey.reset();
        resetHelperValues();
    }

    /** Sends one key and waits (as a failure guard only) until it is handled. */
    bool sendAndAwait (bool isDown, const std::function<bool()>& handledYet)
    {
        // Sends one key and pumps messages until the given condition holds or the wait gives up.
        keyboard->send (keyCode, isDown);
        return TestHelpers::pumpUntil (handledYet, 10000);
    }

    KeyParameterHost host;
    std::unique_ptr<XTestKeyboard> keyboard;
    std::unique_ptr<GlobalKey> globalKey;
    int keyCode = 0;
    Keys handled;
    std::vector<juce::int64> handledAt;
};

TEST_F (GlobalKeyX11Test, LearnsAndTriggersOnAKeyPressedInAnotherFocusedWindow)
{
    globalKey->learning = true;

    // Learning ends on the first key-down, and that key becomes the stored key code.
    ASSERT_TRUE (sendAndAwait (true, [&] { return ! globalKey->learning; }));
    EXPECT_EQ (host.get (Params::Names::keyboardKeyCode), (float) keyCode);

    // The learned key's key-up, then a press and a release of it.
    ASSERT_TRUE (sendAndAwait (false, [&] { return handled.size() == 1; }));
    ASSERT_TRUE (sendAndAwait (true,  [&] { return handled.size() == 2; }));
    ASSERT_TRUE (sendAndAwait (false, [&] { return handled.size() == 3; }));

    EXPECT_EQ (handled, (Keys { { keyCode, false }, { keyCode, true }, { keyCode, false } }));
    EXPECT_EQ (GlobalKeyVST3Helper::originalKeyCode, keyCode);
}

TEST_F (GlobalKeyX11Test, MedianLatencyFromXTestToTheHandler)
{
    // Arms the trigger by setting the key code directly instead of learning it.
    host.set (Params::Names::keyboardKeyCode, (float) keyCode);
    std::vector<double> latenciesMs;

    for (int press = 0; press < 50; ++press)
    {
        const auto sentAt = juce::Time::getHighResolutionTicks();
        // After press number n the handler has seen 2n + 1 calls, for example 1 after the first
        // press and 2 after its release.
        ASSERT_TRUE (sendAndAwait (true, [&] { return handled.size() == (size_t) (2 * press + 1); }));
        // Latency runs from just before the send to the tick stamp taken in the handler, converted
        // to milliseconds.
        latenciesMs.push_back (juce::Time::highResolutionTicksToSeconds (handledAt.back() - sentAt) * 1000.0);

        ASSERT_TRUE (sendAndAwait (false, [&] { return handled.size() == (size_t) (2 * press + 2); }));
    }

    EXPECT_EQ (handled.front(), (HandledKey { keyCode, true }));
    EXPECT_EQ (handled.back(), (HandledKey { keyCode, false }));

    std::sort (latenciesMs.begin(), latenciesMs.end());
    // With 50 sorted samples the median is the mean of the 25th and 26th, at indices 24 and 25.
    const auto median = (latenciesMs[24] + latenciesMs[25]) / 2.0;

    std::cout << "[ latency  ] XTest key-down to handler on the message thread, median of 50: "
              << median << " ms (min " << latenciesMs.front() << ", max " << latenciesMs.back() << ")" << std::endl;
    // Also records the median, to three decimals, as a test property in gtest's output.
    RecordProperty ("medianLatencyMs", juce::String (median, 3).toStdString());
}

#endif
