/*
 * Tests DimKnobSlider, which draws one frame of a vertical filmstrip chosen by its value, along
 * with its editable value box. The synthetic filmstrips use a flat, distinct colour for each
 * frame, so the frame that is shown can be read back from a single pixel. AttachedKnob wires a
 * knob to a real processor's "Dim Level" parameter the way the editor does. KnobOnScreen puts it
 * in a desktop window so that its value box can be edited through typeIntoValueBox. The tests
 * cover frame selection, stretching, leftover filmstrip rows, defaults, drawing without a
 * filmstrip, typed values, the box's drawing and the knob in the output view.
 */
#include "ComponentSnapshot.h"
#include "EditorFixture.h"
#include "editor/DimKnobSlider.h"

namespace
{
    constexpr int framePixels = 8;

    /** The colour of synthetic frame k: every frame a flat colour of its own. */
    juce::Colour frameColour (int frame)
    {
        // Red is k and green is 255 - k, so frames 0 to 127 never share a colour, and every frame
        // is opaque.
        return juce::Colour ((juce::uint8) frame, (juce::uint8) (255 - frame), (juce::uint8) ((frame * 37) % 256));
    }

    /** 128 flat square frames of 8 x 8 stacked top to bottom, plus `extraRows`
        magenta rows at the bottom. */
    juce::Image makeFilmstrip (int frames = 128, int extraRows = 0)
    {
        // The image starts transparent. Frame k covers rows 8k to 8k + 7, and any extra magenta
        // rows go below the last frame.
        juce::Image image (juce::Image::ARGB, framePixels, frames * framePixels + extraRows, true);
        juce::Graphics g (image);

        for (int k = 0; k < frames; ++k)
        {
            g.setColour (frameColour (k));
            g.fillRect (0, k * framePixels, framePixels, framePixels);
        }

        g.setColour (juce::Colours::magenta);
        // With extraRows at 0 this rectangle has no height and draws nothing.
        g.fillRect (0, frames * framePixels, framePixels, extraRows);
        return image;
    }

    /** Which frame the knob shows, read from the centre of what it paints; -1
        when the centre is not any frame's colour. */
    int frameShown (DimKnobSlider& knob)
    {
        const auto image = TestHelpers::render (knob);
        // The pixel is compared exactly with each frame's colour, so any blend or transparency
        // there yields -1.
        const auto centre = image.getPixelAt (image.getWidth() / 2, image.getHeight() / 3);

        for (int k = 0; k < knob.getNumFrames(); ++k)
            if (centre == frameColour (k))
                return k;

        return -1;
    }

    // The scan stops at the first pixel that passes the test.
    bool anyPixel (const juce::Image& image, const std::function<bool (juce::Colour)>& test)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (test (image.getPixelAt (x, y)))
                    return true;

        return false;
    }

    /** A knob as the editor sets it up, attached to a real processor's "Dim Level". */
    struct AttachedKnob
    {
        // The range and step match the parameter's. The attachment then sets the knob from the
        // parameter, so tests set "Dim Level" beforehand to choose the starting value.
        explicit AttachedKnob (VarnockAudioProcessor& processor)
        {
            knob.setRange (-60.0, 0.0, 0.1);
            knob.setValue (0.0, juce::dontSendNotification);
            attachment = std::make_unique<SliderAttachment> (processor.apvts, "Dim Level", knob);
            knob.setBounds (0, 0, 350, 350);
            knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 84, 46);
            knob.setTextBoxIsEditable (true);
        }

        // The first Label child is the text box that setTextBoxStyle made. It throws rather than
        // returning null so that a missing box fails the test.
        juce::Label& valueBox()
        {
            for (auto* child : knob.getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (child))
                    return *label;

            throw std::runtime_error ("the knob has no value box");
        }

        DimKnobSlider knob;
        std::unique_ptr<SliderAttachment> attachment;
    };

    /** An attached knob with its value box, in a window on the screen. */
    struct KnobOnScreen
    {
        // The window is on the desktop and messages are pumped before use, so the value box's
        // editor can be opened and typed into.
        explicit KnobOnScreen (VarnockAudioProcessor& processor) : attached (processor)
        {
            window.setSize (350, 350);
            window.addAndMakeVisible (attached.knob);
            window.addToDesktop (0);
            window.setVisible (true);
            TestHelpers::pumpMessages (20);
        }

        // attached is declared after window, so it is destroyed first and the knob leaves the
        // window before the window goes.
        juce::Component window;
        AttachedKnob attached;
    };

    class DimKnobTest : public EditorTest
    {
    protected:
        /** Types the text into the value box as a user does: the box's editor
            opens, the text is typed, return is pressed. */
        static void typeIntoValueBox (juce::Label& box, const juce::String& text)
        {
            // The return key commits the text through the Label. The box then stops editing, and
            // the extra pumping lets the attachment's updates run.
            box.showEditor();
            auto* editor = box.getCurrentTextEditor();
            ASSERT_NE (editor, nullptr);
            editor->setText (text, true);
            editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
            ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return ! box.isBeingEdited(); }));
            TestHelpers::pumpMessages (20);
        }
    };
}

