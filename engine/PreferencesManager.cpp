/*
 * Keeps the process-wide tool-tip and menu-bar preferences in one lazily made instance. It reads
 * the XML file once, on construction, and each save writes both fields back whole, with a mutex
 * serialising file access.
 */
#include "engine/PreferencesManager.h"

#include "engine/SafeXml.h"
#include "engine/UserFolders.h"

namespace
{
    const char* const preferencesRootTag = "VRKPreferences";
    const char* const toolTipsAttribute = "toolTipsEnabled";
    const char* const menuBarIconAttribute = "menuBarIconVisible";
}

PreferencesManager::PreferencesManager()
{
    loadPreferences();
}

PreferencesManager& PreferencesManager::getInstance()
{
    // A function-local static, so the first call builds it and loads the file; C++ makes that
    // initialisation thread-safe.
    static PreferencesManager instance;
    return instance;
}

juce::File PreferencesManager::getPreferencesFile()
{
    return UserFolders::getPreferencesFile();
}

void PreferencesManager::loadPreferences()
{
    const std::lock_guard<std::mutex> lock (fileLock);

    const auto xml = SafeXml::readFile (getPreferencesFile());

    // A missing, unparsable or wrongly tagged file leaves the fields as they were.
    if (xml == nullptr || ! SafeXml::hasTagNameIgnoringCase (*xml, preferencesRootTag))
        return;

    toolTipsEnabled = xml->getBoolAttribute (toolTipsAttribute, false);
    menuBarIconVisible = xml->getBoolAttribute (menuBarIconAttribute, true);
}

bool PreferencesManager::savePreferences()
{
    // The element is built before the lock, so only the file access is serialised.
    juce::XmlElement root (preferencesRootTag);
    root.setAttribute (toolTipsAttribute, toolTipsEnabled.load() ? 1 : 0);
    root.setAttribute (menuBarIconAttribute, menuBarIconVisible.load() ? 1 : 0);

    const std::lock_guard<std::mutex> lock (fileLock);

    const auto file = getPreferencesFile();
    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory() && folder.createDirectory().failed())
        return false;

    return root.writeTo (file);
}

void PreferencesManager::resetForTesting()
{
    // Defaults are restored first, so that a missing file leaves the defaults rather than earlier
    // values.
    toolTipsEnabled = false;
    menuBarIconVisible = true;
    loadPreferences();
}
