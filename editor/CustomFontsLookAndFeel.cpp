/*
 * Puts the palette's accent and main text colours on the framework's dark scheme, then gives
 * labels and text editors that main text colour.
 */
#include "editor/CustomFontsLookAndFeel.h"

#include "editor/Palette.h"

CustomFontsLookAndFeel::CustomFontsLookAndFeel()
{
    setColour (Palette::accentColourId, Palette::accentColour);
    setColour (Palette::mainTextColourId, Palette::mainTextColour);

    const auto mainText = findColour (Palette::mainTextColourId);
    setColour (juce::Label::textColourId, mainText);
    setColour (juce::Label::textWhenEditingColourId, mainText);
    setColour (juce::TextEditor::textColourId, mainText);
}

CustomFontsLookAndFeel::~CustomFontsLookAndFeel() = default;
