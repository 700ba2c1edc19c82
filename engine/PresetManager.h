#pragma once

#include "engine/Params.h"
#include "engine/PresetTarget.h"

#include <atomic>

/** The preset files of one plug-in function: one XML file per preset, root
    "VRKPreset", in that function's preset folder.

    Files in the folder are untrusted: they are read with SafeXml, their state
    must pass the same checks as a host's state block, only the children the
    plug-in writes are applied (see AppliedState), and a file of the other
    function never applies; no load changes the instance's function.
    Message thread only. */
class PresetManager
{
public:
    PresetManager (PresetTarget& target, Params::PluginFunctionChoices function);

    /** The folder of this function's presets, computed on each call. */
    juce::File getPresetsDirectory() const;

    /** The file name of a preset name: spaces become "_", each of / \ : * ? " < > |
        becomes "-", and ".xml" is appended. */
    static juce::String getValidPresetFilename (const juce::String& name);

    /** The file of a preset name, always directly inside the preset folder; a
        default-constructed File when the name cannot give one. */
    juce::File getPresetFile (const juce::String& name) const;

    /** Writes the current parameter state as the named preset (replacing a file
        of the same name) and makes the name current. False, with the current
        name unchanged, for an empty name, when the file could not be written or
        does not read back as the same state. A state that could not be read back
        leaves an existing file of that name untouched. */
    bool savePreset (const juce::String& name);

    /** Applies the named preset; false, with nothing changed, when the file is
        missing or refused, or while another load runs on this manager. */
    bool loadPreset (const juce::String& name);

    /** The "name" of every preset file in the folder that loadPreset would load
        under that name, sorted ignoring case. */
    juce::StringArray getPresetNames() const;

    /** The "name" a preset file holds; empty when the file is missing or is not
        a readable preset. Lets a save see that another preset's file would be
        replaced ("A B" and "A_B" share one). */
    static juce::String getPresetNameStoredIn (const juce::File& file);

    Params::PluginFunctionChoices getPluginFunction() const noexcept { return pluginFunction; }

private:
    juce::ValueTree readPresetState (const juce::File& file) const;

    /** The state a preset document holds, refused as a load refuses it; with
        keepingTheFunction, with the instance's function put in, as a load applies it. */
    juce::ValueTree readState (const juce::XmlElement& presetXml, bool keepingTheFunction) const;

    /** True when the document read back is the one written and loads as the state it was written from. */
    bool readsBackAs (const juce::XmlElement* read, const juce::XmlElement& written, const juce::ValueTree& state) const;

    void keepCurrentFunction (juce::ValueTree& state) const;

    PresetTarget& target;
    const Params::PluginFunctionChoices pluginFunction;
    std::atomic<bool> isLoading { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