// The frame is the value's proportion of the range times 127, truncated. For example, -20 dB gives
// 40 / 60 × 127 = 84.67, so frame 84, and -0.1 gives 126.79, so frame 126.
TEST (DimKnobFrameTest, TheFrameIsTheValuesProportionTruncated)
{
    struct Row { double decibels; int frame; int sourceY; };

    const Row table[] {
        { -60.0, 0,   0 },
        { -30.0, 63,  40950 },
        { -20.0, 84,  54600 },
        { -0.1,  126, 81900 },
        { 0.0,   127, 82550 },
    };

    for (const auto& row : table)
    {
        const auto frame = DimKnobSlider::frameIndexFor (row.decibels, -60.0, 0.0, 128);
        EXPECT_EQ (frame, row.frame) << row.decibels << " dB";
        // The source row is the frame times 650; for example, 84 × 650 = 54600.
        EXPECT_EQ (frame * 650, row.sourceY) << row.decibels << " dB";
    }
}

TEST (DimKnobFrameTest, TheKnobDrawsTheFrameItsValuePicksStretchedOverItsBounds)
{
    DimKnobSlider knob;
    knob.setRange (-60.0, 0.0, 0.1);
    knob.setBounds (0, 0, 350, 350);
    knob.setFilmstripImage (makeFilmstrip(), 128);
    // Frame height is the image height over the frame count: 1024 / 128 = 8.
    EXPECT_EQ (knob.getFrameHeight(), framePixels);

    const std::pair<double, int> table[] { { -60.0, 0 }, { -30.0, 63 }, { -20.0, 84 }, { -0.1, 126 }, { 0.0, 127 } };

    for (const auto& [decibels, frame] : table)
    {
        knob.setValue (decibels, juce::dontSendNotification);
        EXPECT_EQ (knob.getCurrentFrameIndex(), frame) << decibels << " dB";
        EXPECT_EQ (frameShown (knob), frame) << decibels << " dB";
    }

    // A knob that is not square shows the frame stretched over all of it.
    knob.setBounds (0, 0, 300, 120);
    knob.setValue (-30.0, juce::dontSendNotification);
    const auto image = TestHelpers::render (knob);

    // All four corners and the middle show frame 63, so the frame fills the whole 300 × 120 area
    // rather than keeping its square shape.
    for (const auto point : { juce::Point<int> (2, 2), juce::Point<int> (297, 2), juce::Point<int> (150, 60), juce::Point<int> (2, 117) })
        EXPECT_EQ (image.getPixelAt (point.x, point.y), frameColour (63)) << point.toString();
}

TEST (DimKnobFrameTest, AFilmstripWhoseHeightIsNoMultipleOfTheFrameCountNeverShowsItsLastRows)
{
    DimKnobSlider knob;
    knob.setRange (-60.0, 0.0, 0.1);
    knob.setBounds (0, 0, 64, 64);
    knob.setFilmstripImage (makeFilmstrip (128, 5), 128);

    // The height is 1029 rows. Frame 127 ends at row 1023, so the five magenta rows below it are
    // never drawn at any value.
    EXPECT_EQ (knob.getFrameHeight(), framePixels) << "(128 x 8 + 5) / 128, rounded down";

    for (const auto decibels : { -60.0, -0.1, 0.0 })
    {
        knob.setValue (decibels, juce::dontSendNotification);
        const auto image = TestHelpers::render (knob);
        EXPECT_FALSE (anyPixel (image, [] (juce::Colour c) { return c == juce::Colours::magenta; })) << decibels << " dB";
    }

    EXPECT_EQ (frameShown (knob), 127);

    // With an empty image, nothing is divided up, so the frame height falls back to 0.
    knob.setFilmstripImage ({}, 128);
    EXPECT_EQ (knob.getFrameHeight(), 0);
}

