#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The editor's on/off control: a toggle button that shows only its on image
    while on and its off image otherwise, scaled to fit and centred. */
class Switches : public juce::ToggleButton
{
public:
    Switches();
    ~Switches() override;

    /** Images are shared handles; the toggle state is left as it is. */
    void setImages (const juce::Image& newOnImage, const juce::Image& newOffImage);

    juce::MouseCursor getMouseCursor() override;

protected:
    void paint (juce::Graphics& g) override;

private:
    juce::Image onImage;
    juce::Image offImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Switches)
};
