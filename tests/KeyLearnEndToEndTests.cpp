/*
 * Drives the keyboard trigger's learning end to end on a live X display. XTest injects real key
 * events into whichever window holds the focus, and the processor's system-wide capture picks them
 * up. The tests then check the learned key code, the text the box shows and the parameters
 * learning writes, and that the learned key afterwards sets and clears "Talk Section". Each X test
 * skips when DISPLAY is unset and fails at once when the server lacks XTest. One test checks the
 * key-name table against the framework's own key codes for the same X keysyms.
 */
#include "EditorFixture.h"
#include "XTestKeyboard.h"
#include "triggers/GlobalKey.h"
#include "triggers/KeyNames.h"

#include <X11/keysym.h>

namespace
{
    /** A Mic Channel whose trigger is the keyboard, with the system-wide
        capture armed as the editor's trigger menu arms it. */
    class KeyLearnEndToEndTest : public EditorTest
    {
    protected:
        // Builds the arrangement under which the capture arms: a Mic Channel with "Push To Talk
        // Sources" on the keyboard. triggerSource is also written directly and the listener is
        // re-armed here, so the capture is already running when this returns; callers assert on
        // listening straight after.
        VarnockAudioProcessor& addKeyboardMicListening()
        {
            auto& processor = addProcessor();
            makeMicChannel (processor);
            setParameter (processor, "Push To Talk Sources", (float) TriggerSource::keyboard);
            processor.triggerSource = (int) TriggerSource::keyboard;
            processor.reinitializeGlobalKeyListener();
            return processor;
        }
    };
}

TEST_F (KeyLearnEndToEndTest, AKeyLearnedThroughTheLockTriggersFromAnyWindow)
{
    // With no DISPLAY the test skips. A display whose server lacks XTest fails on the next
    // assertion instead.
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display";

    XTestKeyboard keys;
    ASSERT_TRUE (keys.isReady()) << "the X server offers no XTest";

    auto& processor = addKeyboardMicListening();
    ASSERT_TRUE (processor.globalKey != nullptr && processor.globalKey->listening.load()) << "the X11 key capture did not start";

    auto& editor = openEditor (processor);
    auto& peer = putOnDesktop (editor);
    auto& box = editor.triggerSection->keyboardInputBox;
    // Clicking the lock starts learning. The assertion after it checks that the capture itself
    // switched to learning, not just the box.
    click (peer, keyboardLockInWindow (editor, box));
    ASSERT_TRUE (processor.globalKey->learning.load());

    // The key goes to whichever window has the focus, not to the plug-in's.
    const auto key = keys.keyCodeOf (XK_F7);
    // The press and release go out as two XTest events. The learned code must equal the X key code
    // keyCodeOf gave for F7, rounded because the parameter holds it as a float.
    keys.send (key, true);
    keys.send (key, false);
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return juce::roundToInt (getParameter (processor, "Keyboard Key Code")) == key; }, 5000));
    // Learning ends with that key, and the press that was learned must not also engage talk.
    EXPECT_FALSE (processor.globalKey->learning.load());
    EXPECT_FALSE (processor.talkSectionParameter->get()) << "the learned press does not talk";

    // Once the tree holds the new code, the key talks.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return (int) processor.apvts.getParameterAsValue ("Keyboard Key Code").getValue() == key; }));
    // The key is pressed again only after the tree's copy has caught up. This press and its
    // release must then set and clear Talk Section, each within five seconds.
    keys.send (key, true);
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return processor.talkSectionParameter->get(); }, 5000));
    keys.send (key, false);
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return ! processor.talkSectionParameter->get(); }, 5000));
}

