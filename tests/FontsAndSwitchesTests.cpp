/*
 * Tests the embedded Inter font singleton, the palette colours of the custom look-and-feel, and
 * the Switches image button. Fonts must give one typeface built from embedded data, matching in
 * metrics and in rendering, pixel for pixel, the framework's face made from the same bytes. That
 * typeface must differ from the installed Inter, and every other name must fall back to the
 * default sans-serif face. The palette tests pin which colour ids the look-and-feel sets and check
 * that the others match a default LookAndFeel_V4. The Switches tests check that images are scaled
 * to fit and centred, that the toggle state picks the image, and that hover, press and disabled
 * states draw alike. The helpers take snapshots, find the half-opaque area, compare pixels and
 * click through the message loop.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "BinaryData.h"
#include "TestHelpers.h"
#include "editor/CustomFontsLookAndFeel.h"
#include "editor/Fonts.h"
#include "editor/Palette.h"
#include "editor/Switches.h"

namespace
{
    juce::Typeface* embeddedFace()
    {
        // A raw pointer, so that faces can be compared by identity; the first test treats null as
        // the font data being refused.
        return Fonts::getInstance().getTypeface().get();
    }

    juce::Image solidImage (int width, int height, juce::Colour colour)
    {
        // The image is not cleared at creation, since clear with a colour fills every pixel right
        // after; a software image keeps the pixels in memory for getPixelAt.
        juce::Image image (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
        image.clear (image.getBounds(), colour);
        return image;
    }

    juce::Image snapshot (juce::Component& component)
    {
        // Clipped to the component's bounds at scale 1, so one pixel stands for one component
        // unit.
        return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
    }

    /** The area covered by pixels at least half opaque; empty when nothing was drawn. */
    juce::Rectangle<int> drawnArea (const juce::Image& image)
    {
        juce::Rectangle<int> area;
        bool any = false;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() >= 128)
                {
                    const juce::Rectangle<int> pixel (x, y, 1, 1);
                    // Example: opaque pixels at (2, 3) and (5, 4) give the area (2, 3, 4, 2).
                    area = any ? area.getUnion (pixel) : pixel;
                    any = true;
                }

        return area;
    }

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        // Images of different sizes are unequal; pixels are compared as ARGB through getPixelAt.
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                    return false;

        return true;
    }

    juce::Image embeddedImage (const void* data, int size)
    {
        // ImageCache keys images on the data pointer, so repeated calls return the cached image.
        return juce::ImageCache::getFromMemory (data, size);
    }

    /** Clicks through the framework's click path, which runs on the message loop. */
    void clickAndWait (juce::Button& button)
    {
        int clicks = 0;
        // onClick is wrapped so that clicks are counted while the previous handler still runs; the
        // handler is restored at the end.
        const auto previous = button.onClick;
        button.onClick = [&] { ++clicks; if (previous) previous(); };
        // triggerClick posts the click to the message loop, so the helper pumps until the count
        // rises or the limit of 500 is reached.
        button.triggerClick();
        TestHelpers::pumpUntil ([&] { return clicks > 0; }, 500);
        // Further messages queued by the click get a chance to run before the handler is put back.
        TestHelpers::pumpMessages (10);
        button.onClick = previous;
    }
}

//==============================================================================
TEST (FontsTest, InterGivesTheEmbeddedFaceAtTheAskedHeight)
{
    ASSERT_NE (embeddedFace(), nullptr) << "the embedded font data was refused";
    EXPECT_EQ (embeddedFace()->getName(), "Inter");
    EXPECT_EQ (embeddedFace()->getStyle(), "Regular");

    for (const auto height : { 12.0f, 14.0f, 15.0f, 16.0f, 18.0f })
    {
        SCOPED_TRACE (height);
        // Each height must come back exactly, with the embedded face and plain style.
        auto font = Fonts::getInstance().getFont ("Inter", height);

        EXPECT_EQ (font.getTypefacePtr().get(), embeddedFace());
        EXPECT_FLOAT_EQ (font.getHeight(), height);
        EXPECT_EQ (font.getTypefaceName(), "Inter");
        EXPECT_EQ (font.getTypefaceStyle(), "Regular");
        EXPECT_EQ (font.getStyleFlags(), juce::Font::plain);
    }
}

