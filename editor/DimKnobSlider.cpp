#include "editor/DimKnobSlider.h"

DimKnobSlider::DimKnobSlider()
    : juce::Slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow)
{
}

DimKnobSlider::~DimKnobSlider() = default;

void DimKnobSlider::setFilmstripImage (const juce::Image& image, int frameCount)
{
    filmstrip = image;
    numFrames = frameCount;
    frameHeight = (image.isValid() && frameCount > 0) ? image.getHeight() / frameCount : 0;
    repaint();
}

void DimKnobSlider::paint (juce::Graphics& g)
{
    if (! filmstrip.isValid() || numFrames <= 0 || frameHeight <= 0)
        return;

    const auto proportion = juce::jlimit (0.0, 1.0, valueToProportionOfLength (getValue()));
    const auto frame = juce::jlimit (0, numFrames - 1, (int) (proportion * (numFrames - 1) + 0.5));
    const auto size = juce::jmin (getWidth(), getHeight());

    g.drawImage (filmstrip, (getWidth() - size) / 2, 0, size, size,
                 0, frame * frameHeight, filmstrip.getWidth(), frameHeight);
}
