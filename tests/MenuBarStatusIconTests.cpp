#include "RecordingStatusItem.h"
#include "TestHelpers.h"

#include "triggers/MenuBarStatusIcon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
    /** Runs every task posted so far: the queue is FIFO, so once a marker
        posted now has run, everything before it has too. */
    void runPostedTasks()
    {
        auto markerRan = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([markerRan] { *markerRan = true; });
        ASSERT_TRUE (TestHelpers::pumpUntil ([markerRan] { return *markerRan; }));
    }

    /** Calls the function on a plain thread without pumping, so that anything
        it posts stays queued until the test runs it. */
    void callFromOtherThreadWithoutPumping (const std::function<void()>& function)
    {
        std::thread worker (function);
        worker.join();
    }
}

// Found by argument-dependent lookup, so they live beside the Log's namespace.
static bool operator== (const RecordingStatusItem::Log& a, const RecordingStatusItem::Log& b)
{
    return a.created == b.created && a.destroyed == b.destroyed
        && a.showCalls == b.showCalls && a.hideCalls == b.hideCalls
        && a.stateCalls == b.stateCalls && a.visible == b.visible && a.iconOn == b.iconOn;
}

static std::ostream& operator<< (std::ostream& os, const RecordingStatusItem::Log& log)
{
    return os << "{created " << log.created << ", destroyed " << log.destroyed
              << ", show " << log.showCalls << ", hide " << log.hideCalls
              << ", state " << log.stateCalls << ", visible " << log.visible
              << ", on " << log.iconOn << "}";
}

//==============================================================================
class MenuBarStatusIconTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        runPostedTasks();
        icon.resetForTesting();
        log = RecordingStatusItem::install (icon);
    }

    void TearDown() override
    {
        runPostedTasks();
        icon.resetForTesting();
    }

    void enableAndShow()
    {
        icon.enabled = true;
        icon.show();
        ASSERT_NE (icon.delegate, nullptr);
    }

    MenuBarStatusIcon& icon = MenuBarStatusIcon::getInstance();
    std::shared_ptr<RecordingStatusItem::Log> log;
};

TEST_F (MenuBarStatusIconTest, ShowBeforeEnabledCreatesNothing)
{
    icon.show();

    EXPECT_EQ (icon.delegate, nullptr);
    EXPECT_EQ (log->created, 0);
}

TEST_F (MenuBarStatusIconTest, ShowTwiceMakesOneVisibleItem)
{
    enableAndShow();
    icon.show();

    EXPECT_EQ (log->created, 1);
    EXPECT_EQ (log->liveItems(), 1);
    EXPECT_TRUE (log->visible);
}

TEST_F (MenuBarStatusIconTest, NewItemStartsHiddenWithTheOffImageUntilShown)
{
    // The recording item mirrors what every backend promises for a new item;
    // show() itself must make it visible.
    enableAndShow();

    EXPECT_EQ (log->showCalls, 1);
    EXPECT_FALSE (log->iconOn);
    EXPECT_EQ (log->stateCalls, 0);
}

TEST_F (MenuBarStatusIconTest, HideWithoutItemDoesNothing)
{
    icon.enabled = true;
    icon.hide();

    EXPECT_EQ (icon.delegate, nullptr);
    EXPECT_EQ (log->created, 0);
    EXPECT_EQ (log->hideCalls, 0);
}

TEST_F (MenuBarStatusIconTest, HideTakesTheItemDownAndReleasesIt)
{
    enableAndShow();
    icon.hide();

    EXPECT_EQ (icon.delegate, nullptr);
    EXPECT_EQ (log->hideCalls, 1);
    EXPECT_EQ (log->destroyed, 1);
    EXPECT_FALSE (log->visible);
    EXPECT_TRUE (icon.enabled.load()) << "hiding must not stop a later show";
}

TEST_F (MenuBarStatusIconTest, ShowAfterHideCreatesANewItemWithTheOffImage)
{
    enableAndShow();
    icon.setIconState (true);
    icon.hide();
    icon.show();

    EXPECT_EQ (log->created, 2);
    EXPECT_EQ (log->liveItems(), 1);
    EXPECT_TRUE (log->visible);
    EXPECT_FALSE (log->iconOn);
}