TEST (FontsTest, TheEmbeddedFaceDrawsAndMeasuresTextAsTheFrameworksFaceOfTheSameData)
{
    // The framework's own face made from the same data is the reference.
    const auto reference = juce::Typeface::createSystemTypefaceFor (BinaryData::Inter_ttf, (size_t) BinaryData::Inter_ttfSize);
    ASSERT_NE (reference, nullptr);
    ASSERT_NE (embeddedFace(), nullptr);
    EXPECT_FLOAT_EQ (embeddedFace()->getAscent(), reference->getAscent());
    EXPECT_FLOAT_EQ (embeddedFace()->getDescent(), reference->getDescent());

    // The last text holds sequences such as AV, To and fi, where kerning or ligatures would reveal
    // any difference.
    const juce::String texts[] { "SELECT A FUNCTION", "-60.0 dB", "Dim Level 0123456789",
                                 juce::String (juce::CharPointer_UTF8 ("Ã" "ber GrÃ¶Ã" "e â Ã©tÃ©")),
                                 "AVAWAy To. Wa, fi fl {[()]} @#%&*" };

    const auto draw = [] (const juce::Font& font, const juce::String& text)
    {
        // A transparent image with white text, and no ellipsis when the text is too long.
        juce::Image image (juce::Image::ARGB, 420, 40, true, juce::SoftwareImageType());
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawText (text, 3, 2, 414, 36, juce::Justification::centredLeft, false);
        return image;
    };

    for (const auto height : { 11.0f, 14.0f, 16.0f, 23.5f })
    {
        // Both fonts are made from typeface pointers, not names, so no lookup by name is involved.
        const juce::Font ours (Fonts::getInstance().getTypeface()), theirs (reference);

        for (const auto& text : texts)
        {
            SCOPED_TRACE (text + " at " + juce::String (height));
            // Widths must be equal to float precision, not merely close.
            EXPECT_FLOAT_EQ (ours.withHeight (height).getStringWidthFloat (text), theirs.withHeight (height).getStringWidthFloat (text));

            const auto a = draw (ours.withHeight (height), text);
            const auto b = draw (theirs.withHeight (height), text);
            int differing = 0;

            for (int y = 0; y < a.getHeight(); ++y)
                for (int x = 0; x < a.getWidth(); ++x)
                    differing += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

            // Any differing pixel fails the test.
            EXPECT_EQ (differing, 0);
        }
    }
}

TEST (FontsTest, EmbeddedFaceIsNotTheInstalledOne)
{
    // Inter is also installed here: a lookup by name must not be mistaken for the embedded face.
    auto byName = juce::Font ("Inter", 16.0f, juce::Font::plain);
    // A lookup by name goes through the system's fonts, so it must yield some other face.
    EXPECT_NE (byName.getTypefacePtr().get(), embeddedFace());
}

TEST (FontsTest, OtherNamesGiveTheDefaultFacePlain)
{
    auto defaultFont = juce::Font (16.0f, juce::Font::plain);

    // Each name is a near miss in case, spacing or family, or is empty; only the exact "Inter"
    // gives the embedded face.
    for (const auto* name : { "inter", "", "INTER", "Inter ", "Arial" })
    {
        SCOPED_TRACE (name);
        auto font = Fonts::getInstance().getFont (name, 16.0f);

        EXPECT_NE (font.getTypefacePtr().get(), embeddedFace());
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
        // The same typeface object as a plain default font.
        EXPECT_EQ (font.getTypefacePtr().get(), defaultFont.getTypefacePtr().get());
        EXPECT_FLOAT_EQ (font.getHeight(), 16.0f);
        EXPECT_EQ (font.getStyleFlags(), juce::Font::plain);
    }
}

TEST (FontsTest, OneFaceIsSharedByEveryCallAndEveryEditor)
{
    auto& first = Fonts::getInstance();
    const auto faceBefore = first.getTypeface();

    // Two editors, one closed and another opened: each asks again.
    for (int editor = 0; editor < 3; ++editor)
    {
        // A fresh Label in each round, destroyed at the end of that round.
        juce::Label label;
        label.setFont (Fonts::getInstance().getFont ("Inter", 15.0f));

        // The singleton's address must not change between calls.
        EXPECT_EQ (&Fonts::getInstance(), &first);
        EXPECT_EQ (label.getFont().getTypefacePtr().get(), faceBefore.get());
    }

    EXPECT_EQ (Fonts::getInstance().getTypeface().get(), faceBefore.get());
}

