/*
 * Tests the settings popup that the editor opens: it shows the stored preferences without writing
 * the file back, closes by Escape or a background click, keeps one fixed size under a real X
 * server, and, with setLogicForTesting (true), becomes separate desktop windows that stay in step.
 * The tests also cover how long the windows live compared with the editor and the processor, and
 * the link tip and credit layout. openSettings collects every settings content on the desktop,
 * whether it is a top-level window or sits inside a DialogWindow. The fixture's open() uses it to
 * check that each show adds exactly one. SetUp starts each test in the non-Logic mode, and
 * TearDown drops editors and processors before it clears that override.
 */
#include "EditorFixture.h"
#include "XServerClient.h"
#include "editor/HostType.h"
#include "editor/SettingsWindow.h"

namespace
{
    using Content = SettingsWindow::SettingsPopup::SettingsContent;

    /** Every settings content on the desktop, front first. */
    std::vector<Content*> openSettings()
    {
        // Collects contents in both shapes the popup can take, so the counts hold in either host
        // mode.
        std::vector<Content*> found;
        auto& desktop = juce::Desktop::getInstance();

        // Walks the desktop's list from its last index down, so the result is in the reverse of
        // the desktop's order; open() takes the first entry as the one just shown.
        for (int i = desktop.getNumComponents(); --i >= 0;)
        {
            auto* window = desktop.getComponent (i);

            // In the Logic mode the content is itself a desktop window; otherwise it is the
            // content component of a DialogWindow, which the else branch unwraps.
            if (auto* content = dynamic_cast<Content*> (window))
                found.push_back (content);
            else if (auto* dialog = dynamic_cast<juce::DialogWindow*> (window))
                if (auto* inDialog = dynamic_cast<Content*> (dialog->getContentComponent()))
                    found.push_back (inDialog);
        }

        return found;
    }

    class SettingsWindowTest : public EditorTest
    {
    protected:
        void SetUp() override
        {
            EditorTest::SetUp();
            // Tests default to the dialog mode; those that need separate windows switch the mode
            // themselves after this.
            HostType::setLogicForTesting (false);
        }

        void TearDown() override
        {
            // Editors and processors go first, and messages are pumped, so every window they own
            // or close is gone before the host type override is reset for the next test.
            editors.clear();
            processors.clear();
            TestHelpers::pumpMessages (20);
            HostType::setLogicForTesting ({});
            EditorTest::TearDown();
        }

        Content& open (VarnockAudioProcessor& processor)
        {
            // Counts before and after the show, so a show that opens nothing, or more than one
            // window, fails here instead of later.
            const auto before = openSettings().size();
            SettingsWindow::SettingsPopup::show (processor);
            const auto after = openSettings();
            EXPECT_EQ (after.size(), before + 1);
            return *after.front();
        }

        // Returns nullptr in the Logic mode, where the content has no DialogWindow parent.
        static juce::DialogWindow* dialogOf (Content& content)
        {
            return content.findParentComponentOfClass<juce::DialogWindow>();
        }

        /** A click through the window's peer, at a point of the content. */
        static void clickAt (Content& content, juce::Point<int> pointInContent)
        {
            // The click goes through the window's peer, as real input would, so hit-testing and
            // modal blocking apply instead of a direct call to the content's handlers.
            auto* top = content.getTopLevelComponent();
            auto* peer = top->getPeer();
            ASSERT_NE (peer, nullptr);
            // Peer events are in the top-level component's coordinates, so the point is converted
            // from the content's space; inside a dialog the two can differ.
            const auto position = top->getLocalPoint (&content, pointInContent);
            // Three events at one point, the middle one with the flag set, make up a single click;
            // the pump lets any asynchronous response land before the caller checks.
            mouseEvent (*peer, position, false);
            mouseEvent (*peer, position, true);
            mouseEvent (*peer, position, false);
            TestHelpers::pumpMessages (20);
        }

        static bool parameterOn (VarnockAudioProcessor& processor, Params::Names key)
        {
            // getValue is normalised, so a boolean parameter reads as on when it is above one
            // half.
            return processor.apvts.getParameter (Params::id (key))->getValue() > 0.5f;
        }

