#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

/** The text a preset button shows for the processor's current preset name.

    It listens to the tree the current-preset property refers to and tells its
    Values on every property change there, since a parameter write can come
    with a state replacement that also brings a new name. It listens to the
    property's own tree object, so when the processor re-points the property at
    a replaced state (ValueTreePropertyWithDefault::referTo) the source follows
    and tells its Values at once. The processor must therefore keep the same
    property object for its whole life. */
class PresetNameValueSource : public juce::Value::ValueSource,
                              private juce::ValueTree::Listener
{
public:
    /** The property is not owned; the processor outlives every editor. */
    explicit PresetNameValueSource (juce::ValueTreePropertyWithDefault& currentPresetProperty);
    ~PresetNameValueSource() override;

    /** The display text of the current name. */
    juce::var getValue() const override;

    /** Stores the full name into the property. */
    void setValue (const juce::var& newValue) override;

    /** "PRESETS" for an empty name; otherwise the name, cut to its first 15
        characters (code points) followed by "..." when longer. */
    static juce::String getDisplayText (const juce::String& presetName);

    static constexpr int maxShownCharacters = 15;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override;
    void valueTreeRedirected (juce::ValueTree&) override;

    /** The Values and their listeners (the buttons) live on the message thread,
        but the tree also changes on the host's threads: its state save flushes
        the parameters into it, and a restore replaces it. */
    void tellValues();

    /** Brings a change made on another thread to the message thread. */
    struct MessageThreadNotice : public juce::AsyncUpdater
    {
        explicit MessageThreadNotice (PresetNameValueSource& s) : source (s) {}
        void handleAsyncUpdate() override   { source.sendChangeMessage (true); }
        PresetNameValueSource& source;
    };

    juce::ValueTreePropertyWithDefault* presetProperty;
    MessageThreadNotice messageThreadNotice { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetNameValueSource)
};
