#include "editor/PluginEditor.h"

#include "BinaryData.h"
#include "engine/PluginProcessor.h"

VarnockProcessorEditor::VarnockProcessorEditor (VarnockAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      processor (processorToEdit),
      background (juce::ImageCache::getFromMemory (BinaryData::backgroundInstantiate_png,
                                                   BinaryData::backgroundInstantiate_pngSize))
{
    setSize (841, 600);
}

VarnockProcessorEditor::~VarnockProcessorEditor() = default;

void VarnockProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black);

    if (background.isValid())
        g.drawImage (background, getLocalBounds().toFloat());
}

void VarnockProcessorEditor::setToolTipsEnabled (bool shouldBeEnabled)
{
    toolTipsEnabled = shouldBeEnabled;
}
