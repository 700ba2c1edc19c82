#include "engine/PresetNameValueSource.h"

#include "engine/MessageThread.h"

PresetNameValueSource::PresetNameValueSource (juce::ValueTreePropertyWithDefault& currentPresetProperty)
    : presetProperty (&currentPresetProperty)
{
    // Made by a preset button, on the message thread: changes there are told at once.
    MessageThread::rememberIfCurrent();
    presetProperty->getValueTree().addListener (this);
}

PresetNameValueSource::~PresetNameValueSource()
{
    presetProperty->getValueTree().removeListener (this);
}

juce::var PresetNameValueSource::getValue() const
{
    auto& tree = presetProperty->getValueTree();
    const auto& key = presetProperty->getPropertyID();
    const auto name = tree.hasProperty (key) ? tree.getProperty (key).toString() : juce::String();

    return getDisplayText (name);
}

void PresetNameValueSource::setValue (const juce::var& newValue)
{
    presetProperty->setValue (newValue, presetProperty->getUndoManager());
}

juce::String PresetNameValueSource::getDisplayText (const juce::String& presetName)
{
    if (presetName.isEmpty())
        return "PRESETS";

    if (presetName.length() <= maxShownCharacters)
        return presetName;

    return presetName.substring (0, maxShownCharacters) + "...";
}

void PresetNameValueSource::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    tellValues();
}

void PresetNameValueSource::valueTreeRedirected (juce::ValueTree&)
{
    // A replaced state brings its own name, and may set no property to say so.
    tellValues();
}

void PresetNameValueSource::tellValues()
{
    if (MessageThread::isCurrent())
    {
        messageThreadNotice.cancelPendingUpdate();
        sendChangeMessage (true);
    }
    else
    {
        messageThreadNotice.triggerAsyncUpdate();
    }
}
