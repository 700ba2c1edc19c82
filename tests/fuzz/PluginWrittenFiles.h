#pragma once

#include <juce_core/juce_core.h>

/** States, presets and preference files as the plug-in writes them, made by
    its own code on real instances: the seeds of the corpora and the starting
    points of the targets. */
namespace PluginWrittenFiles
{
    /** How many set-ups of an instance there are (no function, Mic Channels,
        Output Channels with various triggers, modes, sizes and names). */
    int getNumSetups();

    /** The plug-in function (0 none, 1 Mic Channel, 2 Output Channel) of a set-up. */
    int getFunctionOfSetup (int setup);

    /** The state block an instance in the set-up saves. */
    juce::MemoryBlock writeState (int setup);

    /** The preset file an instance in the set-up saves under the name. The
        set-up's function decides the preset folder. */
    juce::MemoryBlock writePreset (int setup, const juce::String& name);

    /** The preferences file written for the two preferences. */
    juce::MemoryBlock writePreferences (bool toolTipsEnabled, bool menuBarIconVisible);
}