//==============================================================================
TEST (PaletteTest, FreshLookAndFeelAnswersThePaletteColours)
{
    const CustomFontsLookAndFeel lookAndFeel;

    struct Row { int colourId; juce::uint32 argb; const char* what; };
    const Row rows[] = {
        { Palette::mainTextColourId,               0xffbfbade, "main text" },
        { Palette::accentColourId,                 0xffe5ba40, "accent" },
        { juce::Label::textColourId,               0xffbfbade, "label text" },
        { juce::Label::textWhenEditingColourId,    0xffbfbade, "label editing text" },
        { juce::TextEditor::textColourId,          0xffbfbade, "text editor text" },
    };

    // The ids themselves are pinned to these values.
    EXPECT_EQ (Palette::mainTextColourId, 0x2340002);
    EXPECT_EQ (Palette::accentColourId, 0x2340000);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        // isColourSpecified shows that the look-and-feel sets the colour itself rather than
        // falling back to a default.
        EXPECT_TRUE (lookAndFeel.isColourSpecified (row.colourId));
        EXPECT_EQ (lookAndFeel.findColour (row.colourId).getARGB(), row.argb);
    }
}

TEST (PaletteTest, EveryOtherColourIsTheFrameworkDarkScheme)
{
    const CustomFontsLookAndFeel lookAndFeel;
    // A default-constructed LookAndFeel_V4 serves as the reference for every colour not in the
    // palette.
    const juce::LookAndFeel_V4 framework;

    // Combo boxes and menus get the palette from their own look-and-feels, not from this one.
    for (const auto colourId : { (int) juce::ComboBox::textColourId, (int) juce::PopupMenu::textColourId,
                                 (int) juce::TextButton::textColourOffId, (int) juce::TextEditor::backgroundColourId,
                                 (int) juce::ResizableWindow::backgroundColourId, (int) juce::Label::backgroundColourId })
    {
        SCOPED_TRACE (juce::String::toHexString (colourId));
        EXPECT_EQ (lookAndFeel.findColour (colourId).getARGB(), framework.findColour (colourId).getARGB());
    }
}

TEST (PaletteTest, ComponentsUnderTheLookAndFeelUseThePaletteText)
{
    CustomFontsLookAndFeel lookAndFeel;
    juce::Component content;
    // The children have no look-and-feel of their own, so their colours come through the parent;
    // addChildComponent leaves them hidden, which findColour does not need.
    content.setLookAndFeel (&lookAndFeel);

    juce::Label label;
    juce::TextEditor editor;
    juce::ComboBox comboBox;
    content.addChildComponent (label);
    content.addChildComponent (editor);
    content.addChildComponent (comboBox);

    EXPECT_EQ (label.findColour (juce::Label::textColourId).getARGB(), 0xffbfbadeu);
    EXPECT_EQ (label.findColour (juce::Label::textWhenEditingColourId).getARGB(), 0xffbfbadeu);
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId).getARGB(), 0xffbfbadeu);
    // The combo box is asked for the palette ids directly, since this look-and-feel does not set
    // its own text colour.
    EXPECT_EQ (comboBox.findColour (Palette::mainTextColourId).getARGB(), 0xffbfbadeu);
    EXPECT_EQ (comboBox.findColour (Palette::accentColourId).getARGB(), 0xffe5ba40u);

    // The drawn text carries the palette colour, set in the embedded face.
    label.setFont (Fonts::getInstance().getFont ("Inter", 40.0f));
    label.setText ("IIII", juce::dontSendNotification);
    // A black background makes the brightest pixel one of the text's.
    label.setColour (juce::Label::backgroundColourId, juce::Colours::black);
    label.setBounds (0, 0, 120, 60);
    label.setVisible (true);
    EXPECT_EQ (label.getFont().getTypefacePtr().get(), embeddedFace());

    const auto picture = snapshot (label);
    juce::Colour brightest = juce::Colours::black;

    for (int y = 0; y < picture.getHeight(); ++y)
        for (int x = 0; x < picture.getWidth(); ++x)
            if (picture.getPixelAt (x, y).getBrightness() > brightest.getBrightness())
                brightest = picture.getPixelAt (x, y);

    // A tolerance of 2 allows for rounding when the text is rasterised and blended.
    EXPECT_NEAR (brightest.getRed(), 0xbf, 2);
    EXPECT_NEAR (brightest.getGreen(), 0xba, 2);
    EXPECT_NEAR (brightest.getBlue(), 0xde, 2);

    content.setLookAndFeel (nullptr);
}

