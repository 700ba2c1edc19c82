#pragma once

#include <juce_core/juce_core.h>

/** Where the per-user files of the plug-in live.

    The application folder is "Application Support/Varnock" inside the user's
    Library folder on macOS, and "$XDG_CONFIG_HOME/Varnock" (by default
    "~/.config/Varnock") elsewhere. Preset folders and the preferences file lie
    inside it. */
namespace UserFolders
{
    /** The folder that holds the preferences file and the preset folders. */
    juce::File getApplicationFolder();

    /** "Presets/MicChannel" for a Mic Channel (1), "Presets/OutputChannel" for any other function. */
    juce::File getPresetsFolder (int pluginFunction);

    /** "Preferences.xml" in the application folder. */
    juce::File getPreferencesFile();

    /** Makes getApplicationFolder() return the given folder, so that tests never
        touch the user's own files; a default-constructed File restores the real one. */
    void setRootForTesting (const juce::File& applicationFolder);
}
