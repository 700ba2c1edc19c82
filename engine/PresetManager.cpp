#include "engine/PresetManager.h"

#include "engine/AppliedState.h"
#include "engine/SafeXml.h"
#include "engine/StateBlockValidator.h"
#include "engine/UserFolders.h"

namespace
{
    const char* const rootTag = "VRKPreset";
    const char* const presetVersion = "1.2.3";

    /** Clears the re-entrancy flag on every way out of a load. */
    struct LoadingFlagReset
    {
        std::atomic<bool>& flag;
        ~LoadingFlagReset() { flag = false; }
    };

    bool containsTextElements (const juce::XmlElement& element)
    {
        for (auto* child : element.getChildIterator())
            if (child->isTextElement() || containsTextElements (*child))
                return true;

        return false;
    }

    /** A "base64:" attribute is the framework's form of binary data, which the
        plug-in never writes; the framework trusts the size written in front of
        it, so a few bytes could ask for gigabytes. */
    bool holdsBinaryAttributes (const juce::XmlElement& element)
    {
        for (int i = 0; i < element.getNumAttributes(); ++i)
            if (element.getAttributeName (i).startsWith ("base64:"))
                return true;

        for (auto* child : element.getChildIterator())
            if (holdsBinaryAttributes (*child))
                return true;

        return false;
    }

    /** JUCE turns both "x" and "base64:x" into the property x, and keeps both:
        the next save would then write one of them, the next restore the other. */
    bool namesAPropertyTwice (const juce::ValueTree& tree)
    {
        for (int i = 1; i < tree.getNumProperties(); ++i)
            for (int j = 0; j < i; ++j)
                if (tree.getPropertyName (i) == tree.getPropertyName (j))
                    return true;

        for (const auto& child : tree)
            if (namesAPropertyTwice (child))
                return true;

        return false;
    }

    /** Equal as a preset file carries them: the same types, properties in the
        same order with the same text (or the same bytes), the same children. */
    bool carriesTheSameState (const juce::ValueTree& a, const juce::ValueTree& b)
    {
        if (a.getType() != b.getType() || a.getNumProperties() != b.getNumProperties()
             || a.getNumChildren() != b.getNumChildren())
            return false;

        for (int i = 0; i < a.getNumProperties(); ++i)
        {
            const auto name = a.getPropertyName (i);

            if (name != b.getPropertyName (i))
                return false;

            const auto& valueA = a.getProperty (name);
            const auto& valueB = b.getProperty (name);
            const auto* bytesA = valueA.getBinaryData();
            const auto* bytesB = valueB.getBinaryData();

            if ((bytesA != nullptr) != (bytesB != nullptr)
                 || (bytesA != nullptr ? *bytesA != *bytesB : valueA.toString() != valueB.toString()))
                return false;
        }

        for (int i = 0; i < a.getNumChildren(); ++i)
            if (! carriesTheSameState (a.getChild (i), b.getChild (i)))
                return false;

        return true;
    }
}

PresetManager::PresetManager (PresetTarget& targetToUse, Params::PluginFunctionChoices function)
    : target (targetToUse), pluginFunction (function)
{
    const auto folder = getPresetsDirectory();

    if (! folder.isDirectory())
        folder.createDirectory(); // a failure shows later as failed saves and an empty list
}

juce::File PresetManager::getPresetsDirectory() const
{
    return UserFolders::getPresetsFolder ((int) pluginFunction);
}

juce::String PresetManager::getValidPresetFilename (const juce::String& name)
{
    return name.replaceCharacter (' ', '_')
               .replaceCharacters ("/\\:*?\"<>|", "---------")
           + ".xml";
}

juce::File PresetManager::getPresetFile (const juce::String& name) const
{
    if (name.isEmpty())
        return {};

    const auto folder = getPresetsDirectory();
    const auto fileName = getValidPresetFilename (name);

    // Not getChildFile: it reads a leading "~" as a home folder, so "~x" would
    // name a file outside the preset folder.
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + fileName);

    if (file.getParentDirectory() != folder || file.getFileName() != fileName)
        return {};

    return file;
}

bool PresetManager::savePreset (const juce::String& name)
{
    const auto file = getPresetFile (name);

    if (file == juce::File())
        return false;

    const auto state = target.getParameterState().copyState();
    auto stateXml = state.createXml();

    if (stateXml == nullptr)
        return false;

    juce::XmlElement root (rootTag);
    root.setAttribute ("name", name);
    root.setAttribute ("function", (int) pluginFunction);
    root.setAttribute ("version", presetVersion);
    root.addChildElement (stateXml.release());

    // A preset that would not load as this very state is not saved at all, so
    // a good file of the same name is never replaced by one that is lost.
    if (! readsBackAs (SafeXml::parse (root.toString()).get(), root, state))
        return false;

    // The folder may have been removed since construction.
    const auto folder = file.getParentDirectory();

    if (! folder.isDirectory())
        folder.createDirectory();

    if (! root.writeTo (file) || ! readsBackAs (SafeXml::readFile (file).get(), root, state))
        return false;

    target.setCurrentPresetName (name);
    return true;
}

