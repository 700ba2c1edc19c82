#include "editor/SettingsButtons.h"

SettingsButtons::SettingsButtons (VarnockAudioProcessor& processorToUse, const juce::Image& gearImage)
    : processor (processorToUse)
{
    setImage (gearImage);
}

SettingsButtons::~SettingsButtons() = default;

juce::MouseCursor SettingsButtons::getMouseCursor()
{
    return juce::MouseCursor::PointingHandCursor;
}