TEST (DimKnobFrameTest, TheKnobIsBuiltAsThePartSays)
{
    DimKnobSlider knob;

    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryHorizontalVerticalDrag);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (knob.getTextBoxWidth(), 0);
    EXPECT_EQ (knob.getTextBoxHeight(), 0);
    EXPECT_EQ (knob.getMinimum(), 0.0);
    EXPECT_EQ (knob.getMaximum(), 1.0);
    EXPECT_EQ (knob.getNumFrames(), 128);
    EXPECT_EQ (knob.getFrameHeight(), 0);
    EXPECT_FALSE (knob.hasFilmstrip());
    // The knob's own look and feel is installed on it, and the value box later picks it up as
    // well.
    EXPECT_EQ (&knob.getLookAndFeel(), &knob.getKnobLookAndFeel());
    // Its timer runs while it is visible: a hidden knob has nothing to draw.
    EXPECT_FALSE (knob.isTimerRunning());
    knob.setVisible (true);
    EXPECT_TRUE (knob.isTimerRunning());
    EXPECT_EQ (knob.getTimerInterval(), 32) << "about thirty times a second, on every other tick of the meters";
    knob.setVisible (false);
    EXPECT_FALSE (knob.isTimerRunning());

    auto& lookAndFeel = knob.getKnobLookAndFeel();
    // The colour ID's number is pinned, since colours are looked up by that number.
    EXPECT_EQ ((int) DimKnobSliderLookAndFeel::valueTextColourId, 0x23400001);
    EXPECT_EQ (lookAndFeel.findColour (DimKnobSliderLookAndFeel::valueTextColourId), juce::Colour (0xff6d71c5));
    EXPECT_EQ (lookAndFeel.getBoxImage().getWidth(), 160);
    EXPECT_EQ (lookAndFeel.getBoxImage().getHeight(), 60);
}

TEST_F (DimKnobTest, AKnobWithoutAFilmstripDrawsNothingAndStillTurns)
{
    auto& processor = addProcessor();
    // The parameter is set before the knob is attached, so the attachment brings -40 to the knob.
    setParameter (processor, "Dim Level", -40.0f);

    juce::Component window;
    AttachedKnob attached (processor);
    auto& knob = attached.knob;
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    window.setSize (350, 350);
    window.addAndMakeVisible (knob);

    EXPECT_FALSE (anyPixel (TestHelpers::render (knob), [] (juce::Colour c) { return ! c.isTransparent(); })) << "nothing drawn";
    EXPECT_DOUBLE_EQ (knob.getValue(), -40.0);

    window.addToDesktop (0);
    window.setVisible (true);
    TestHelpers::pumpMessages (20);
    // A peer exists only after addToDesktop, so the mouse events are sent through it from this
    // point on.
    auto& peer = *window.getPeer();

    const auto drag = [&peer] (juce::Point<float> position, bool down)
    {
        // The left button modifier makes an event a press or a drag; without it the event is a
        // move, or a release after a press.
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position,
                               down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
    };

    drag ({ 175.0f, 175.0f }, false);
    drag ({ 175.0f, 175.0f }, true);

    // Ten steps of +8 and -4 move the pointer from (175, 175) to (255, 135), to the right and up.
    for (int step = 1; step <= 10; ++step)
        drag ({ 175.0f + 8.0f * (float) step, 175.0f - 4.0f * (float) step }, true);

    drag ({ 255.0f, 135.0f }, false);
    TestHelpers::pumpMessages (20);

    EXPECT_GT (knob.getValue(), -40.0) << "dragging right and up turns it up";
    EXPECT_FLOAT_EQ (getParameter (processor, "Dim Level"), (float) knob.getValue());
    // After the drag the knob still paints nothing, because there is no filmstrip to take a frame
    // from.
    EXPECT_FALSE (anyPixel (TestHelpers::render (knob), [] (juce::Colour c) { return ! c.isTransparent(); }));
}

