/*
 * Draws the dim knob's value box. The constructor loads the box image and sets the colours the
 * slider passes to its text box and the box's editor, so typed text sits on the same image with no
 * outline. drawLabel stretches the image over the label and writes the value, and getLabelFont
 * returns the same font so that an edit looks like the shown value.
 */
#include "editor/DimKnobSliderLookAndFeel.h"

#include "BinaryData.h"
#include "editor/Fonts.h"

DimKnobSliderLookAndFeel::DimKnobSliderLookAndFeel()
    : boxImage (juce::ImageCache::getFromMemory (BinaryData::dbInputWindow_png, BinaryData::dbInputWindow_pngSize))
{
    const juce::Colour valueColour (valueTextColour);
    setColour (valueTextColourId, valueColour);

    // The slider copies these into its value box and the box into its text
    // editor: typed text in the value colour on the box image, which shows
    // through the editor's transparent background; no outline.
    setColour (juce::Slider::textBoxTextColourId, valueColour);
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Slider::textBoxHighlightColourId, valueColour.withAlpha (0.35f));
    setColour (juce::Label::textWhenEditingColourId, valueColour);
    setColour (juce::Label::backgroundWhenEditingColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::highlightedTextColourId, valueColour);
    setColour (juce::CaretComponent::caretColourId, valueColour);
}

DimKnobSliderLookAndFeel::~DimKnobSliderLookAndFeel() = default;

void DimKnobSliderLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto width = label.getWidth();
    const auto height = label.getHeight();

    // A null or zero-sized image would make the scale factors divide by zero, so the box is then
    // drawn as text alone.
    if (boxImage.isValid() && boxImage.getWidth() > 0 && boxImage.getHeight() > 0)
        g.drawImageTransformed (boxImage, juce::AffineTransform::scale ((float) width / (float) boxImage.getWidth(),
                                                                        (float) height / (float) boxImage.getHeight()));

    if (label.isBeingEdited())
        return;

    // The colour is looked up through the label, so a colour set on the label itself wins over the
    // one set here.
    g.setColour (label.findColour (valueTextColourId));
    g.setFont (Fonts::getInstance().getFont ("Inter", valueFontHeight));
    // The text is inset 2 pixels on each side and kept to one line: a 60 x 24 label gives a 56 x
    // 20 area, and jmax keeps a label under 4 pixels from giving a negative size.
    g.drawFittedText (label.getText(),
                      juce::Rectangle<int> (2, 2, juce::jmax (0, width - 4), juce::jmax (0, height - 4)),
                      label.getJustificationType(), 1);
}

juce::Font DimKnobSliderLookAndFeel::getLabelFont (juce::Label&)
{
    return Fonts::getInstance().getFont ("Inter", valueFontHeight);
}
