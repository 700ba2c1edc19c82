#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <vector>

/** The windows of one instance that live outside its editor and may outlive
    it: settings windows, which hold the processor and its parameters, and
    preset dialogs. The processor closes them all before it goes.

    Message thread only, except hasSettingsWindow(), which any thread may ask. */
class DetachedWindows
{
public:
    enum class Kind
    {
        /** Holds the processor: deleted at once when closed. */
        settings,
        /** Owned by its modal callback: dismissed (result 0) when closed. */
        dialog
    };

    DetachedWindows() = default;
    ~DetachedWindows();

    /** For a settings window, the component that holds the processor: closing
        deletes its top-level window. */
    void add (juce::Component& window, Kind kind);

    /** Called by a window as it goes. */
    void remove (juce::Component& window);

    /** Deletes every settings window and dismisses every dialog still open.
        From another thread it holds the message thread to do so, only when a
        window is open, and waits for it no longer than a destruction does.
        A message thread that does not come runs nothing of ours meanwhile (it
        waits on this thread, say): a settings window, which holds the
        processor, is then deleted on this thread all the same, since it must
        not outlive the processor; a dialog, which holds nothing of it, is
        dismissed when the message thread comes back. */
    void closeAll();

    /** A settings window of this instance is open. */
    bool hasSettingsWindow() const noexcept     { return openSettingsWindows.load() > 0; }

    int getNumOpen();

private:
    struct Entry
    {
        juce::Component::SafePointer<juce::Component> window;
        Kind kind;
    };

    void forgetClosed();
    /** Closes every window: a dialog at once with the message thread held,
        else through a posted message; a settings window at once either way. */
    void closeEntries (bool messageThreadHeld);

    std::vector<Entry> entries;
    std::atomic<int> openSettingsWindows { 0 }, openWindows { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DetachedWindows)
};
