#include "editor/PluginEditor.h"

#include "BinaryData.h"
#include "engine/PluginProcessor.h"

VarnockProcessorEditor::VarnockProcessorEditor (VarnockAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      processor (processorToEdit),
      background (juce::ImageCache::getFromMemory (BinaryData::backgroundInstantiate_png,
                                                   BinaryData::backgroundInstantiate_pngSize))
{
    // The processor does not know this editor as its active one until the
    // constructor has returned, so the editor takes the shared flag itself.
    toolTips.setEnabled (VarnockAudioProcessor::sharedToolTipsEnabled.load());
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
    toolTips.setEnabled (shouldBeEnabled);
}