//==============================================================================
TEST (SwitchesTest, NewSwitchDrawsNothingYetShowsTheHandAndToggles)
{
    // No images are set yet.
    Switches button;
    button.setBounds (0, 0, 40, 40);
    button.setVisible (true);

    EXPECT_TRUE (button.getButtonText().isEmpty());
    EXPECT_TRUE (button.getClickingTogglesState());

    for (const auto on : { false, true })
    {
        SCOPED_TRACE (on);
        button.setToggleState (on, juce::dontSendNotification);
        // Without images, nothing is drawn in either state.
        EXPECT_TRUE (drawnArea (snapshot (button)).isEmpty());
        EXPECT_TRUE (button.getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    }

    button.setToggleState (false, juce::dontSendNotification);
    // The click toggles the state because getClickingTogglesState is true.
    clickAndWait (button);
    EXPECT_TRUE (button.getToggleState());
    clickAndWait (button);
    EXPECT_FALSE (button.getToggleState());
}

TEST (SwitchesTest, ImageIsScaledToFitAndCentred)
{
    struct Row { int imageWidth, imageHeight, width, height; juce::Rectangle<int> expected; };
    // Examples: 64x64 in 32x20 is scaled to 20x20 and centred at x = (32 - 20) / 2 = 6; 44x44 in
    // 88x60 becomes 60x60 at x = 14; 40x20 in 40x40 keeps 40x20 at y = 10.
    const Row rows[] = {
        { 64, 64, 20, 20, {  0,  0, 20, 20 } },
        { 64, 64, 32, 20, {  6,  0, 20, 20 } },
        { 48, 48, 32, 32, {  0,  0, 32, 32 } },
        { 44, 44, 88, 60, { 14,  0, 60, 60 } },
        { 44, 44, 44, 44, {  0,  0, 44, 44 } },
        { 40, 20, 40, 40, {  0, 10, 40, 20 } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.imageWidth) + "x" + juce::String (row.imageHeight) + " in "
                      + juce::String (row.width) + "x" + juce::String (row.height));
        Switches button;
        button.setBounds (0, 0, row.width, row.height);
        button.setVisible (true);
        // The first image is the on image and the second the off image.
        button.setImages (solidImage (row.imageWidth, row.imageHeight, juce::Colours::red),
                          solidImage (row.imageWidth, row.imageHeight, juce::Colours::blue));

        EXPECT_EQ (drawnArea (snapshot (button)), row.expected);
        button.setToggleState (true, juce::dontSendNotification);
        // The on image must cover the same area.
        EXPECT_EQ (drawnArea (snapshot (button)), row.expected);
    }
}

TEST (SwitchesTest, ToggleStateChoosesTheImage)
{
    Switches button;
    button.setBounds (0, 0, 32, 32);
    button.setVisible (true);
    button.setImages (solidImage (64, 64, juce::Colours::red), solidImage (64, 64, juce::Colours::blue));

    // (16, 16) is the centre of the 32x32 button.
    const auto centreColour = [&] { return snapshot (button).getPixelAt (16, 16).getARGB(); };

    EXPECT_EQ (centreColour(), juce::Colours::blue.getARGB());

    // The engine sets the Auto and RevAuto switches this way.
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (centreColour(), juce::Colours::red.getARGB());

    // Swapping images while the switch is on shows the new on image straight away.
    button.setImages (solidImage (64, 64, juce::Colours::green), solidImage (64, 64, juce::Colours::yellow));
    EXPECT_TRUE (button.getToggleState());
    EXPECT_EQ (centreColour(), juce::Colours::green.getARGB());

    clickAndWait (button);
    EXPECT_FALSE (button.getToggleState());
    EXPECT_EQ (centreColour(), juce::Colours::yellow.getARGB());

    // Only the off image: an on switch draws nothing.
    button.setImages ({}, solidImage (64, 64, juce::Colours::blue));
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (drawnArea (snapshot (button)).isEmpty());
    button.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (centreColour(), juce::Colours::blue.getARGB());
}

