#include "editor/PresetMenu.h"

#include "BinaryData.h"

PresetMenuPopup::PresetMenuPopup (PresetManager& manager)
    : presetManager (manager),
      micImage (juce::ImageCache::getFromMemory (BinaryData::presetMenuMic_png, BinaryData::presetMenuMic_pngSize)),
      outputImage (juce::ImageCache::getFromMemory (BinaryData::presetMenuOutput_png, BinaryData::presetMenuOutput_pngSize))
{
}

PresetMenuPopup::~PresetMenuPopup() = default;

void PresetMenuPopup::setImageChoice (int newChoice)
{
    imageChoice = newChoice;
    repaint();
}

void PresetMenuPopup::paintButton (juce::Graphics& g, bool, bool)
{
    const auto& image = imageChoice == 1 ? outputImage : micImage;

    if (image.isValid())
        g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}
