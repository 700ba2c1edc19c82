#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PresetManager;

/** The preset button of one function, in the window's header. */
class PresetMenuPopup : public juce::TextButton
{
public:
    explicit PresetMenuPopup (PresetManager& manager);
    ~PresetMenuPopup() override;

    /** 1 shows the Output Channel image, any other value the Mic Channel one. */
    void setImageChoice (int newChoice);
    int getImageChoice() const noexcept     { return imageChoice; }

    void paintButton (juce::Graphics& g, bool isHighlighted, bool isDown) override;

private:
    [[maybe_unused]] PresetManager& presetManager;
    juce::Image micImage, outputImage;
    int imageChoice = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetMenuPopup)
};
