/*
 * Tests BulbMeter and Bulb, the sixteen-bulb level meters. The tests cover which bulbs light for a
 * level in dB, how a width is split into bulbs and their colours, and how one bulb draws dark and
 * lit. They also check that resizing keeps sixteen bulbs showing the same level, and that the
 * Output Channel editor's two meters show what processBlock measures. TestMeter gives a meter a
 * level lambda that reads a field the test sets, so a new level reaches the bulbs only through
 * refresh.
 */
#include "ComponentSnapshot.h"
#include "EditorFixture.h"
#include "editor/LevelMeters.h"

#include <cmath>
#include <limits>

namespace
{
    using LevelMetersGUI::Bulb;
    using LevelMetersGUI::BulbMeter;

    /** A meter whose level the test sets. */
    struct TestMeter
    {
        // Bulbs are laid out from these bounds; a meter that has never been laid out has no bulbs.
        explicit TestMeter (int width = 300, int height = 20)
        {
            meter.setBounds (0, 0, width, height);
        }

        // Stores the level the meter's lambda returns, then refresh reads it; returns how many
        // bulbs are lit.
        int litAt (float decibels)
        {
            level = decibels;
            meter.refresh();
            return meter.getNumLitBulbs();
        }

        float level = -100.0f;
        // The level source captures this, so the meter always reads the level field of the
        // TestMeter that owns it.
        BulbMeter meter { [this] { return level; } };
    };

    /** A square wave of the given level in dB on every channel (its RMS is its amplitude). */
    juce::AudioBuffer<float> squareWave (int samples, float leftDecibels, float rightDecibels)
    {
        // Two channels whose sign flips every 24 samples, so every sample's magnitude equals the
        // amplitude and the RMS does too. For example, -20 dB gives 0.1, and -100 dB or lower
        // gives 0.
        juce::AudioBuffer<float> buffer (2, samples);

        for (int c = 0; c < 2; ++c)
        {
            const auto amplitude = juce::Decibels::decibelsToGain (c == 0 ? leftDecibels : rightDecibels, -100.0f);

            for (int i = 0; i < samples; ++i)
                buffer.setSample (c, i, (i / 24) % 2 == 0 ? amplitude : -amplitude);
        }

        return buffer;
    }

    class LevelMeterTest : public EditorTest {};
}

TEST (LevelMeterThresholdTest, EachBulbLightsFromItsOwnLevel)
{
    struct Row { float decibels; int lit; };

    // The thresholds are 3.75 dB apart, from -56.25 for the first bulb to 0 for the sixteenth. The
    // rows sit just either side of them, so -30.01 lights 7 and -30 lights 8. NaN lights none.
    const Row table[] {
        { -100.0f,                                    0 },
        { std::numeric_limits<float>::quiet_NaN(),    0 },
        { -56.26f,                                    0 },
        { -56.25f,                                    1 },
        { -30.01f,                                    7 },
        { -30.0f,                                     8 },
        { -3.75f,                                     15 },
        { 0.0f,                                       16 },
        { 6.0f,                                       16 },
    };

    TestMeter test;

    for (const auto& row : table)
    {
        // The static litBulbsFor and a refreshed meter must agree on every row.
        EXPECT_EQ (BulbMeter::litBulbsFor (row.decibels), row.lit) << row.decibels << " dB";
        EXPECT_EQ (test.litAt (row.decibels), row.lit) << row.decibels << " dB";

        // The lit bulbs are always the leftmost ones.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ (test.meter.getBulb (i)->isLit(), i < row.lit) << row.decibels << " dB, bulb " << i;
    }
}

