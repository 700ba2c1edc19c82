#include "editor/Switches.h"

Switches::Switches()
{
    repaint();
}

Switches::~Switches() = default;

void Switches::setImages (const juce::Image& newOnImage, const juce::Image& newOffImage)
{
    onImage = newOnImage;
    offImage = newOffImage;
    repaint();
}

juce::MouseCursor Switches::getMouseCursor()
{
    // Disabled switches keep the hand too, so the pointer never hints at a different control.
    return juce::MouseCursor::PointingHandCursor;
}

void Switches::paint (juce::Graphics& g)
{
    // The image is the whole look: hover, press and the enabled state draw the same.
    const auto& image = getToggleState() ? onImage : offImage;

    if (! image.isValid())
        return;

    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    const auto imageWidth = static_cast<float> (image.getWidth());
    const auto imageHeight = static_cast<float> (image.getHeight());

    const auto scale = juce::jmin (width / imageWidth, height / imageHeight);
    const auto dx = (width - imageWidth * scale) / 2.0f;
    const auto dy = (height - imageHeight * scale) / 2.0f;

    g.drawImageTransformed (image, juce::AffineTransform::scale (scale).translated (dx, dy));
}
