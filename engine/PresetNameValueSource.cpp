#include "engine/PresetNameValueSource.h"

#include "engine/MessageThread.h"

PresetNameValueSource::PresetNameValueSource (juce::ValueTreePropertyWithDefault& currentPresetProperty)
    : presetProperty (&currentPresetProperty)
{
    // Made by a preset button, on the message thread: changes there are told at once.
    MessageThread::rememberIfCurrent();

    const juce::ScopedLock sl (getLock());
    presetProperty->getValueTree().addListener (this);
}

PresetNameValueSource::~PresetNameValueSource()
{
    const juce::ScopedLock sl (getLock());
    presetProperty->getValueTree().removeListener (this);
}

juce::CriticalSection& PresetNameValueSource::getLock()
{
    static juce::CriticalSection lock;
    return lock;
}

juce::var PresetNameValueSource::getValue() const
{
    return getDisplayText (readName (*presetProperty));
}

void PresetNameValueSource::setValue (const juce::var& newValue)
{
    writeName (*presetProperty, newValue);
}

void PresetNameValueSource::repoint (juce::ValueTreePropertyWithDefault& property, const juce::ValueTree& newTree)
{
    // Only the tree changes: the key, default and undo manager stay, and the
    // listeners on the property's tree object move with it (and are told).
    const juce::ScopedLock sl (getLock());
    property.getValueTree() = newTree;
}

juce::String PresetNameValueSource::readName (juce::ValueTreePropertyWithDefault& property)
{
    const juce::ScopedLock sl (getLock());
    auto& tree = property.getValueTree();
    const auto& key = property.getPropertyID();

    return tree.hasProperty (key) ? tree.getProperty (key).toString() : juce::String();
}

void PresetNameValueSource::writeName (juce::ValueTreePropertyWithDefault& property, const juce::var& name)
{
    const juce::ScopedLock sl (getLock());
    property.setValue (name, property.getUndoManager());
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