        void writePreferences (const juce::String& text)
        {
            // Writes the text with CRLF line endings, creating the folder first, then resets the
            // manager so later reads follow this file.
            const auto file = PreferencesManager::getPreferencesFile();
            ASSERT_TRUE (file.getParentDirectory().createDirectory());
            ASSERT_TRUE (file.replaceWithText (text, false, false, "\r\n"));
            PreferencesManager::getInstance().resetForTesting();
        }
    };

    /** Waits for the focus the window manager (or the framework) gives, as a
        user sees it: the display's focus is its own while it runs (see
        tests/CMakeLists.txt). */
    using SettingsWindowAsAUserTest = SettingsWindowTest;
}

TEST_F (SettingsWindowTest, ShowsTheStoredPreferencesAndWritesNothingBack)
{
    // Each case gives the file text to store, or nullptr for none, and the toggle states the popup
    // must then show.
    struct Case { const char* what; const char* file; bool toolTips, menuBar; };
    const Case cases[] = {
        { "defaults", nullptr, false, true },
        { "fixture", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<VRKPreferences toolTipsEnabled=\"1\" menuBarIconVisible=\"0\"/>\r\n",
          true, false },
    };

    for (const auto& c : cases)
    {
        // The defaults case writes nothing and relies on no file existing; the check on
        // existsAsFile below confirms that none appears.
        if (c.file != nullptr)
            writePreferences (c.file);

        const auto prefsFile = PreferencesManager::getPreferencesFile();
        const auto before = prefsFile.loadFileAsString();

        auto& processor = addProcessorShowing (Params::micChannel);
        auto& editor = openEditor (processor);
        TestHelpers::pumpMessages (20);

        auto& content = open (processor);

        // The switch, the parameter and the editor must all agree with the stored preferences.
        EXPECT_EQ (content.toolTipsEnabledSwitch.getToggleState(), c.toolTips) << c.what;
        EXPECT_EQ (content.menuBarIconVisibleSwitch.getToggleState(), c.menuBar) << c.what;
        EXPECT_EQ (parameterOn (processor, Params::Names::toolTipsEnabled), c.toolTips) << c.what;
        EXPECT_EQ (parameterOn (processor, Params::Names::menuBarIconVisible), c.menuBar) << c.what;
        EXPECT_EQ (editor.areToolTipsEnabled(), c.toolTips) << c.what;

        // The longer pump gives any asynchronous save time to run before the file is compared with
        // its earlier text.
        TestHelpers::pumpMessages (30);
        EXPECT_EQ (prefsFile.loadFileAsString(), before) << c.what;
        EXPECT_EQ (prefsFile.existsAsFile(), c.file != nullptr) << c.what;

        // Cleared inside the loop so the next case builds a fresh processor that reads the file
        // that case writes.
        editors.clear();
        processors.clear();
        TestHelpers::pumpMessages (10);
    }
}

