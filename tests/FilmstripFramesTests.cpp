/*
 * Checks that FilmstripFrames, built from a PNG filmstrip, hands out frames that match the
 * corresponding rows of the fully decoded strip byte for byte, keeps only a few recently decoded
 * frames, and turns down damaged, short or non-PNG data. Built from an image instead, it must give
 * clipped views of that image. The reference strip comes from PngDecoder when that is available
 * and from the framework's reader otherwise. The editor test opens output-channel editors and
 * checks that the dim knob paints frame 63 on its first frame, that neither the image cache nor
 * the frames ever hold the whole strip, and that editors share a single set of frames.
 */
#include "BinaryData.h"
#include "EditorFixture.h"
#include "editor/FilmstripFrames.h"
#include "editor/PngDecoder.h"

#include <cstring>

namespace
{
    // The knob strip stacks its frames vertically: 83200 rows / 128 = 650, so each frame is 650 by
    // 650.
    constexpr int knobFrames = 128;

    /** Pixel for pixel and row for row: the stored bytes, premultiplied. */
    ::testing::AssertionResult samePixels (const juce::Image& actual, const juce::Image& expected)
    {
        // Returning an AssertionResult lets gtest print why a comparison failed: a null image, a
        // different size, or the first pixel that differs.
        if (! actual.isValid() || ! expected.isValid())
            return ::testing::AssertionFailure() << "a null image";

        if (actual.getFormat() != expected.getFormat() || actual.getBounds() != expected.getBounds())
            return ::testing::AssertionFailure() << "format or size differ";

        const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (expected, juce::Image::BitmapData::readOnly);

        // Only pixelStride bytes are compared at each pixel, so any padding at the end of a line
        // is never compared.
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                if (std::memcmp (a.getPixelPointer (x, y), b.getPixelPointer (x, y), (size_t) a.pixelStride) != 0)
                    return ::testing::AssertionFailure() << "pixel " << x << ", " << y << " differs";

        return ::testing::AssertionSuccess();
    }

    juce::Image wholeDecoding (const void* data, size_t size)
    {
        // The framework's own reader gives the same image, as the decoder's
        // tests show; this one holds it once instead of twice.
        return PngDecoder::isAvailable() ? PngDecoder::decode (data, size) : juce::ImageFileFormat::loadFrom (data, size);
    }

    juce::MemoryBlock frameworkPng (const juce::Image& image)
    {
        juce::MemoryOutputStream stream;
        // The file is written by the framework's PNG writer, so its internal layout differs from
        // that of the embedded strip.
        juce::PNGImageFormat().writeImageToStream (image, stream);
        return stream.getMemoryBlock();
    }

    juce::Image gradientStrip (int width, int height)
    {
        // The image starts cleared, so the corners outside the ellipse stay transparent; the
        // diagonal gradient from translucent orange to navy makes every row different.
        juce::Image strip (juce::Image::ARGB, width, height, true);
        juce::Graphics g (strip);
        g.setGradientFill (juce::ColourGradient (juce::Colours::orange.withAlpha (0.3f), 0.0f, 0.0f,
                                                 juce::Colours::navy, (float) width, (float) height, false));
        g.fillEllipse (strip.getBounds().toFloat().reduced (1.0f));
        return strip;
    }

    const void* knobData()      { return BinaryData::knobFilmstripCustom_png; }
    size_t knobSize()           { return (size_t) BinaryData::knobFilmstripCustom_pngSize; }
}

