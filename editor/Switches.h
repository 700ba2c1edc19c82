#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The image toggle button of the behaviour section, the compact-mode switch
    and the settings window. */
class Switches : public juce::ToggleButton
{
public:
    Switches() = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Switches)
};