TEST_F (SettingsWindowTest, DialogIsFixedSizeAndClosesByEscapeOrBackgroundClick)
{
    auto& processor = addProcessorShowing (Params::micChannel);
    openEditor (processor);

    auto* content = &open (processor);
    auto* dialog = dialogOf (*content);
    ASSERT_NE (dialog, nullptr);
    EXPECT_FALSE (dialog->isResizable());
    EXPECT_TRUE (dialog->isCurrentlyModal());
    // The dialog takes the content's size, with no strip left by the
    // framework's own title bar.
    EXPECT_EQ (content->getBounds(), juce::Rectangle<int> (0, 0, 553, 415));
    EXPECT_EQ (dialog->getLocalBounds(), content->getBounds());
    // An empty name means the dialog shows no title of its own.
    EXPECT_EQ (dialog->getName(), "");

    // Clicking either label flips its switch and parameter as the switch would.
    clickAt (*content, content->menuBarIconLabel.getBounds().getCentre());
    // The menu bar icon starts on by default, so the first label click turns it off, and the
    // second turns it back on.
    EXPECT_FALSE (content->menuBarIconVisibleSwitch.getToggleState());
    EXPECT_FALSE (parameterOn (processor, Params::Names::menuBarIconVisible));
    EXPECT_FALSE (PreferencesManager::getInstance().menuBarIconVisible.load());
    clickAt (*content, content->menuBarIconLabel.getBounds().getCentre());
    EXPECT_TRUE (parameterOn (processor, Params::Names::menuBarIconVisible));

    clickAt (*content, content->toolTipsLabel.getBounds().getCentre());
    // Tool tips start off by default, so one click on the label turns them on in the parameter and
    // in the preferences.
    EXPECT_TRUE (parameterOn (processor, Params::Names::toolTipsEnabled));
    EXPECT_TRUE (PreferencesManager::getInstance().toolTipsEnabled.load());
    // Label clicks must neither close the dialog nor open another.
    ASSERT_EQ (openSettings().size(), 1u);

    juce::Component::SafePointer<juce::DialogWindow> safeDialog (dialog);
    // The call goes through a Component reference because access is checked on the static type,
    // which reaches the dialog's override whatever its access in DialogWindow.
    EXPECT_TRUE (static_cast<juce::Component&> (*dialog).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // The SafePointer turns null only once the dialog is deleted, so the wait covers an
    // asynchronous close.
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return safeDialog == nullptr; }));

    content = &open (processor);
    safeDialog = dialogOf (*content);
    // The point lies on the content's background, away from the switches and labels.
    clickAt (*content, { 470, 390 });
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return safeDialog == nullptr; }));
}

TEST_F (SettingsWindowAsAUserTest, TheDialogIsTheContentsSizeEveryTimeItOpens)
{
    // The client watches windows so it can report each size a window was shown at, as the server
    // saw it.
    XServerClient server;
    server.watchWindows();
    auto& processor = addProcessorShowing (Params::micChannel);
    putOnDesktop (openEditor (processor));
    // A rectangle at the origin, so it compares directly with local bounds.
    const juce::Rectangle<int> contentSize (Content::contentWidth, Content::contentHeight);

    // Under a window manager each open races the manager's own handling of the window.
    for (int i = 0; i < 8; ++i)
    {
        auto& content = open (processor);
        juce::Component::SafePointer<juce::DialogWindow> dialog (dialogOf (content));
        ASSERT_NE (dialog, nullptr);
        auto* peer = dialog->getPeer();
        ASSERT_NE (peer, nullptr);

        // Once the window manager (without one, the framework) has shown it and handed it the focus.
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return peer->isFocused(); }, 10000)) << "the dialog never had the focus";

        EXPECT_EQ (server.getWindowSize (peer->getNativeHandle()), contentSize) << "open " << i;
        EXPECT_EQ (dialog->getLocalBounds(), contentSize) << "open " << i;
        EXPECT_EQ (content.getBounds(), contentSize) << "open " << i;

        // Shown at one size from the start, with or without a window manager's frame around it.
        const auto sizesShown = server.getSizesShown (peer->getNativeHandle());
        EXPECT_EQ (sizesShown.size(), 1u) << "open " << i << ": " << sizesShown.size() << " sizes, the first "
                                          << (sizesShown.empty() ? juce::String() : sizesShown.front().toString());

        EXPECT_TRUE (static_cast<juce::Component&> (*dialog).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
        // The next open must not begin until this dialog is deleted, or open() would count two
        // contents.
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return dialog == nullptr; }));
    }
}

