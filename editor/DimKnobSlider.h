#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The Output Channel view's "Dim Level" knob, drawn from a filmstrip of frames. */
class DimKnobSlider : public juce::Slider
{
public:
    DimKnobSlider();
    ~DimKnobSlider() override;

    /** The frames lie one below the other; a null image draws nothing. */
    void setFilmstripImage (const juce::Image& image, int frameCount);

    const juce::Image& getFilmstripImage() const noexcept   { return filmstrip; }
    int getFrameHeight() const noexcept                     { return frameHeight; }

    void paint (juce::Graphics& g) override;

private:
    juce::Image filmstrip;
    int numFrames = 0;
    int frameHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DimKnobSlider)
};