TEST (FilmstripFramesTest, EveryKnobFrameIsTheWholeStripsDecodingOfItsRows)
{
    const auto strip = wholeDecoding (knobData(), knobSize());
    ASSERT_EQ (strip.getWidth(), 650);
    ASSERT_EQ (strip.getHeight(), 83200);

    // The last argument is how many frames stay decoded; the next test traces this with 2.
    const auto frames = FilmstripFrames::fromPng (knobData(), knobSize(), knobFrames, 4);
    ASSERT_TRUE (frames->isValid());
    EXPECT_EQ (frames->getNumFrames(), knobFrames);
    EXPECT_EQ (frames->getFrameWidth(), 650);
    EXPECT_EQ (frames->getFrameHeight(), 650);
    // A set built from PNG data never keeps the whole strip, only single frames.
    EXPECT_FALSE (frames->getStripImage().isValid()) << "no strip is held";

    // Frame k covers rows k * 650 up to k * 650 + 649, so frame 2 starts at row 1300.
    for (int k = 0; k < knobFrames; ++k)
        EXPECT_TRUE (samePixels (frames->getFrame (k), strip.getClippedImage ({ 0, k * 650, 650, 650 }))) << "frame " << k;

    // Indices on either side of the range give an invalid image instead of being clamped.
    EXPECT_FALSE (frames->getFrame (-1).isValid());
    EXPECT_FALSE (frames->getFrame (knobFrames).isValid());
}

TEST (FilmstripFramesTest, OnlyTheLastFewFramesStayDecoded)
{
    const auto frames = FilmstripFrames::fromPng (knobData(), knobSize(), knobFrames, 2);
    ASSERT_TRUE (frames->isValid());

    // Image == compares the shared pixel data, so it tells whether the same decoded frame came
    // back rather than an equal copy.
    const auto first = frames->getFrame (10);
    EXPECT_TRUE (frames->getFrame (10) == first) << "a kept frame is not decoded again";

    frames->getFrame (11);
    EXPECT_TRUE (frames->getFrame (10) == first) << "asking again makes it the latest";
    // With 2 kept: after 10, 11 and 10 the order is 11 then 10; asking for 12 pushes out 11, and
    // asking for 13 pushes out 10.
    frames->getFrame (12);
    frames->getFrame (13);

    const auto again = frames->getFrame (10);
    EXPECT_FALSE (again == first) << "pushed out by two others, and decoded anew";
    // The new decoding differs as an object but must match the first one pixel for pixel.
    EXPECT_TRUE (samePixels (again, first));
}

TEST (FilmstripFramesTest, APngLaidOutAnyOtherWayGivesTheRightFrameOrNone)
{
    // The framework's writer filters its rows and splits the compressed data
    // wherever it likes: whatever is handed out must still be right.
    for (const auto& [width, height, count] : { std::tuple { 16, 64, 4 }, std::tuple { 40, 1200, 8 }, std::tuple { 300, 3000, 10 } })
    {
        // The three cases give frame heights of 64 / 4 = 16, 1200 / 8 = 150 and 3000 / 10 = 300.
        const auto file = frameworkPng (gradientStrip (width, height));
        const auto strip = wholeDecoding (file.getData(), file.getSize());
        const auto frames = FilmstripFrames::fromPng (file.getData(), file.getSize(), count, 2);
        const auto frameHeight = height / count;

        // A missing frame is accepted, but a frame that is handed out must match the strip.
        for (int k = 0; k < count && frames->isValid(); ++k)
        {
            if (const auto frame = frames->getFrame (k); frame.isValid())
            {
                EXPECT_TRUE (samePixels (frame, strip.getClippedImage ({ 0, k * frameHeight, width, frameHeight })))
                    << width << " x " << height << ", frame " << k;
            }
        }
    }

    // Damaged, cut short or no PNG at all: no frames, and nothing read outside the data.
    juce::MemoryBlock damaged (knobData(), 4096);
    // Flips bits in byte 100 of a 4096-byte prefix of the knob file.
    static_cast<char*> (damaged.getData())[100] ^= 0x5a;
    const char notAPicture[] = "GIF89a, or anything else that is not a PNG";

    // The cases are 60 bytes, 5000 bytes, the altered 4096 bytes, a text that is not a PNG, and a
    // null pointer with size 0.
    for (const auto& [data, size] : { std::pair<const void*, size_t> { knobData(), 60 },
                                      std::pair<const void*, size_t> { knobData(), 5000 },
                                      std::pair<const void*, size_t> { damaged.getData(), damaged.getSize() },
                                      std::pair<const void*, size_t> { notAPicture, sizeof (notAPicture) },
                                      std::pair<const void*, size_t> { nullptr, 0 } })
    {
        const auto frames = FilmstripFrames::fromPng (data, size, knobFrames, 2);
        EXPECT_FALSE (frames->isValid()) << size << " bytes";
        EXPECT_FALSE (frames->getFrame (0).isValid());
    }

    // Only the first band is looked into up front; a later one that breaks gives no frame.
    juce::MemoryBlock cut (knobData(), knobSize() / 2);
    // The first half of the file may still decode its first band, but the last frame lies beyond
    // the cut.
    const auto frames = FilmstripFrames::fromPng (cut.getData(), cut.getSize(), knobFrames, 2);
    // The test passes if either the set is invalid or the last frame is refused.
    EXPECT_FALSE (frames->isValid() && frames->getFrame (knobFrames - 1).isValid());
}

