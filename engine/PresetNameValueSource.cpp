/*
 * Presents the current preset name as a juce::Value for a preset button: reads give the shortened
 * display text, writes store the full name, and each name change notifies the attached Values.
 */
#include "engine/PresetNameValueSource.h"

PresetNameValueSource::PresetNameValueSource (CurrentPresetName& currentPresetName)
    : name (currentPresetName)
{
    name.addListener (this);
}

PresetNameValueSource::~PresetNameValueSource()
{
    name.removeListener (this);
}

juce::var PresetNameValueSource::getValue() const
{
    return getDisplayText (name.get());
}

void PresetNameValueSource::setValue (const juce::var& newValue)
{
    name.set (newValue.toString());
}

juce::String PresetNameValueSource::getDisplayText (const juce::String& presetName)
{
    if (presetName.isEmpty())
        return "PRESETS";

    if (presetName.length() <= maxShownCharacters)
        return presetName;

    // A 20-character name shows its first 15 plus "...".
    return presetName.substring (0, maxShownCharacters) + "...";
}

void PresetNameValueSource::presetNameChanged()
{
    // True notifies the Values at once instead of posting a message.
    sendChangeMessage (true);
}
