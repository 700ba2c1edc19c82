#pragma once

#include "editor/CustomFontsLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Draws a dropdown menu as one of the embedded pill images with the chosen item's
    text over it, and its popup list on a dark image background. */
class CustomDropdownMenuLookAndFeel : public juce::LookAndFeel_V4
{
public:
    enum ImageMode
    {
        functionImage = 0,
        outputFunctionImage = 1,
        triggerImage = 2
    };

    CustomDropdownMenuLookAndFeel();
    ~CustomDropdownMenuLookAndFeel() override;

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                            bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                            bool hasSubMenu, const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;

    /** The image the closed menu shows for the current mode; null when missing. */
    const juce::Image& getImageForMode() const noexcept;

    CustomFontsLookAndFeel customFonts;
    juce::Image functionMenuImage, outputFunctionMenuImage, triggerMenuImage;
    juce::Image popupBackground;
    int imageMode = functionImage;

    static constexpr juce::uint32 missingImageColour = 0xff555555;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomDropdownMenuLookAndFeel)
};

/** The editor's dropdown list. It passes the pointer's entry and exit on to the
    tool tips of the editor it sits in, since its label child would otherwise
    take the entry event. */
class CustomDropdownMenu : public juce::ComboBox
{
public:
    CustomDropdownMenu();
    ~CustomDropdownMenu() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    void setImageMode (int newMode);
    int getImageMode() const noexcept       { return lookAndFeel.imageMode; }

    CustomDropdownMenuLookAndFeel lookAndFeel;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomDropdownMenu)
};
