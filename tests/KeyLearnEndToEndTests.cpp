#include "EditorFixture.h"
#include "XTestKeyboard.h"
#include "triggers/GlobalKey.h"

#include <X11/keysym.h>

TEST_F (EditorTest, AKeyLearnedThroughTheLockTriggersFromAnyWindow)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display";

    XTestKeyboard keys;
    ASSERT_TRUE (keys.isReady()) << "the X server offers no XTest";

    auto& processor = addProcessor();
    makeMicChannel (processor);
    setParameter (processor, "Push To Talk Sources", (float) TriggerSource::keyboard);
    processor.triggerSource = (int) TriggerSource::keyboard;
    processor.reinitializeGlobalKeyListener();
    ASSERT_NE (processor.globalKey, nullptr);
    ASSERT_TRUE (processor.globalKey->listening.load()) << "the X11 key capture did not start";

    auto& editor = openEditor (processor);
    auto& peer = putOnDesktop (editor);
    auto& box = editor.triggerSection->keyboardInputBox;
    click (peer, keyboardLockInWindow (editor, box));
    ASSERT_TRUE (processor.globalKey->learning.load());

    // The key goes to whichever window has the focus, not to the plug-in's.
    const auto key = keys.keyCodeOf (XK_F7);
    keys.send (key, true);
    keys.send (key, false);
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return juce::roundToInt (getParameter (processor, "Keyboard Key Code")) == key; }, 5000));
    EXPECT_FALSE (processor.globalKey->learning.load());
    EXPECT_FALSE (processor.talkSectionParameter->get()) << "the learned press does not talk";

    // Once the tree holds the new code, the key talks.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return (int) processor.apvts.getParameterAsValue ("Keyboard Key Code").getValue() == key; }));
    keys.send (key, true);
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return processor.talkSectionParameter->get(); }, 5000));
    keys.send (key, false);
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return ! processor.talkSectionParameter->get(); }, 5000));
}
