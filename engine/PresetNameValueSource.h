#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

/** The text a preset button shows for the processor's current preset name.

    It listens to the tree the current-preset property refers to and tells its
    Values on every property change there, since a parameter write can come
    with a state replacement that also brings a new name. It listens to the
    property's own tree object, so when the processor re-points the property at
    a replaced state the source follows and tells its Values at once. The
    processor must therefore keep the same property object for its whole life.

    A host may replace the state on its own thread while the buttons read the
    name on the message thread: whoever re-points a property that sources show
    does it through repoint(), and every read and write of such a property goes
    through the same lock, so no reader meets a handle being reassigned or the
    tree it held being freed. */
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

    /** Points the property at another tree, under the lock the sources read with. */
    static void repoint (juce::ValueTreePropertyWithDefault& property, const juce::ValueTree& newTree);

    /** The full name the property holds, and a new one for it, under the same lock. */
    static juce::String readName (juce::ValueTreePropertyWithDefault& property);
    static void writeName (juce::ValueTreePropertyWithDefault& property, const juce::var& name);

private:
    /** One for the process: properties are re-pointed rarely, and only a
        source's reads on the message thread ever wait for it. Recursive: a
        source told on the message thread reads again from inside a write. */
    static juce::CriticalSection& getLock();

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