TEST_F (DimKnobTest, TypedValuesGoThroughTheAttachmentAndTextWithoutANumberKeepsTheValue)
{
    auto& processor = addProcessor();
    auto* parameter = processor.apvts.getParameter ("Dim Level");

    KnobOnScreen shown (processor);
    auto& attached = shown.attached;

    struct Row { const char* name; juce::String typed; float expected; };

    // Examples: "-12.34" snaps to the 0.1 step as -12.3, "5" clamps to 0 and "-80" to -60. Text
    // with no number leaves the -30 that each row starts from.
    const Row table[] {
        { "plain",               "-20",                                  -20.0f },
        { "snaps to the step",   "-12.34",                               -12.3f },
        { "above the range",     "5",                                    0.0f },
        { "below the range",     "-80",                                  -60.0f },
        { "with a unit",         "-20 dB",                               -20.0f },
        { "no number",           "abc",                                  -30.0f },
        { "blank",               "  ",                                   -30.0f },
        { "a sign alone",        "-",                                    -30.0f },
        { "Unicode minus",       juce::String::fromUTF8 ("\xe2\x88\x92" "20"),   -20.0f },
        { "Unicode minus, unit", juce::String::fromUTF8 ("\xe2\x88\x92" "7.5 dB"), -7.5f },
        { "a plus sign",         "+0",                                   0.0f },
        { "a point first",       "-.5",                                  -0.5f },
    };

    for (const auto& row : table)
    {
        SCOPED_TRACE (row.name);
        setParameter (processor, "Dim Level", -30.0f);
        // The knob follows the parameter only once messages are handled, so this pumps until it
        // reads -30 before typing.
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return std::abs (attached.knob.getValue() + 30.0) < 1.0e-6; }));

        typeIntoValueBox (attached.valueBox(), row.typed);

        EXPECT_NEAR (getParameter (processor, "Dim Level"), row.expected, 1.0e-4f);
        EXPECT_NEAR ((float) attached.knob.getValue(), row.expected, 1.0e-4f);
        // Even rejected text is replaced by the parameter's text for its current value.
        EXPECT_EQ (attached.valueBox().getText(), parameter->getText (parameter->getValue(), 0))
            << "the box shows the parameter's own text afterwards";
    }

    // The parameter's own text for hosts is unchanged.
    EXPECT_EQ (parameter->getText (parameter->convertTo0to1 (-20.0f), 0), "-20.0");
    EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValueForText ("-20")), -20.0f, 1.0e-4f);
}

TEST_F (DimKnobTest, TheValueBoxDrawsItsTextOnlyWhileItIsNotBeingEdited)
{
    auto& processor = addProcessor();
    setParameter (processor, "Dim Level", -20.0f);

    KnobOnScreen shown (processor);
    auto& attached = shown.attached;

    auto& box = attached.valueBox();
    auto& lookAndFeel = attached.knob.getKnobLookAndFeel();
    EXPECT_EQ (&box.getLookAndFeel(), &lookAndFeel);
    EXPECT_EQ (box.getText(), "-20.0");

    // drawBox paints the label through the look and feel alone. boxOnly is just the box image
    // stretched to the label's size, so any difference between them is the drawn text.
    const auto drawBox = [&]
    {
        juce::Image image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
        juce::Graphics g (image);
        lookAndFeel.drawLabel (g, box);
        return image;
    };

    const auto boxOnly = [&]
    {
        juce::Image image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
        juce::Graphics g (image);
        const auto& boxImage = lookAndFeel.getBoxImage();
        g.drawImageTransformed (boxImage, juce::AffineTransform::scale ((float) box.getWidth() / (float) boxImage.getWidth(),
                                                                        (float) box.getHeight() / (float) boxImage.getHeight()));
        return image;
    }();

    // Both images are the label's size, so they are compared pixel for pixel.
    const auto differs = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return true;

        return false;
    };

    EXPECT_TRUE (differs (drawBox(), boxOnly)) << "the value is drawn on the box";

    box.showEditor();
    ASSERT_TRUE (box.isBeingEdited());
    EXPECT_FALSE (differs (drawBox(), boxOnly)) << "while it is edited only the box is drawn";

    auto* editor = box.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // This is the same colour the look and feel gives for valueTextColourId, so typed text matches
    // the shown value.
    EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), juce::Colour (0xff6d71c5));
    EXPECT_TRUE (editor->findColour (juce::TextEditor::backgroundColourId).isTransparent()) << "the box image shows through";
    EXPECT_TRUE (editor->findColour (juce::TextEditor::focusedOutlineColourId).isTransparent());

    box.hideEditor (true);
    EXPECT_TRUE (differs (drawBox(), boxOnly));
}

TEST_F (DimKnobTest, TheOutputViewsValueBoxTakesATypedLevelAndTurnsTheKnob)
{
    auto& processor = addProcessorShowing (Params::outputChannel);
    auto& editor = openEditor (processor);
    putOnDesktop (editor);

    ASSERT_TRUE (editor.dimLevelKnob.hasFilmstrip());

    juce::Label* box = nullptr;

    // Unlike valueBox(), this keeps the last Label child it finds.
    for (auto* child : editor.dimLevelKnob.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            box = label;

    ASSERT_NE (box, nullptr);
    EXPECT_EQ (boundsInWindow (editor, *box), juce::Rectangle<int> (184, 364, 84, 46));

    typeIntoValueBox (*box, "-20");

    EXPECT_FLOAT_EQ (getParameter (processor, "Dim Level"), -20.0f);
    // Frame 84 is the frame the first test's table gives for -20 dB.
    EXPECT_EQ (editor.dimLevelKnob.getCurrentFrameIndex(), 84);
}
