#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Writes a picture of each state of the Mic Channel window a user works
    with (the button's faces, Auto passing, Latch barred, the trigger strip
    learning and locked, the compact view at both ends) and prints what the
    push-to-talk path and the window at rest cost. Message thread only.
    Returns the number of pictures that could not be written. */
int snapshotMicChannelStates (const juce::File& outputFolder, bool withWindow,
                              const std::function<bool (const juce::Image&, const juce::File&)>& writePng);
