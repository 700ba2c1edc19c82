/*
 * An image component showing the gear image that opens a new settings window on every mouse press
 * and shows a pointing-hand cursor.
 */
#include "editor/SettingsButtons.h"

#include "editor/SettingsWindow.h"

SettingsButtons::SettingsButtons (VarnockAudioProcessor& processorToUse, const juce::Image& gearImage)
    : processor (processorToUse)
{
    setImage (gearImage);
}

SettingsButtons::~SettingsButtons() = default;

void SettingsButtons::mouseDown (const juce::MouseEvent&)
{
    SettingsWindow::SettingsPopup::show (processor);
}

juce::MouseCursor SettingsButtons::getMouseCursor()
{
    return juce::MouseCursor::PointingHandCursor;
}