TEST_F (SettingsWindowTest, LogicWindowsAreOwnWindowsThatStayInStep)
{
    // Set before the editor opens; the other mode's popup shows as its own desktop window rather
    // than a modal dialog.
    HostType::setLogicForTesting (true);
    auto& processor = addProcessorShowing (Params::micChannel);
    openEditor (processor);

    std::vector<Content*> windows;

    // Each open must add a window, since none is modal enough to block another.
    for (int i = 0; i < 3; ++i)
        windows.push_back (&open (processor));

    for (auto* window : windows)
    {
        EXPECT_TRUE (window->isOnDesktop());
        EXPECT_FALSE (window->isCurrentlyModal());
        EXPECT_EQ (window->getName(), "");
        EXPECT_EQ (window->getBounds().getWidth(), 553);
        // The window is 20 pixels taller than the dialog's 415.
        EXPECT_EQ (window->getBounds().getHeight(), 435);
        const auto flags = window->getPeer()->getStyleFlags();
        EXPECT_NE (flags & juce::ComponentPeer::windowHasTitleBar, 0);
        EXPECT_NE (flags & juce::ComponentPeer::windowHasMinimiseButton, 0);
        EXPECT_NE (flags & juce::ComponentPeer::windowHasCloseButton, 0);
    }

    // A background click leaves it open; a switch flipped in one shows in all.
    clickAt (*windows[0], { 470, 390 });
    ASSERT_EQ (openSettings().size(), 3u);

    windows[0]->toolTipsEnabledSwitch.setToggleState (true, juce::sendNotification);
    // The other windows follow asynchronously, so the test waits until both show the new state.
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return windows[1]->toolTipsEnabledSwitch.getToggleState()
                                                      && windows[2]->toolTipsEnabledSwitch.getToggleState(); }));

    juce::Component::SafePointer<Content> closing (windows[2]);
    // userTriedToCloseWindow is what a peer calls when its close button is pressed; only that
    // window should close.
    windows[2]->userTriedToCloseWindow();
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return closing == nullptr; }));
    EXPECT_EQ (openSettings().size(), 2u);
}

TEST_F (SettingsWindowTest, WindowsOutliveTheEditorButNotTheProcessor)
{
    // Runs once in each host mode with a fresh processor, since the popup takes a different shape
    // in each.
    for (const auto logic : { false, true })
    {
        HostType::setLogicForTesting (logic);
        auto& processor = addProcessorShowing (Params::micChannel);
        auto& editor = openEditor (processor);
        auto& content = open (processor);
        juce::Component::SafePointer<Content> window (&content);

        // With the editor gone the switches still act, and their change is kept.
        closeEditor (editor);
        ASSERT_NE (window, nullptr);
        window->toolTipsEnabledSwitch.setToggleState (true, juce::sendNotification);
        EXPECT_TRUE (parameterOn (processor, Params::Names::toolTipsEnabled)) << logic;
        EXPECT_TRUE (PreferencesManager::getInstance().toolTipsEnabled.load()) << logic;
        // Turned off again so the shared preference is back at its default before the next mode's
        // run.
        window->toolTipsEnabledSwitch.setToggleState (false, juce::sendNotification);

        processors.clear();
        // Checked before any pump: the window must go at once when its processor is destroyed.
        EXPECT_EQ (window, nullptr) << logic;
        EXPECT_TRUE (openSettings().empty()) << logic;
        TestHelpers::pumpMessages (20);
    }
}

TEST_F (SettingsWindowAsAUserTest, AClickTheProgramReadWhileAskingTheServerSomethingIsHandledWithTheEditorGone)
{
    XServerClient user;
    // The test needs XTest to move the real pointer and click; it stops here when the server does
    // not offer it.
    ASSERT_TRUE (user.isReady()) << "the X server offers no XTest";

    for (const auto logic : { false, true })
    {
        HostType::setLogicForTesting (logic);
        auto& processor = addProcessorShowing (Params::micChannel);
        auto& editor = openEditor (processor);
        const juce::Component::SafePointer<Content> content (&open (processor));
        closeEditor (editor);

        auto* peer = content->getTopLevelComponent()->getPeer();
        ASSERT_NE (peer, nullptr);
        // Waits up to ten seconds for the server to report the window shown before the pointer is
        // moved.
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return user.isShown (peer->getNativeHandle()); }, 10000)) << logic;

        // A window manager may still move the window once it shows: the
        // pointer follows the label until the label has it.
        user.raise (peer->getNativeHandle());
        juce::Point<int> label;

        // The centre is re-read on every poll, and the pointer moves again only when it has
        // changed, until the window is in front there and the label reports the mouse over it.
        ASSERT_TRUE (TestHelpers::pumpUntil ([&]
        {
            if (const auto centre = content->toolTipsLabel.getScreenBounds().getCentre(); centre != label)
                user.moveTo (label = centre);

            return user.isInFrontAt (peer->getNativeHandle(), label) && content->toolTipsLabel.isMouseOver();
        }, 10000)) << logic;

        // The program reads the click while it asks the server something, and
        // must handle it then all the same, though the user makes no further
        // move: no editor is left whose own release would cover the window.
        const auto wasOn = content->toolTipsEnabledSwitch.getToggleState();
        // The content's null check keeps the lambda usable if the window is gone.
        const auto flipped = [&] { return content != nullptr && content->toolTipsEnabledSwitch.getToggleState() != wasOn; };
        // waitForTheServer holds until the server has taken the click; the isFocused call after it
        // is a server round trip, its result unused, during which the program reads the click.
        user.click();
        user.waitForTheServer();
        peer->isFocused();
        EXPECT_TRUE (TestHelpers::pumpUntil (flipped, 3000)) << "the click waits for the next input" << (logic ? " (Logic)" : "");

        // The user's next move, where it was needed.
        user.moveTo (label + juce::Point<int> (1, 0));
        ASSERT_TRUE (TestHelpers::pumpUntil (flipped, 5000)) << logic;

        processors.clear();
        TestHelpers::pumpMessages (20);
    }
}

