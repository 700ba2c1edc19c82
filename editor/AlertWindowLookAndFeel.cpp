/*
 * Styles the plug-in's dialogs. The constructor fixes the colours once and caches the background
 * image. drawAlertBox paints that image stretched over the whole window, or a plain fill when the
 * image is missing. It then draws a one-pixel frame and the text layout on top. Every font query
 * returns "Inter" from the shared Fonts instance at one of the two fixed heights.
 */
#include "editor/AlertWindowLookAndFeel.h"

#include "BinaryData.h"
#include "editor/Fonts.h"
#include "editor/Palette.h"

AlertWindowLookAndFeel::AlertWindowLookAndFeel()
{
    // The image cache may hand back an invalid image; drawAlertBox checks for that rather than
    // relying on it.
    background = juce::ImageCache::getFromMemory (BinaryData::backgroundDropdownsAll_png,
                                                  BinaryData::backgroundDropdownsAll_pngSize);

    // The custom-fonts look-and-feel is queried only for the palette's main text colour.
    const auto mainText = customFonts.findColour (Palette::mainTextColourId);
    const juce::Colour black (0xff000000), darkGrey (0xff555555);

    setColour (juce::AlertWindow::backgroundColourId, black);
    setColour (juce::AlertWindow::textColourId, mainText);
    setColour (juce::AlertWindow::outlineColourId, darkGrey);
    setColour (juce::TextButton::textColourOffId, mainText);
    setColour (juce::TextEditor::backgroundColourId, black);
    setColour (juce::TextEditor::textColourId, mainText);
    setColour (juce::TextEditor::outlineColourId, darkGrey);
    setColour (juce::ComboBox::backgroundColourId, black);
    setColour (juce::ComboBox::textColourId, mainText);
    setColour (juce::ComboBox::outlineColourId, darkGrey);
}

AlertWindowLookAndFeel::~AlertWindowLookAndFeel() = default;

// The button height is ignored, so every button uses the same text height.
juce::Font AlertWindowLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return Fonts::getInstance().getFont ("Inter", textHeight);
}

void AlertWindowLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert,
                                           const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout)
{
    // The box starts at the window's own origin and covers all of it. stretchToFit then scales the
    // image to the window whatever its aspect ratio.
    const auto bounds = juce::Rectangle<int> (alert.getWidth(), alert.getHeight());

    if (background.isValid())
        g.drawImage (background, bounds.toFloat(), juce::RectanglePlacement::stretchToFit);
    else
        g.fillAll (alert.findColour (juce::AlertWindow::backgroundColourId));

    // The frame is drawn after the background, so the image never covers it.
    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    g.drawRect (bounds, 1);

    // The text is drawn last, inside the area the framework laid out. Nothing is drawn for an
    // icon.
    textLayout.draw (g, textArea.toFloat());
}

juce::Font AlertWindowLookAndFeel::getAlertWindowTitleFont()
{
    return Fonts::getInstance().getFont ("Inter", titleHeight);
}

juce::Font AlertWindowLookAndFeel::getAlertWindowMessageFont()
{
    return Fonts::getInstance().getFont ("Inter", textHeight);
}

juce::Font AlertWindowLookAndFeel::getAlertWindowFont()
{
    return Fonts::getInstance().getFont ("Inter", textHeight);
}
