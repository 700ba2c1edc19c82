#include "triggers/MenuBarStatusIcon.h"

namespace
{
    /** Hides the item first so that it leaves the screen before its holder goes,
        whatever order the platform tears things down in. */
    void releaseItem (std::unique_ptr<StatusItemDelegate>& item)
    {
        if (item == nullptr)
            return;

        item->hideIcon();
        item.reset();
    }
}

MenuBarStatusIcon& MenuBarStatusIcon::getInstance()
{
    static MenuBarStatusIcon instance;
    return instance;
}

MenuBarStatusIcon::MenuBarStatusIcon()
    : factory (createPlatformStatusItemDelegate)
{
}

MenuBarStatusIcon::~MenuBarStatusIcon()
{
    // At process exit the windowing system may already be gone; an item that
    // cannot be taken down safely is left to the end of the process.
    if (isOnMessageThread())
        releaseItem (delegate);
    else
        (void) delegate.release();
}

bool MenuBarStatusIcon::isOnMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

void MenuBarStatusIcon::show()
{
    if (! isOnMessageThread() || ! enabled.load())
        return;

    if (delegate == nullptr)
    {
        delegate = factory != nullptr ? factory() : nullptr;

        if (delegate == nullptr)
            return;
    }

    delegate->showIcon();
}

void MenuBarStatusIcon::hide()
{
    if (! isOnMessageThread())
        return;

    releaseItem (delegate);
}

void MenuBarStatusIcon::setIconState (bool on)
{
    if (isOnMessageThread() && delegate != nullptr)
        delegate->setIconState (on);
}

void MenuBarStatusIcon::disableAndRelease()
{
    enabled = false;

    if (isOnMessageThread())
    {
        releaseItem (delegate);
        return;
    }

    // A new Mic Channel instance may register before the task runs; its item
    // must survive, so the task looks at the flag again rather than trusting
    // the moment it was posted.
    juce::MessageManager::callAsync ([]
    {
        auto& icon = getInstance();

        if (! icon.enabled.load())
            releaseItem (icon.delegate);
    });
}

void MenuBarStatusIcon::setDelegateFactory (DelegateFactory newFactory)
{
    factory = std::move (newFactory);
}

void MenuBarStatusIcon::resetForTesting()
{
    releaseItem (delegate);
    enabled = false;
    factory = createPlatformStatusItemDelegate;
}
