#pragma once

#include "engine/CurrentPresetName.h"

#include <juce_data_structures/juce_data_structures.h>

/** The text a preset button shows for the instance's current preset name.

    It listens to the instance's CurrentPresetName, never to the parameter
    state itself: the host's threads walk that state's listeners while they
    save it, and a button made or dropped as the window opens or closes would
    change them under the walk. Message thread only. */
class PresetNameValueSource : public juce::Value::ValueSource,
                              private CurrentPresetName::Listener
{
public:
    /** The name is not owned; the processor outlives every editor. */
    explicit PresetNameValueSource (CurrentPresetName& currentPresetName);
    ~PresetNameValueSource() override;

    /** The display text of the current name. */
    juce::var getValue() const override;

    /** Stores the full name. */
    void setValue (const juce::var& newValue) override;

    /** "PRESETS" for an empty name; otherwise the name, cut to its first 15
        characters (code points) followed by "..." when longer. */
    static juce::String getDisplayText (const juce::String& presetName);

    static constexpr int maxShownCharacters = 15;

private:
    void presetNameChanged() override;

    CurrentPresetName& name;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetNameValueSource)
};