TEST_F (MenuBarStatusIconTest, SetIconStateReachesTheItem)
{
    enableAndShow();

    icon.setIconState (true);
    EXPECT_TRUE (log->iconOn);

    icon.setIconState (false);
    EXPECT_FALSE (log->iconOn);
    EXPECT_EQ (log->stateCalls, 2);
}

TEST_F (MenuBarStatusIconTest, SetIconStateWithoutItemCreatesNothing)
{
    icon.enabled = true;
    icon.setIconState (true);

    EXPECT_EQ (icon.delegate, nullptr);
    EXPECT_EQ (log->created, 0);
}

TEST_F (MenuBarStatusIconTest, FailedCreationLeavesNoItemAndALaterShowTriesAgain)
{
    icon.enabled = true;
    log->failCreation = true;
    icon.show();

    EXPECT_EQ (icon.delegate, nullptr);

    log->failCreation = false;
    icon.show();

    EXPECT_NE (icon.delegate, nullptr);
    EXPECT_TRUE (log->visible);
}

TEST_F (MenuBarStatusIconTest, CallsOffTheMessageThreadDoNothing)
{
    struct Case
    {
        const char* name;
        bool itemFirst;
        std::function<void (MenuBarStatusIcon&)> call;
    };

    const std::vector<Case> cases {
        { "show without item",  false, [] (MenuBarStatusIcon& i) { i.show(); } },
        { "hide with item",     true,  [] (MenuBarStatusIcon& i) { i.hide(); } },
        { "setIconState(true)", true,  [] (MenuBarStatusIcon& i) { i.setIconState (true); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        icon.resetForTesting();
        log = RecordingStatusItem::install (icon);
        icon.enabled = true;

        if (c.itemFirst)
            icon.show();

        const auto before = *log;
        const auto* const itemBefore = icon.delegate.get();

        TestHelpers::runOnOtherThread ([&] { c.call (icon); });

        EXPECT_EQ (*log, before);
        EXPECT_EQ (icon.delegate.get(), itemBefore);
    }
}

TEST_F (MenuBarStatusIconTest, DisableAndReleaseOnTheMessageThreadReleasesAtOnce)
{
    enableAndShow();
    icon.disableAndRelease();

    EXPECT_FALSE (icon.enabled.load());
    EXPECT_EQ (icon.delegate, nullptr);
    EXPECT_EQ (log->hideCalls, 1);
    EXPECT_EQ (log->destroyed, 1);
}

TEST_F (MenuBarStatusIconTest, AfterDisableShowDoesNothingUntilEnabledAgain)
{
    enableAndShow();
    icon.disableAndRelease();
    icon.show();

    EXPECT_EQ (icon.delegate, nullptr);
    EXPECT_EQ (log->created, 1);

    icon.enabled = true;
    icon.show();

    EXPECT_EQ (log->created, 2);
    EXPECT_TRUE (log->visible);
}

TEST_F (MenuBarStatusIconTest, DisableAndReleaseFromAnotherThreadReleasesOnTheMessageThread)
{
    enableAndShow();

    callFromOtherThreadWithoutPumping ([this] { icon.disableAndRelease(); });

    EXPECT_FALSE (icon.enabled.load()) << "the flag is cleared on the calling thread";
    EXPECT_EQ (log->destroyed, 0) << "the item belongs to the message thread";

    runPostedTasks();

    EXPECT_EQ (icon.delegate, nullptr);
    EXPECT_EQ (log->destroyed, 1);
    EXPECT_FALSE (log->visible);
}

TEST_F (MenuBarStatusIconTest, DisableAndReleaseFromAnotherThreadSparesANewMicChannelsItem)
{
    enableAndShow();

    callFromOtherThreadWithoutPumping ([this] { icon.disableAndRelease(); });

    // Another instance registers as Mic Channel before the posted task runs.
    icon.enabled = true;
    icon.show();

    runPostedTasks();

    EXPECT_NE (icon.delegate, nullptr);
    EXPECT_EQ (log->destroyed, 0);
    EXPECT_TRUE (log->visible);
}

TEST_F (MenuBarStatusIconTest, ResetForTestingDropsTheItemAndTheFlag)
{
    enableAndShow();
    icon.resetForTesting();

    EXPECT_EQ (icon.delegate, nullptr);
    EXPECT_FALSE (icon.enabled.load());
    EXPECT_EQ (log->liveItems(), 0);
}

//==============================================================================
#if JUCE_LINUX || JUCE_BSD

// Xlib's macros clash with JUCE's names, so it comes after every JUCE header.
#include <X11/Xlib.h>
#include "WindowManagerAtoms.h"

namespace
{
    /** An Xlib connection of the test's own, apart from JUCE's. */
    class XConnection
    {
    public:
        XConnection() : display (open()) {}
        ~XConnection()    { if (display != nullptr) XCloseDisplay (display); }

        Display* get() const    { return display; }

        ::Window root() const    { return DefaultRootWindow (display); }

        juce::String traySelectionName() const
        {
            return "_NET_SYSTEM_TRAY_S" + juce::String (DefaultScreen (display));
        }

        ::Atom atom (const juce::String& name) const
        {
            return XInternAtom (display, name.toRawUTF8(), False);
        }

        /** Top-level windows that are on screen; JUCE's windows are children
            of the root here because nothing reparents them. */
        std::vector<::Window> viewableTopLevelWindows() const
        {
            XSync (display, False);

            ::Window rootReturn = 0, parent = 0;
            ::Window* children = nullptr;
            unsigned int count = 0;
            std::vector<::Window> result;

            if (XQueryTree (display, root(), &rootReturn, &parent, &children, &count) == 0)
                return result;

            for (unsigned int i = 0; i < count; ++i)
            {
                XWindowAttributes attributes {};

                if (XGetWindowAttributes (display, children[i], &attributes) != 0
                     && attributes.map_state == IsViewable)
                    result.push_back (children[i]);
            }

            if (children != nullptr)
                XFree (children);

            return result;
        }

        void provideWindowManagerAtoms() const
        {
            ::provideWindowManagerAtoms (display);
        }

        bool isViewable (::Window window) const
        {
            const auto windows = viewableTopLevelWindows();
            return std::find (windows.begin(), windows.end(), window) != windows.end();
        }

    private:
        // Opening a connection now and then fails once and then works (JUCE
        // retries its own for the same reason).
        static Display* open()
        {
            auto* result = XOpenDisplay (nullptr);
            return result != nullptr ? result : XOpenDisplay (nullptr);
        }

        Display* const display;

        JUCE_DECLARE_NON_COPYABLE (XConnection)
    };

    /** Names the stand-in tray's window, so that a test finding the tray
        taken can tell another test's stand-in from a desktop's tray. */
    constexpr const char* fakeTrayWindowName = "Varnock test tray";

    /** Stands in for a desktop's tray: owns the tray selection on a window of
        its own and collects the dock requests that arrive at that window. */
    class FakeTrayManager
    {
    public:
        FakeTrayManager()
        {
            auto* const display = connection.get();
            window = XCreateSimpleWindow (display, connection.root(), 0, 0, 1, 1, 0, 0, 0);
            XStoreName (display, window, fakeTrayWindowName);
            opcode = connection.atom ("_NET_SYSTEM_TRAY_OPCODE");
            XSetSelectionOwner (display, connection.atom (connection.traySelectionName()), window, CurrentTime);
            XSync (display, False);
        }

        bool ownsSelection() const
        {
            return XGetSelectionOwner (connection.get(), connection.atom (connection.traySelectionName())) == window;
        }

        /** The windows asked to be docked so far, in order. The requester
            syncs after sending, so one round trip of ours brings them all in. */
        const std::vector<::Window>& dockRequests()
        {
            auto* const display = connection.get();
            XSync (display, False);

            while (XPending (display) > 0)
            {
                XEvent event {};
                XNextEvent (display, &event);

                if (event.type == ClientMessage
                     && event.xclient.window == window
                     && event.xclient.message_type == opcode
                     && event.xclient.data.l[1] == 0)
                    requests.push_back ((::Window) event.xclient.data.l[2]);
            }

            return requests;
        }

        /** Waits, as a failure guard only, for a request count to be reached. */
        bool waitForDockRequests (size_t count)
        {
            return TestHelpers::pumpUntil ([&] { return dockRequests().size() >= count; }, 5000);
        }

        const XConnection& x() const    { return connection; }

    private:
        XConnection connection;
        ::Window window = 0;
        ::Atom opcode = 0;
        std::vector<::Window> requests;

        JUCE_DECLARE_NON_COPYABLE (FakeTrayManager)
    };
}

class TrayStatusItemTest : public MenuBarStatusIconTest
{
protected:
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (the test command runs one with Xvfb)";

        MenuBarStatusIconTest::SetUp();
        icon.setDelegateFactory (createPlatformStatusItemDelegate);
        ASSERT_NE (probe.get(), nullptr) << "DISPLAY is set but cannot be opened";
        probe.provideWindowManagerAtoms();

        // Every test here needs the tray free: a desktop's own tray is a
        // reason to skip, but another test's stand-in means two tray tests
        // share the display at once, and skipping then would hide that
        // nothing was checked.
        if (const auto owner = trayOwner(); owner != 0)
        {
            ASSERT_NE (windowName (owner), fakeTrayWindowName)
                << "another test's stand-in tray owns this display's tray: tray tests must not run at the same time on one display";
            GTEST_SKIP() << "this display already has a system tray";
        }
    }

    ::Window trayOwner() const
    {
        return XGetSelectionOwner (probe.get(), probe.atom (probe.traySelectionName()));
    }

    juce::String windowName (::Window window) const
    {
        char* name = nullptr;

        if (XFetchName (probe.get(), window, &name) == 0 || name == nullptr)
            return {};

        const juce::String result (name);
        XFree (name);
        return result;
    }

    XConnection probe;
};

TEST_F (MenuBarStatusIconTest, WithoutADisplayThePlatformMakesNoItem)
{
    const juce::String savedDisplay (std::getenv ("DISPLAY"));
    const auto hadDisplay = std::getenv ("DISPLAY") != nullptr;
    unsetenv ("DISPLAY");

    EXPECT_EQ (createPlatformStatusItemDelegate(), nullptr);

    if (hadDisplay)
        setenv ("DISPLAY", savedDisplay.toRawUTF8(), 1);
}

TEST_F (TrayStatusItemTest, WithoutATrayNoItemAndNoWindowAppear)
{
    const auto windowsBefore = probe.viewableTopLevelWindows();

    EXPECT_EQ (createPlatformStatusItemDelegate(), nullptr);

    icon.enabled = true;
    icon.show();
    icon.setIconState (true);
    TestHelpers::pumpMessages (50);

    EXPECT_EQ (icon.delegate, nullptr);
    EXPECT_EQ (probe.viewableTopLevelWindows(), windowsBefore);
}

TEST_F (TrayStatusItemTest, ItemDocksOnlyWhenShownAndDocksAgainAfterAHide)
{
    FakeTrayManager tray;
    ASSERT_TRUE (tray.ownsSelection());

    auto item = createPlatformStatusItemDelegate();
    ASSERT_NE (item, nullptr);

    TestHelpers::pumpMessages (20);
    EXPECT_TRUE (tray.dockRequests().empty()) << "a new item starts hidden";

    item->showIcon();
    ASSERT_TRUE (tray.waitForDockRequests (1));
    const auto firstWindow = tray.dockRequests().front();
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return tray.x().isViewable (firstWindow); }, 5000));

    // Neither a second show nor image changes may dock again: the button sets
    // the image on every paint and each dock makes the tray rebuild the icon.
    item->showIcon();
    item->setIconState (true);
    item->setIconState (false);
    EXPECT_EQ (tray.dockRequests().size(), 1u);

    item->hideIcon();
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return ! tray.x().isViewable (firstWindow); }, 5000));

    item->setIconState (true);
    item->showIcon();
    ASSERT_TRUE (tray.waitForDockRequests (2));
    const auto secondWindow = tray.dockRequests().back();
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return tray.x().isViewable (secondWindow); }, 5000));

    item.reset();
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return ! tray.x().isViewable (secondWindow); }, 5000));
    EXPECT_EQ (tray.dockRequests().size(), 2u);
}

TEST_F (TrayStatusItemTest, IconShowAndHideDriveTheTray)
{
    FakeTrayManager tray;
    ASSERT_TRUE (tray.ownsSelection());

    icon.enabled = true;
    icon.show();
    ASSERT_NE (icon.delegate, nullptr);
    ASSERT_TRUE (tray.waitForDockRequests (1));

    const auto window = tray.dockRequests().front();
    icon.hide();

    EXPECT_EQ (icon.delegate, nullptr);
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return ! tray.x().isViewable (window); }, 5000));
}

#endif