TEST (LevelMeterGeometryTest, ThreeHundredPixelsMakeSixteenBulbsOfEighteenWithTwelveLeftOver)
{
    TestMeter test (300, 20);
    auto& meter = test.meter;

    ASSERT_EQ (meter.getNumBulbs(), 16);
    EXPECT_EQ (meter.getNumChildComponents(), 16);

    for (int i = 0; i < 16; ++i)
    {
        const auto* bulb = meter.getBulb (i);
        // 300 / 16 = 18 pixels per bulb in integer division. The bulbs sit edge to edge at 18 * i
        // and leave 300 - 288 = 12 pixels on the right.
        EXPECT_EQ (bulb->getBounds(), juce::Rectangle<int> (18 * i, 0, 18, 20)) << "bulb " << i;
        EXPECT_TRUE (bulb->isVisible());
        EXPECT_EQ (bulb->getColour(), BulbMeter::colourOfBulb (i));
    }

    // Bulb 0 is green, bulb 8 yellow and bulb 4 halfway between them. The last bulb has full red
    // but is not pure red.
    EXPECT_EQ (meter.getBulb (0)->getColour(), juce::Colour (0xff008000)) << "green";
    EXPECT_EQ (meter.getBulb (8)->getColour(), juce::Colour (0xffffff00)) << "yellow";
    EXPECT_NE (meter.getBulb (15)->getColour(), juce::Colour (0xffff0000)) << "the last bulb is not fully red";
    EXPECT_EQ (meter.getBulb (15)->getColour().getRed(), 0xff);
    EXPECT_EQ (meter.getBulb (4)->getColour(), juce::Colour (0xff008000).interpolatedWith (juce::Colour (0xffffff00), 0.5f));

    // The meter draws nothing of its own.
    meter.setVisible (true);
    // Renders only the meter's own painting, which must leave the 12 leftover pixels untouched.
    const auto image = TestHelpers::render (meter);

    for (int x = 288; x < 300; ++x)
        for (int y = 0; y < 20; ++y)
            ASSERT_TRUE (image.getPixelAt (x, y).isTransparent()) << "the 12 pixels right of the bulbs stay empty";
}

TEST (LevelMeterGeometryTest, ADarkBulbIsBlackAndALitOneItsColourWithAGlow)
{
    const auto colour = BulbMeter::colourOfBulb (3);
    Bulb bulb (colour);
    bulb.setBounds (0, 0, 18, 20);

    // A 10-pixel circle at (4, 4): its centre is (9, 9).
    auto dark = TestHelpers::render (bulb);
    EXPECT_EQ (dark.getPixelAt (9, 9), juce::Colours::black);
    EXPECT_TRUE (dark.getPixelAt (1, 9).isTransparent()) << "no glow while dark";
    EXPECT_TRUE (dark.getPixelAt (16, 16).isTransparent());

    bulb.setOn (true);
    ASSERT_TRUE (bulb.isLit());
    auto lit = TestHelpers::render (bulb);
    const auto centre = lit.getPixelAt (9, 9);
    // Allows the centre to differ by up to 2 per channel, because the glow is drawn over it.
    const auto near = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= 2; };
    EXPECT_TRUE (near (centre.getRed(), colour.getRed()) && near (centre.getGreen(), colour.getGreen())
                 && near (centre.getBlue(), colour.getBlue()) && centre.getAlpha() == 0xff)
        << "the bulb's colour under its own glow: " << centre.toString() << " for " << colour.toString();
    // Pixel (2, 9) lies left of the circle, which starts at x = 4. The glow gives it some alpha,
    // but less than 0x4c.
    EXPECT_GT (lit.getPixelAt (2, 9).getAlpha(), 0) << "the glow reaches past the circle";
    EXPECT_LT (lit.getPixelAt (2, 9).getAlpha(), 0x4c);
    EXPECT_TRUE (lit.getPixelAt (17, 19).isTransparent()) << "the glow fills only the bulb's square";

    // The outline is black on both.
    EXPECT_LT (dark.getPixelAt (4, 9).getBrightness(), 0.2f);
    // The lit outline must be darker than the bulb's own colour.
    EXPECT_LT (lit.getPixelAt (4, 9).getBrightness(), colour.getBrightness());
}

