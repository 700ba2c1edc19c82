#include "editor/DetachedWindows.h"

#include <algorithm>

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

    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        closeAllOnMessageThread();
        return;
    }

    const juce::MessageManagerLock lock;
    closeAllOnMessageThread();
}

void DetachedWindows::closeAllOnMessageThread()
{
    // Deleting a window may run code that adds or closes another one.
    auto toClose = std::move (entries);
    entries.clear();
    openWindows = 0;
    openSettingsWindows = 0;

    for (auto& entry : toClose)
    {
        auto* window = entry.window.getComponent();

        if (window == nullptr)
            continue;

        if (entry.kind == Kind::settings)
        {
            // The framework's modal manager lets go of a window deleted under it.
            delete window->getTopLevelComponent();
        }
        else
        {
            window->setVisible (false);
            window->exitModalState (0);
        }
    }
}
