// The preferences file: whatever bytes lie in "Preferences.xml", read as at
// the first use in a process and as on a later reload.
//
// A refused file leaves both preferences as they were; an accepted one is
// written back and read again to the same preferences, and an instance made
// then shows them.

#include "FuzzEnvironment.h"
#include "InstanceChecks.h"
#include "engine/PreferencesManager.h"
#include "engine/SafeXml.h"

#include <cstdint>

namespace
{
    bool isReadAsPreferences (const juce::File& file)
    {
        const auto xml = SafeXml::readFile (file);
        return xml != nullptr && SafeXml::hasTagNameIgnoringCase (*xml, "VRKPreferences");
    }

    bool parameterIsOn (VarnockAudioProcessor& instance, Params::Names key)
    {
        const auto* value = instance.apvts.getRawParameterValue (Params::id (key));
        return value != nullptr && value->load() > 0.5f;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzEnvironment::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    FuzzEnvironment::resetProcessWideState();

    const auto file = PreferencesManager::getPreferencesFile();
    FuzzEnvironment::writeFile (file, data, size);

    auto& preferences = PreferencesManager::getInstance();

    // Both away from their defaults: a refusal that fell back to them would show.
    preferences.toolTipsEnabled = true;
    preferences.menuBarIconVisible = false;
    preferences.loadPreferences();

    const bool toolTips = preferences.toolTipsEnabled;
    const bool menuBarIcon = preferences.menuBarIconVisible;

    if (! isReadAsPreferences (file))
    {
        if (! toolTips || menuBarIcon)
            FuzzEnvironment::fail ("a refused preferences file changed the preferences");

        // Read as at the first use: the defaults stay.
        preferences.resetForTesting();

        if (preferences.toolTipsEnabled || ! preferences.menuBarIconVisible)
            FuzzEnvironment::fail ("a refused preferences file changed the defaults");

        return 0;
    }

    // Read as at the first use in a process, as a new instance's host does.
    preferences.resetForTesting();

    if (preferences.toolTipsEnabled != toolTips || preferences.menuBarIconVisible != menuBarIcon)
        FuzzEnvironment::fail ("a preferences file reads otherwise at the first use than on a reload");

    if (! preferences.savePreferences())
        FuzzEnvironment::fail ("the preferences read from a file could not be written back");

    preferences.resetForTesting();

    if (preferences.toolTipsEnabled != toolTips || preferences.menuBarIconVisible != menuBarIcon)
        FuzzEnvironment::fail ("preferences written back read otherwise");

    auto instance = InstanceChecks::makeInstance();
    InstanceChecks::checkParameters (*instance, "an instance made after a preferences file was read");

    if (parameterIsOn (*instance, Params::Names::toolTipsEnabled) != toolTips
         || parameterIsOn (*instance, Params::Names::menuBarIconVisible) != menuBarIcon)
        FuzzEnvironment::fail ("an instance does not show the preferences read from the file");

    return 0;
}