TEST (LevelMeterGeometryTest, AnyNumberOfResizesLeavesSixteenBulbsThatShowTheLevel)
{
    TestMeter test;
    test.litAt (-30.0f);

    // The widths include ones below 16 and 0, and return to 300 more than once, so repeated
    // layouts must keep exactly sixteen children.
    for (const auto width : { 300, 160, 17, 15, 0, 421, 300, 33, 300 })
    {
        test.meter.setSize (width, 20);
        ASSERT_EQ (test.meter.getNumBulbs(), 16) << width;
        ASSERT_EQ (test.meter.getNumChildComponents(), 16) << width;
        EXPECT_EQ (test.meter.getNumLitBulbs(), 8) << "new bulbs show the level at once";
        // Bulb i sits at i * (width / 16) in integer division; a width of 33 gives bulbs 2 wide
        // and the last bulb at 30.
        EXPECT_EQ (test.meter.getBulb (15)->getX(), 15 * (width / 16)) << width;
        EXPECT_EQ (test.meter.getBulb (0)->getWidth(), width / 16) << width;
    }

    test.meter.setSize (15, 20);
    // 15 / 16 is 0 in integer division.
    EXPECT_EQ (test.meter.getBulb (7)->getWidth(), 0) << "a meter narrower than 16 pixels has bulbs of zero width";
}

TEST (LevelMeterGeometryTest, BeforeItsFirstLayoutAMeterHasNoBulbsAndPollsOnItsTimer)
{
    float level = 0.0f;
    BulbMeter meter ([&level] { return level; });

    EXPECT_EQ (meter.getNumBulbs(), 0);
    meter.refresh();
    EXPECT_EQ (meter.getNumLitBulbs(), 0);
    EXPECT_TRUE (meter.isTimerRunning());
    // The meter polls every 16 ms from construction on and takes no mouse clicks itself.
    EXPECT_EQ (meter.getTimerInterval(), 16);
    bool clicks = true, childClicks = true;
    meter.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks);

    // With no level source readLevel gives -100, the floor at which no bulb lights.
    BulbMeter silent (nullptr);
    EXPECT_FLOAT_EQ (silent.readLevel(), -100.0f);
}

TEST_F (LevelMeterTest, TheOutputViewsMetersShowTheLevelsThatTheAudioPathMeasures)
{
    auto& mic = addProcessor();
    makeMicChannel (mic);
    auto& output = addProcessor();
    makeOutputChannel (output, -20.0f);

    auto& editor = openEditor (output);
    ASSERT_NE (editor.leftLevelMeter, nullptr);
    ASSERT_NE (editor.rightLevelMeter, nullptr);
    EXPECT_EQ (editor.leftLevelMeter->getNumBulbs(), 16);

    struct Row { float left, right; int leftLit, rightLit; };

    // Levels between two thresholds, so the rounding of the measurement
    // cannot move a bulb.
    const Row table[] {
        { -12.0f,  -27.0f,  12, 8 },
        { -100.0f, -1.0f,   0,  15 },
        { -58.0f,  -100.0f, 0,  0 },
        { -55.0f,  -40.0f,  1,  5 },
    };

    juce::MidiBuffer midi;

    for (const auto& row : table)
    {
        SCOPED_TRACE (juce::String (row.left) + " / " + juce::String (row.right) + " dB");

        // Blocks of a steady level; the Output plays at unity while the Mic is silent.
        for (int block = 0; block < 8; ++block)
        {
            // Eight 480-sample blocks at one steady level. For example, -12 dB falls between the
            // thresholds -15 and -11.25 and so lights 12 bulbs.
            auto buffer = squareWave (480, row.left, row.right);
            output.processBlock (buffer, midi);
        }

        // The measured level must match the row within 0.001 dB, floored at -100 as the meter's
        // silence is.
        ASSERT_NEAR (output.outputLevelLeft.load(), juce::jmax (-100.0f, row.left), 1.0e-3f);
        ASSERT_NEAR (output.outputLevelRight.load(), juce::jmax (-100.0f, row.right), 1.0e-3f);

        // The meters' own timers pick the levels up.
        EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return editor.leftLevelMeter->getNumLitBulbs() == row.leftLit
                                                        && editor.rightLevelMeter->getNumLitBulbs() == row.rightLit; }))
            << editor.leftLevelMeter->getNumLitBulbs() << " and " << editor.rightLevelMeter->getNumLitBulbs() << " lit";
    }
}
