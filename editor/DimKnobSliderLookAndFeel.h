#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The dim knob's look: it draws the knob's value box (the slider's text box)
    on its box image. The knob itself paints its filmstrip frame, so nothing of
    the slider is drawn here. */
class DimKnobSliderLookAndFeel : public juce::LookAndFeel_V4
{
public:
    enum ColourIds
    {
        // Eight hexadecimal digits: not the palette's 0x2340001.
        valueTextColourId = 0x23400001
    };

    static constexpr juce::uint32 valueTextColour = 0xff6d71c5;
    static constexpr float valueFontHeight = 16.0f;

    DimKnobSliderLookAndFeel();
    ~DimKnobSliderLookAndFeel() override;

    /** The box image stretched over the label, then, unless the label is being
        edited, its text in the value colour. While it is edited the text editor
        shows the typed text over the same box image, and the old value must not
        show through its transparent background. */
    void drawLabel (juce::Graphics& g, juce::Label& label) override;

    /** The value box's font, so that typed text looks like the shown value. */
    juce::Font getLabelFont (juce::Label& label) override;

    const juce::Image& getBoxImage() const noexcept     { return boxImage; }

private:
    juce::Image boxImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DimKnobSliderLookAndFeel)
};