TEST_F (KeyLearnEndToEndTest, TheX11KeyNamesAreTheFrameworksOwnForTheSameKey)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display";

    XTestKeyboard keys;
    ASSERT_TRUE (keys.isOpen());

    // The X11 headers' KeyPress macro would hide the framework's class.
   #pragma push_macro ("KeyPress")
   #undef KeyPress
    // A frameworkCode of 0 marks a key with no framework equivalent, here the left Shift.
    // platformName is the X keysym name, which is why Page Down is expected as Next.
    struct Row { KeySym symbol; int frameworkCode; const char* platformName; };
    const Row rows[] = {
        { XK_j,         'j',                        "j" },
        { XK_space,     ' ',                        "space" },
        { XK_Return,    juce::KeyPress::returnKey,  "Return" },
        { XK_F9,        juce::KeyPress::F9Key,      "F9" },
        { XK_Left,      juce::KeyPress::leftKey,    "Left" },
        { XK_Page_Down, juce::KeyPress::pageDownKey, "Next" },
        { XK_Shift_L,   0,                          "Shift_L" },
    };
   #pragma pop_macro ("KeyPress")

    // find takes an X key code, so each row's symbol goes through the live server's keymap before
    // the lookup.
    const auto names = KeyNames::create();

    for (const auto& row : rows)
    {
        const auto key = names->find (keys.keyCodeOf (row.symbol));
        EXPECT_EQ (key.frameworkCode, row.frameworkCode) << row.platformName;
        EXPECT_EQ (key.platformName, row.platformName);
    }

    // Codes outside the X range of 8 to 255 must come back empty: code 0 has no framework code and
    // 256 has no name.
    EXPECT_EQ (names->find (0).frameworkCode, 0) << "no X11 key has a code below 8";
    EXPECT_EQ (names->find (256).platformName, "");
}

// Learns three keys in turn while the focus is in the helper's own window. Each round checks the
// box's text and the two parameters learning writes: the display code is 'j' for J and 255 for F9
// and cursor left.
TEST_F (KeyLearnEndToEndTest, AKeyPressedInAnotherWindowWhileTheBoxLearnsIsShownByItsName)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display";

    XTestKeyboard keys;
    ASSERT_TRUE (keys.isReady()) << "the X server offers no XTest";

    auto& processor = addKeyboardMicListening();
    ASSERT_TRUE (processor.globalKey != nullptr && processor.globalKey->listening.load()) << "the X11 key capture did not start";

    auto& editor = openEditor (processor);
    auto& peer = putOnDesktop (editor);
    auto& box = editor.triggerSection->keyboardInputBox;
    // The lock's position is found once and clicked again in each round, because each learned key
    // locks the box.
    const auto lock = keyboardLockInWindow (editor, box);

    struct Row { KeySym symbol; const char* text; int displayCode; };
    const Row rows[] = {
        { XK_j,    "J",           'j' },
        { XK_F9,   "F9",          255 },
        { XK_Left, "cursor left", 255 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.text);
        click (peer, lock);
        ASSERT_TRUE (processor.globalKey->learning.load());

        // The lock gave the plug-in's window the focus; the key is pressed in the other one.
        keys.takeFocus();
        // Waits until the server reports the helper's window as focused, so the key really comes
        // from another window.
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return keys.ownsFocus(); }, 5000));

        const auto key = keys.keyCodeOf (row.symbol);
        keys.send (key, true);
        keys.send (key, false);

        // The box turning locked shows that learning finished. Only then are its text, the key
        // code and the display code compared with the row.
        EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return box.isLocked(); }, 5000)) << "the box still learns";
        EXPECT_EQ (box.getText(), row.text);
        EXPECT_EQ (juce::roundToInt (getParameter (processor, "Keyboard Key Code")), key);
        EXPECT_EQ (juce::roundToInt (getParameter (processor, "Keyboard Display Text")), row.displayCode);
    }

    // The last key talks, and a reopened window names it as learning did.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return (int) processor.apvts.getParameterAsValue ("Keyboard Key Code").getValue() == keys.keyCodeOf (XK_Left); }));
    // Left was the last row learned, so it is the key that must now talk.
    keys.send (keys.keyCodeOf (XK_Left), true);
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return processor.talkSectionParameter->get(); }, 5000));
    keys.send (keys.keyCodeOf (XK_Left), false);
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return ! processor.talkSectionParameter->get(); }, 5000));

    // The reopened editor builds a new box, which must get its text from the stored parameters
    // alone and show the same name that learning showed.
    closeEditor (editor);
    EXPECT_EQ (openEditor (processor).triggerSection->keyboardInputBox.getText(), "cursor left");
}
