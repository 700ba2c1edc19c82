#pragma once

#include "editor/CustomFontsLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The look of the plug-in's own dialogs: the popup lists' dark image behind
    everything, a thin dark-grey frame, black fields, the palette's text colour
    and "Inter" at fixed heights. No icon is drawn, whatever the dialog asks for.

    One instance per dialog, made and destroyed with it; the window must let go
    of it first. */
class AlertWindowLookAndFeel : public juce::LookAndFeel_V4
{
public:
    AlertWindowLookAndFeel();
    ~AlertWindowLookAndFeel() override;

    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;

    static constexpr float titleHeight = 18.0f, textHeight = 16.0f;

    /** Replaces the background; a null image gives the plain black box. */
    void setBackground (const juce::Image& newBackground)  { background = newBackground; }

private:
    juce::Image background;
    CustomFontsLookAndFeel customFonts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AlertWindowLookAndFeel)
};
