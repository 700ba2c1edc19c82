#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The framework's dark scheme plus the palette: the colour source of every
    custom look-and-feel of the editor, and the look of the settings window. */
class CustomFontsLookAndFeel : public juce::LookAndFeel_V4
{
public:
    CustomFontsLookAndFeel();
    ~CustomFontsLookAndFeel() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomFontsLookAndFeel)
};
