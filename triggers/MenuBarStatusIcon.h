#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

/** The platform side of the status item: holds the item and its two images.
    Destroying a delegate removes its item from the desktop. A new item starts
    hidden with the off image. Used on the message thread only. */
class StatusItemDelegate
{
public:
    virtual ~StatusItemDelegate() = default;

    virtual void setIconState (bool on) = 0;
    virtual void showIcon() = 0;
    virtual void hideIcon() = 0;
};

/** The process's one status item: a lamp lit while the Mic Channel talks.

    show() and hide() act only on the message thread. The item may exist only
    while `enabled` is set, which the registry sets when an instance becomes the
    Mic Channel and that instance clears when it goes. */
class MenuBarStatusIcon
{
public:
    using DelegateFactory = std::function<std::unique_ptr<StatusItemDelegate>()>;

    static MenuBarStatusIcon& getInstance();

    ~MenuBarStatusIcon();

    /** Message thread only: creates the item when enabled and none exists, then shows it. */
    void show();

    /** Message thread only: hides the item and releases it. */
    void hide();

    /** Lights or darkens the lamp when an item exists. Message thread only. */
    void setIconState (bool on);

    /** Called by the Mic Channel instance as it goes, on whatever thread
        destroys it: clears `enabled` and releases the item on the message
        thread, unless another instance has enabled it again by then. */
    void disableAndRelease();

    /** The platform's item by default; tests put a recording double here. */
    void setDelegateFactory (DelegateFactory newFactory);

    /** Forgets every item and flag, as at load; for tests of process-wide state. */
    void resetForTesting();

    std::unique_ptr<StatusItemDelegate> delegate;
    std::atomic<bool> enabled { false };

private:
    MenuBarStatusIcon();

    static bool isOnMessageThread();

    DelegateFactory factory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuBarStatusIcon)
};

/** The platform's status item, or null when the desktop has no place for one. */
std::unique_ptr<StatusItemDelegate> createPlatformStatusItemDelegate();