TEST_F (SettingsWindowTest, LinkShowsTheGuideAddressAndCreditsSitWhereTheyShould)
{
    auto& processor = addProcessorShowing (Params::micChannel);
    openEditor (processor);
    auto& content = open (processor);

    // The link is never clicked here: it would open the desktop's viewer.
    const auto tip = content.userGuideLink.getTooltip();
    EXPECT_TRUE (content.userGuideLink.isEnabled());
    EXPECT_TRUE (tip.startsWith ("file://")) << tip;
    EXPECT_TRUE (juce::URL (tip).getLocalFile().existsAsFile()) << tip;
    EXPECT_EQ (content.userGuideLink.getButtonText(), "Installation & User Guides");

    // The address shows while tool tips are on. The pointer's entry is handed
    // over directly: the display's own pointer may move it off the link.
    const auto pointerEvent = [&content] (juce::Component& target)
    {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), target.getLocalBounds().getCentre().toFloat(),
                                 {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, juce::Time::getCurrentTime(),
                                 {}, juce::Time::getCurrentTime(), 0, false);
    };

    content.mouseEnter (pointerEvent (content.userGuideLink));
    // Tool tips start off, so entering the link shows nothing.
    EXPECT_FALSE (content.linkTip.isShowing());

    content.toolTipsEnabledSwitch.setToggleState (true, juce::sendNotification);
    content.mouseEnter (pointerEvent (content.userGuideLink));
    EXPECT_TRUE (content.linkTip.isShowing());
    EXPECT_EQ (content.linkTip.getText(), tip);
    content.mouseExit (pointerEvent (content.userGuideLink));
    EXPECT_FALSE (content.linkTip.isShowing());

    // The labels and the background show nothing.
    content.mouseEnter (pointerEvent (content.toolTipsLabel));
    EXPECT_FALSE (content.linkTip.isShowing());

    // The line counts and the two rectangles are pinned exactly, so any layout change fails here.
    EXPECT_EQ (content.creditLines3.size(), 9u);
    EXPECT_EQ (content.creditLines4.size(), 6u);
    EXPECT_EQ (content.getCreditLineBounds (2, 8), juce::Rectangle<int> (24, 374, 200, 17));
    EXPECT_EQ (content.getCreditLineBounds (3, 5), juce::Rectangle<int> (180, 173, 200, 17));
}

TEST_F (SettingsWindowTest, GearOpensANewWindowAtEachPress)
{
    auto& processor = addProcessorShowing (Params::outputChannel);
    auto& editor = openEditor (processor);
    // The cursor check confirms the gear shows itself as clickable.
    ASSERT_NE (editor.settingsButton, nullptr);
    EXPECT_EQ (editor.settingsButton->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // Switched after the editor opens, so the mode in force at the moment of the press decides the
    // popup's shape.
    HostType::setLogicForTesting (true);
    auto& peer = putOnDesktop (editor);
    const auto gear = boundsInWindow (editor, *editor.settingsButton).getCentre();
    // Two presses on the gear must give two windows, not bring back the first.
    click (peer, gear);
    click (peer, gear);
    EXPECT_EQ (openSettings().size(), 2u);
}
