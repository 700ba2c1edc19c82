#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>

/** The user's two process-wide preferences (tool tips, menu-bar icon), kept in
    "Preferences.xml" in the application folder.

    The file is read once, at the first getInstance(); each change is written
    back whole. A missing, hostile or unreadable file leaves the defaults, and a
    failed write changes nothing but the file; both are silent. The fields are
    atomics because hosts call parameter callbacks on their own threads. */
class PreferencesManager
{
public:
    static PreferencesManager& getInstance();

    /** Reads the file into the fields; fields keep their values when it is missing or refused. */
    void loadPreferences();

    /** Writes both fields to the file, creating its folder when missing; true when written. */
    bool savePreferences();

    /** Where the preferences live. */
    static juce::File getPreferencesFile();

    /** Puts the fields back to their defaults and reads the file again, as at
        the first use in a process; for tests that point the folders elsewhere. */
    void resetForTesting();

    std::atomic<bool> toolTipsEnabled { false };
    std::atomic<bool> menuBarIconVisible { true };

private:
    PreferencesManager();

    /** Keeps whole-file writes and reads from interleaving across threads. */
    std::mutex fileLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PreferencesManager)
};
