#pragma once

#include "editor/DimKnobSliderLookAndFeel.h"
#include "editor/FilmstripFrames.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The Output Channel view's "Dim Level" knob: it draws one frame of a
    filmstrip of pre-rendered knob images, chosen from the slider's value; below it sits its value box, the slider's own text box,
    drawn by its look-and-feel. Without a filmstrip it draws nothing and still
    turns. Message thread only.

    Its timer looks at the knob about thirty times a second while it is visible
    and repaints it when the frame the value picks is not the one on the screen;
    a frame that is already shown is not drawn again. */
class DimKnobSlider : public juce::Slider,
                      public juce::Timer,
                      private juce::Label::Listener
{
public:
    static constexpr int defaultNumFrames = 128;

    // About thirty times a second: twice the meters' 16 ms, so that in the
    // Output view, where the knob's timer starts in the same moment as theirs,
    // its ticks fall on theirs instead of waking the message thread again.
    static constexpr int timerIntervalMs = 32;

    DimKnobSlider();
    ~DimKnobSlider() override;

    /** The frames lie one below the other; the frame height is the image height
        divided by the count, rounded down (0 for a null image). Repaints. */
    void setFilmstripImage (const juce::Image& image, int frameCount);

    /** Frames that the knob shares with other knobs (null: none). Repaints. */
    void setFilmstripFrames (std::shared_ptr<FilmstripFrames> frames);

    /** True once the knob has frames to draw. */
    bool hasFilmstrip() const noexcept;

    const std::shared_ptr<FilmstripFrames>& getFilmstripFrames() const noexcept    { return filmstrip; }
    int getNumFrames() const noexcept                       { return numFrames; }
    int getFrameHeight() const noexcept;

    /** The frame the value picks: (frames - 1) x the value's proportion of the
        range, truncated toward zero, so only the exact maximum shows the last
        frame. The range's skew and interval play no part. */
    static int frameIndexFor (double value, double minimum, double maximum, int frameCount) noexcept;

    /** The frame that the knob's value picks now. */
    int getCurrentFrameIndex() const noexcept;

    /** Text without a number keeps the current value; a Unicode minus sign (and
        the other dashes a keyboard may give) counts as a minus. Anything that
        starts with a number is read as the parameter reads it. */
    double getValueFromText (const juce::String& text) override;

    /** The typed text with its dashes made minus signs, or an empty string when
        it does not start with a number (after blanks and a plus sign). */
    static juce::String normaliseTypedNumber (const juce::String& text);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    /** The timer runs only while the knob is visible: a hidden knob (the editor
        hides it on every screen but the Output Channel view) has nothing to
        draw, and its timer would wake the message thread for nothing. */
    void visibilityChanged() override;

    /** The slider makes its value box anew at every change of look or text-box
        style; the knob follows each new one. */
    void lookAndFeelChanged() override;

    DimKnobSliderLookAndFeel& getKnobLookAndFeel() noexcept   { return lookAndFeel; }

private:
    static constexpr int nothingDrawn = -1;     // no filmstrip: the knob shows nothing
    static constexpr int unknownFrame = -2;     // parts of the knob may show another frame

    int frameToShow() const noexcept;

    // Typed text sits where the shown value sat: centred on the box.
    void labelTextChanged (juce::Label*) override {}
    void editorShown (juce::Label*, juce::TextEditor& editor) override;

    std::shared_ptr<FilmstripFrames> filmstrip;
    int numFrames = defaultNumFrames;
    DimKnobSliderLookAndFeel lookAndFeel;

    // What the last paint of the whole knob drew.
    int frameOnScreen = unknownFrame;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DimKnobSlider)
};
