/*
 * Measures how long a real key press takes to engage talk across two instances. XTest sends the
 * trigger key fifty times while the helper's window holds the focus. Each press must turn "Talk
 * Section" on and set the Output Channel's talkActive, and each release must clear both. The
 * median delay from key-down to talk is printed and recorded as a test property.
 */
#include "EngineFixture.h"
#include "XTestKeyboard.h"
#include "triggers/GlobalKey.h"

#include <X11/keysym.h>

#include <algorithm>
#include <iostream>

namespace
{
    double millisecondsSince (juce::int64 startTicks)
    {
        // Turns the gap in high-resolution ticks since startTicks into milliseconds; a gap worth
        // 0.0035 s gives 3.5.
        return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks) * 1000.0;
    }
}

TEST_F (EngineTest, KeyPressedInAnotherWindowEngagesTalkAndDimsTheOutputs)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display";

    XTestKeyboard keyboard;
    ASSERT_TRUE (keyboard.isReady()) << "the X server offers no XTest";
    ASSERT_TRUE (keyboard.ownsFocus());

    const auto mic = makeProcessor();
    const auto output = makeProcessor();
    makeMicChannel (*mic);
    makeOutputChannel (*output);

    const auto key = keyboard.keyCodeOf (XK_F9);
    mic->triggerSource = (int) TriggerSource::keyboard;
    setParameter (*mic, "Keyboard Key Code", (float) key);
    // The key is armed only after the tree's copy holds the new code, because the handler compares
    // against that copy.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return (int) mic->apvts.getParameterAsValue ("Keyboard Key Code").getValue() == key; }));

    mic->reinitializeGlobalKeyListener();
    ASSERT_NE (mic->globalKey, nullptr);
    ASSERT_TRUE (mic->globalKey->listening.load()) << "the X11 key capture did not start";

    std::vector<double> latencies;

    for (int press = 0; press < 50; ++press)
    {
        const auto start = juce::Time::getHighResolutionTicks();
        keyboard.send (key, true);
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return mic->talkSectionParameter->get(); }, 5000)) << "press " << press;
        latencies.push_back (millisecondsSince (start));
        EXPECT_TRUE (output->talkActive.load());

        keyboard.send (key, false);
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return ! mic->talkSectionParameter->get(); }, 5000)) << "release " << press;
        EXPECT_FALSE (output->talkActive.load());
    }

    std::sort (latencies.begin(), latencies.end());
    // With 50 sorted samples the median is the mean of the 25th and 26th values, at indices 24 and
    // 25.
    const auto median = (latencies[24] + latencies[25]) / 2.0;
    std::cout << "[ figure   ] XTest key-down to \"Talk Section\" on, median of 50: " << median
              << " ms (min " << latencies.front() << ", max " << latencies.back() << ")" << std::endl;
    RecordProperty ("keyToTalkMedianMs", juce::String (median, 3).toStdString());
}