TEST (FilmstripFramesTest, FramesFromAStripImageAreViewsOfIt)
{
    const auto strip = gradientStrip (20, 205);
    // 205 rows shared among 10 frames gives a frame height of 20, leaving 5 rows unused.
    const auto frames = FilmstripFrames::fromImage (strip, 10);

    ASSERT_TRUE (frames->isValid());
    EXPECT_EQ (frames->getFrameHeight(), 20) << "205 / 10, rounded down";
    // Frame 9 starts at row 9 * 20 = 180.
    EXPECT_TRUE (samePixels (frames->getFrame (9), strip.getClippedImage ({ 0, 180, 20, 20 })));
    // A null image and a frame count of 0 both give an invalid set.
    EXPECT_FALSE (FilmstripFrames::fromImage ({}, 10)->isValid());
    EXPECT_FALSE (FilmstripFrames::fromImage (strip, 0)->isValid());
}

class KnobFramesEditorTest : public EditorTest {};

TEST_F (KnobFramesEditorTest, TheOutputViewShowsItsKnobAtOnceWithoutDecodingTheWholeStrip)
{
    // Drops cached images left from earlier tests, so the check on the image cache below starts
    // from an empty state.
    juce::ImageCache::releaseUnusedImages();

    auto& processor = addProcessorShowing (Params::outputChannel);
    setParameter (processor, "Dim Level", -30.0f);
    auto& editor = openEditor (processor);
    putOnDesktop (editor);

    auto& knob = editor.dimLevelKnob;
    // Checked right after putOnDesktop, before any messages are pumped.
    ASSERT_TRUE (knob.hasFilmstrip()) << "the first frame of the window has its knob";
    EXPECT_EQ (knob.getFrameHeight(), 650);
    EXPECT_EQ (knob.getCurrentFrameIndex(), 63);

    // What the knob paints is frame 63 of the whole strip, stretched over it.
    const auto strip = wholeDecoding (knobData(), knobSize());
    juce::Image expected (juce::Image::ARGB, knob.getWidth(), knob.getHeight(), true);
    // The source is the 650-pixel square at row 63 * 650 = 40950 of the strip, scaled to the
    // knob's bounds.
    juce::Graphics (expected).drawImage (strip, 0, 0, knob.getWidth(), knob.getHeight(), 0, 63 * 650, 650, 650);
    juce::Image painted (juce::Image::ARGB, knob.getWidth(), knob.getHeight(), true);
    {
        juce::Graphics g (painted);
        // paint is called directly into a local image, so no repaint or message loop is involved.
        knob.paint (g);
    }
    EXPECT_TRUE (samePixels (painted, expected));

    // Let anything that would bring the strip in run its course.
    TestHelpers::pumpMessages (200);
    // The key is the data pointer cast to an integer, which is how ImageCache::getFromMemory files
    // an in-memory image.
    EXPECT_FALSE (juce::ImageCache::getFromHashCode ((juce::int64) (juce::pointer_sized_int) knobData()).isValid())
        << "the image cache holds no decoded strip";
    EXPECT_FALSE (knob.getFilmstripFrames()->getStripImage().isValid());

    // Every window shares the one set of frames.
    auto& other = openEditor (addProcessorShowing (Params::outputChannel));
    // Pointer equality: both knobs hold the same FilmstripFrames object.
    EXPECT_EQ (other.dimLevelKnob.getFilmstripFrames(), knob.getFilmstripFrames());
}
