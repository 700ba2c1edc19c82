#pragma once

#include <juce_core/juce_core.h>

/** Opens the preset menu, each preset dialog and the settings window on a real
    Mic Channel editor, writes a PNG of each and prints what opening the menu
    (with a few presets and with 1,000) and the settings window cost. Returns
    the number of pictures that could not be written. Message thread only. */
int snapshotPresetsAndSettings (const juce::File& outputFolder, bool withWindow);