TEST (SwitchesTest, HoverPressAndDisabledDrawTheSameImage)
{
    Switches button;
    button.setBounds (0, 0, 64, 64);
    button.setVisible (true);
    button.setImages (embeddedImage (BinaryData::switchOn_png, BinaryData::switchOn_pngSize),
                      embeddedImage (BinaryData::switchOff_png, BinaryData::switchOff_pngSize));

    for (const auto on : { false, true })
    {
        SCOPED_TRACE (on);
        button.setToggleState (on, juce::dontSendNotification);
        button.setEnabled (true);
        // setState simulates hover and press without a mouse.
        button.setState (juce::Button::buttonNormal);
        const auto normal = snapshot (button);

        button.setState (juce::Button::buttonOver);
        EXPECT_TRUE (samePixels (snapshot (button), normal));
        button.setState (juce::Button::buttonDown);
        EXPECT_TRUE (samePixels (snapshot (button), normal));
        button.setState (juce::Button::buttonNormal);

        button.setEnabled (false);
        // Disabling the switch does not dim the image.
        EXPECT_TRUE (samePixels (snapshot (button), normal));
        EXPECT_TRUE (button.getMouseCursor() == juce::MouseCursor::PointingHandCursor);
    }

    // A disabled switch ignores clicks.
    button.setToggleState (false, juce::dontSendNotification);
    button.triggerClick();
    // Pumping gives the posted click a chance to run; the state must stay off.
    TestHelpers::pumpMessages (30);
    EXPECT_FALSE (button.getToggleState());
}

TEST (SwitchesTest, EmbeddedImagesShowOnAndOff)
{
    // side is the expected size of the on image in pixels.
    struct Row { const char* what; const void* on; int onSize; const void* off; int offSize; int side; };
    const Row rows[] = {
        { "behaviour switch", BinaryData::switchOn_png, BinaryData::switchOn_pngSize,
                              BinaryData::switchOff_png, BinaryData::switchOff_pngSize, 64 },
        { "compact switch", BinaryData::compactModeSwitchOn_png, BinaryData::compactModeSwitchOn_pngSize,
                            BinaryData::compactModeSwitchOff_png, BinaryData::compactModeSwitchOff_pngSize, 44 },
        { "barred switch", BinaryData::switchCantUse_png, BinaryData::switchCantUse_pngSize,
                           BinaryData::switchCantUse_png, BinaryData::switchCantUse_pngSize, 48 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const auto onImage = embeddedImage (row.on, row.onSize);
        const auto offImage = embeddedImage (row.off, row.offSize);
        ASSERT_TRUE (onImage.isValid());
        ASSERT_TRUE (offImage.isValid());
        EXPECT_EQ (onImage.getBounds(), juce::Rectangle<int> (row.side, row.side));

        // At its own size the switch shows each image pixel for pixel.
        Switches button;
        button.setBounds (0, 0, row.side, row.side);
        button.setVisible (true);
        button.setImages (onImage, offImage);

        const auto offPicture = snapshot (button);
        button.setToggleState (true, juce::dontSendNotification);
        const auto onPicture = snapshot (button);

        // Both images are converted to ARGB so that they are compared in the same format.
        EXPECT_TRUE (samePixels (onPicture.convertedToFormat (juce::Image::ARGB), onImage.convertedToFormat (juce::Image::ARGB)));
        EXPECT_TRUE (samePixels (offPicture.convertedToFormat (juce::Image::ARGB), offImage.convertedToFormat (juce::Image::ARGB)));
        // Whether a row uses the same data for both images decides whether the two pictures must
        // be equal; only the barred switch does.
        EXPECT_EQ (samePixels (onPicture, offPicture), row.on == row.off);
    }
}
