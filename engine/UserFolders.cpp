/*
 * Resolves where the plug-in's per-user files live. getApplicationFolder returns a test override
 * when one is set, and otherwise the platform's configuration folder plus "Varnock". The presets
 * folders and the preferences file are built below that folder. The override is one shared File
 * guarded by a mutex, so tests may set it from any thread while the folders are read.
 */
#include "engine/UserFolders.h"

#include <cstdlib>
#include <mutex>

namespace
{
    std::mutex testRootLock;
    // An empty File means no override is in place. setRootForTesting writes it and
    // getApplicationFolder reads it, each under testRootLock.
    juce::File testRoot;

    juce::File getUserConfigurationFolder()
    {
       #if JUCE_MAC || JUCE_IOS
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                   .getChildFile ("Application Support");
       #elif JUCE_LINUX || JUCE_BSD
        // JUCE's own lookup ignores the XDG_CONFIG_HOME variable; the XDG rules
        // also say a relative value is to be ignored.
        if (const auto* configHome = std::getenv ("XDG_CONFIG_HOME"))
        {
            const auto path = juce::String::fromUTF8 (configHome);

            if (path.startsWithChar ('/'))
                return juce::File (path);
        }

        return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (".config");
       #else
        return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
       #endif
    }
}

juce::File UserFolders::getApplicationFolder()
{
    {
        const std::lock_guard<std::mutex> lock (testRootLock);

        if (testRoot != juce::File())
            return testRoot;
    }

    return getUserConfigurationFolder().getChildFile ("Varnock");
}

juce::File UserFolders::getPresetsFolder (int pluginFunction)
{
    // Only function 1 maps to MicChannel. A function of 0, 2 or any other value gives
    // OutputChannel.
    return getApplicationFolder().getChildFile ("Presets")
                                 .getChildFile (pluginFunction == 1 ? "MicChannel" : "OutputChannel");
}

juce::File UserFolders::getPreferencesFile()
{
    return getApplicationFolder().getChildFile ("Preferences.xml");
}

void UserFolders::setRootForTesting (const juce::File& applicationFolder)
{
    const std::lock_guard<std::mutex> lock (testRootLock);
    testRoot = applicationFolder;
}