bool PresetManager::readsBackAs (const juce::XmlElement* read, const juce::XmlElement& written,
                                 const juce::ValueTree& state) const
{
    return read != nullptr
        && read->isEquivalentTo (&written, false)
        && carriesTheSameState (readState (*read, false), state)
        && readState (*read, true).isValid();
}

bool PresetManager::loadPreset (const juce::String& name)
{
    if (isLoading.exchange (true))
        return false;

    const LoadingFlagReset resetFlag { isLoading };

    const auto file = getPresetFile (name);

    if (file == juce::File())
        return false;

    const auto state = readPresetState (file);

    if (! state.isValid())
        return false;

    target.applyPresetState (state);

    auto& parameters = target.getParameterState();

    if (const auto* source = parameters.getRawParameterValue (Params::id (Params::Names::pushToTalkSources));
        source != nullptr && (int) source->load() == (int) TriggerSource::midiController)
    {
        const auto* note = parameters.getRawParameterValue (Params::id (Params::Names::midiKeyCode));
        target.applyMidiTriggerFromPreset (note != nullptr ? (int) note->load() : -1);
    }

    target.setCurrentPresetName (name);
    target.presetLoaded();
    return true;
}

juce::StringArray PresetManager::getPresetNames() const
{
    juce::StringArray names;

    for (const auto& file : getPresetsDirectory().findChildFiles (juce::File::findFiles, false, "*.xml"))
    {
        const auto xml = SafeXml::readFile (file);

        if (xml == nullptr)
            continue;

        // Offered only when choosing the name loads this very file. The file
        // lies in the folder, so its name alone tells (as getPresetFile would).
        const auto name = xml->getStringAttribute ("name");
        const auto fileName = getValidPresetFilename (name);
        const auto leadsHere = juce::File::areFileNamesCaseSensitive() ? file.getFileName() == fileName
                                                                       : file.getFileName().equalsIgnoreCase (fileName);

        if (name.isNotEmpty() && leadsHere && readState (*xml, true).isValid())
            names.add (name);
    }

    names.sort (true);
    return names;
}

juce::String PresetManager::getPresetNameStoredIn (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    const auto xml = SafeXml::readFile (file);

    if (xml == nullptr || ! SafeXml::hasTagNameIgnoringCase (*xml, rootTag))
        return {};

    return xml->getStringAttribute ("name");
}

juce::ValueTree PresetManager::readPresetState (const juce::File& file) const
{
    const auto xml = SafeXml::readFile (file);
    return xml != nullptr ? readState (*xml, true) : juce::ValueTree();
}

juce::ValueTree PresetManager::readState (const juce::XmlElement& xml, bool keepingTheFunction) const
{
    if (! SafeXml::hasTagNameIgnoringCase (xml, rootTag)
         || xml.getIntAttribute ("function", -1) != (int) pluginFunction)
        return {};

    const auto& stateType = StateBlockValidator::stateType();
    const auto* stateXml = SafeXml::findChildIgnoringCase (xml, stateType.toString());

    // A value tree has no text; JUCE would turn it into an invalid child.
    if (stateXml == nullptr || containsTextElements (*stateXml) || holdsBinaryAttributes (*stateXml))
        return {};

    auto state = juce::ValueTree::fromXml (*stateXml);

    // A tag accepted in another case is stored back under the state's own type,
    // so the next saved state is one that the state reader accepts.
    if (! state.hasType (stateType))
    {
        juce::ValueTree renamed (stateType);
        renamed.copyPropertiesAndChildrenFrom (state, nullptr);
        state = renamed;
    }

    // Checked as a host's state is, whole; then only the children the plug-in
    // writes are applied, as from a host: a child of another type would
    // otherwise still set a parameter, the function among them.
    if (! StateBlockValidator::isAcceptableTree (state) || namesAPropertyTwice (state))
        return {};

    auto& parameters = target.getParameterState();
    state = AppliedState::keepWrittenChildren (state, parameters);

    if (keepingTheFunction)
        keepCurrentFunction (state);

    if (! AppliedState::savesWithinLimits (state, parameters))
        return {};

    return state;
}

void PresetManager::keepCurrentFunction (juce::ValueTree& state) const
{
    // The function decides the instance's place in the registry; a preset must
    // not turn a Mic Channel into an Output Channel or the reverse.
    const auto& functionId = Params::id (Params::Names::pluginFunction);
    const auto* current = target.getParameterState().getRawParameterValue (functionId);

    if (current == nullptr || ! state.isValid())
        return;

    // Made once: every listing runs this for each file.
    static const juce::Identifier parameterType ("PARAM"), idProperty ("id"), valueProperty ("value");

    const juce::var value ((double) current->load());
    bool found = false;

    for (auto child : state)
    {
        if (child.hasType (parameterType) && child.getProperty (idProperty).toString() == functionId)
        {
            child.setProperty (valueProperty, value, nullptr);
            found = true;
        }
    }

    if (! found)
        state.appendChild (juce::ValueTree (parameterType, { { idProperty, functionId }, { valueProperty, value } }), nullptr);
}
