#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Writes a picture of the Output Channel window at three dim levels with its
    meters at three levels (-60 dB with silence, -20 dB with -30 dB, 0 dB
    with full scale), checks the frame and the lit bulbs each shows, and
    prints what the open window costs the message thread with no audio and
    with a moving signal. Message thread only. Returns the number of pictures
    that could not be written or did not show what they should. */
int snapshotOutputChannelStates (const juce::File& outputFolder, bool withWindow,
                                 const std::function<bool (const juce::Image&, const juce::File&)>& writePng);
