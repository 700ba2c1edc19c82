#include "editor/DimKnobSlider.h"

DimKnobSlider::DimKnobSlider()
{
    setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);

    // The editor gives the knob its value box when it lays out the Output view.
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);

    setLookAndFeel (&lookAndFeel);

    // The owner replaces the range.
    setRange (0.0, 1.0, 0.0);

    visibilityChanged();
}

DimKnobSlider::~DimKnobSlider()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

void DimKnobSlider::setFilmstripImage (const juce::Image& image, int frameCount)
{
    setFilmstripFrames (FilmstripFrames::fromImage (image, frameCount));
}

void DimKnobSlider::setFilmstripFrames (std::shared_ptr<FilmstripFrames> frames)
{
    filmstrip = std::move (frames);

    if (filmstrip != nullptr)
        numFrames = filmstrip->getNumFrames();

    frameOnScreen = unknownFrame;
    repaint();
}

bool DimKnobSlider::hasFilmstrip() const noexcept
{
    return filmstrip != nullptr && filmstrip->isValid();
}

int DimKnobSlider::getFrameHeight() const noexcept
{
    return hasFilmstrip() ? filmstrip->getFrameHeight() : 0;
}

int DimKnobSlider::frameIndexFor (double value, double minimum, double maximum, int frameCount) noexcept
{
    if (frameCount <= 0)
        return 0;

    const auto length = maximum - minimum;
    const auto proportion = length > 0.0 ? (value - minimum) / length : 0.0;

    // Truncation toward zero: 63.5 shows frame 63, and only the exact maximum
    // reaches the last frame.
    const auto frame = (int) ((double) (frameCount - 1) * proportion);
    return juce::jlimit (0, frameCount - 1, frame);
}

int DimKnobSlider::getCurrentFrameIndex() const noexcept
{
    return frameIndexFor (getValue(), getMinimum(), getMaximum(), numFrames);
}

int DimKnobSlider::frameToShow() const noexcept
{
    if (! hasFilmstrip())
        return nothingDrawn;

    return getCurrentFrameIndex();
}

void DimKnobSlider::paint (juce::Graphics& g)
{
    const auto frame = frameToShow();

    // Only a paint of the whole knob puts one frame on all of it.
    if (g.getClipBounds().contains (getLocalBounds()))
        frameOnScreen = frame;
    else if (frame != frameOnScreen)
        frameOnScreen = unknownFrame;

    if (frame == nothingDrawn)
        return;

    const auto image = filmstrip->getFrame (frame);

    if (image.isValid())
        g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, 0, image.getWidth(), image.getHeight());
}

void DimKnobSlider::resized()
{
    juce::Slider::resized();
}

void DimKnobSlider::timerCallback()
{
    // The slider repaints itself when its value changes; this catches whatever
    // else moves the frame (a new range, say) without redrawing a frame that is
    // already on the screen.
    if (isShowing() && frameToShow() != frameOnScreen)
        repaint();
}

void DimKnobSlider::visibilityChanged()
{
    juce::Slider::visibilityChanged();

    if (isVisible())
    {
        if (! isTimerRunning())
            startTimer (timerIntervalMs);
    }
    else
    {
        stopTimer();
    }
}

void DimKnobSlider::lookAndFeelChanged()
{
    juce::Slider::lookAndFeelChanged();

    for (auto* child : getChildren())
        if (auto* valueBox = dynamic_cast<juce::Label*> (child))
            valueBox->addListener (this);
}

void DimKnobSlider::editorShown (juce::Label*, juce::TextEditor& editor)
{
    editor.setJustification (juce::Justification::centred);
}

juce::String DimKnobSlider::normaliseTypedNumber (const juce::String& text)
{
    juce::String result;

    for (auto character : text)
    {
        switch (character)
        {
            case 0x2212:    // minus sign
            case 0x2012:    // figure dash
            case 0x2013:    // en dash
            case 0xfe63:    // small hyphen-minus
            case 0xff0d:    // fullwidth hyphen-minus
                character = '-';
                break;

            default:
                break;
        }

        result += juce::String::charToString (character);
    }

    // A number must start the text: blanks, at most one sign, then a digit, or
    // a point and a digit. What follows it (a unit, say) the parser ignores.
    auto rest = result.trimStart();

    if (rest.startsWithChar ('+') || rest.startsWithChar ('-'))
        rest = rest.substring (1);

    if (rest.startsWithChar ('.'))
        rest = rest.substring (1);

    if (! juce::CharacterFunctions::isDigit (rest[0]))
        return {};

    return result;
}

double DimKnobSlider::getValueFromText (const juce::String& text)
{
    const auto number = normaliseTypedNumber (text);

    if (number.isEmpty())
        return getValue();

    return juce::Slider::getValueFromText (number);
}
