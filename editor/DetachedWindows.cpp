#include "editor/DetachedWindows.h"

#include "engine/MessageThreadHold.h"

#include <algorithm>

namespace
{
    /** As long as a destruction waits for the message thread. */
    constexpr int messageThreadTimeoutMs = 500;
}

DetachedWindows::~DetachedWindows()
{
    closeAll();
}

void DetachedWindows::add (juce::Component& window, Kind kind)
{
    forgetClosed();
    entries.push_back ({ &window, kind });
    forgetClosed();
}

void DetachedWindows::remove (juce::Component& window)
{
    entries.erase (std::remove_if (entries.begin(), entries.end(),
                                   [&window] (const Entry& e) { return e.window == &window; }),
                   entries.end());
    forgetClosed();
}

int DetachedWindows::getNumOpen()
{
    forgetClosed();
    return (int) entries.size();
}

void DetachedWindows::forgetClosed()
{
    entries.erase (std::remove_if (entries.begin(), entries.end(),
                                   [] (const Entry& e) { return e.window == nullptr; }),
                   entries.end());

    openWindows = (int) entries.size();
    openSettingsWindows = (int) std::count_if (entries.begin(), entries.end(),
                                               [] (const Entry& e) { return e.kind == Kind::settings; });
}

void DetachedWindows::closeAll()
{
    if (openWindows.load() == 0)
        return;

    // The message thread, or a thread that holds it already (a destruction's hold).
    if (juce::MessageManager::existsAndIsLockedByCurrentThread())
    {
        closeEntries (true);
        return;
    }

    MessageThreadHold hold;
    hold.takeFromAnotherThread (messageThreadTimeoutMs);

    closeEntries (hold.isHeld());
}

void DetachedWindows::closeEntries (bool messageThreadHeld)
{
    // Deleting a window may run code that adds or closes another one.
    auto toClose = std::move (entries);
    entries.clear();
    openWindows = 0;
    openSettingsWindows = 0;

    const auto dismiss = [] (juce::Component& dialog)
    {
        dialog.setVisible (false);
        dialog.exitModalState (0);
    };

    for (auto& entry : toClose)
    {
        if (entry.kind == Kind::settings)
        {
            // Left open, it would touch the processor that goes next, as it is
            // drawn, clicked or deleted: without the message thread it goes
            // all the same, since a thread away for the whole wait is not in
            // the window's code either. The framework's modal manager lets go
            // of a window deleted under it.
            if (auto* window = entry.window.getComponent())
                delete window->getTopLevelComponent();
        }
        else if (messageThreadHeld)
        {
            if (auto* dialog = entry.window.getComponent())
                dismiss (*dialog);
        }
        else
        {
            // A dialog holds nothing of the processor: it can wait for the message thread.
            juce::MessageManager::callAsync ([window = entry.window, dismiss]
            {
                if (auto* dialog = window.getComponent())
                    dismiss (*dialog);
            });
        }
    }
}
