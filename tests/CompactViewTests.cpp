#include "EditorFixture.h"
#include "resources/TalkButtonLayout.h"

class CompactViewTest : public EditorTest {};

TEST_F (CompactViewTest, TheButtonRuleRoundsHalvesToEvenAndLimitsEachSideOnItsOwn)
{
    struct Row { int width, height; juce::Rectangle<int> button; };
    const Row rows[] = {
        { 764,  415, { 19, 10, 726, 394 } },
        { 484,  288, { 12,  7, 460, 274 } },
        { 1000, 300, { 238, 8, 525, 285 } },   // wide: the height decides
    };

    for (const auto& row : rows)
        EXPECT_EQ (MicChannelSection::PTTButtonSection::compactButtonBounds (row.width, row.height), row.button)
            << row.width << " x " << row.height;
}

TEST_F (CompactViewTest, TheCornerKeepsTheRatioAndLeavingTheViewFixesTheWindowSize)
{
    auto& processor = addProcessorShowing (Params::micChannel, true);
    auto& editor = openEditor (processor);
    ASSERT_EQ (editor.getCurrentMode(), (int) Params::micChannelCompact);

    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);

    // The ratio wins over the smallest width: a drag bottoms out at 530 x 288.
    juce::Rectangle<int> dragged (0, 0, 300, 100);
    constrainer->checkBounds (dragged, editor.getBounds(), juce::Desktop::getInstance().getDisplays().getTotalBounds (true),
                              false, false, true, true);
    EXPECT_EQ (dragged.getHeight(), 288);
    EXPECT_NEAR (dragged.getWidth(), 530, 1);

    editor.setSize (600, 326);
    EXPECT_EQ (juce::roundToInt (getParameter (processor, "Compact Window Width")), 600);
    EXPECT_EQ (juce::roundToInt (getParameter (processor, "Compact Window Height")), 326);

    // Leaving: a frame that stays resizable may not squeeze the full view.
    setParameter (processor, Params::compactModeId, 0.0f);
    ASSERT_EQ (editor.getCurrentMode(), (int) Params::micChannel);
    constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);

    juce::Rectangle<int> squeezed (0, 0, 500, 300);
    constrainer->checkBounds (squeezed, editor.getBounds(), juce::Desktop::getInstance().getDisplays().getTotalBounds (true),
                              false, false, true, true);
    EXPECT_EQ (squeezed.getWidth(), 765);
    EXPECT_EQ (squeezed.getHeight(), 600);
    EXPECT_FALSE (editor.isResizable());

    // Back to compact: the stored size, the ratio and the limits again.
    setParameter (processor, Params::compactModeId, 1.0f);
    EXPECT_EQ (editor.getWidth(), 600);
    EXPECT_EQ (editor.getHeight(), 326);
    EXPECT_TRUE (editor.isResizable());
    EXPECT_EQ (editor.getConstrainer()->getMinimumWidth(), 484);
}

namespace
{
    /** How many pixel rows of the status caption's band, across the middle of
        the button's face, hold ink: a sharp step from one pixel to the next
        few, where the face itself changes only smoothly. */
    int rowsOfStatusCaption (juce::Component& button)
    {
        const auto image = button.createComponentSnapshot (button.getLocalBounds(), false, 1.0f);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        const auto width = (float) image.getWidth(), height = (float) image.getHeight();
        const auto scale = juce::jmin (width / TalkButtonLayout::width, height / TalkButtonLayout::height);
        const auto top = (height - TalkButtonLayout::height * scale) / 2.0f + TalkButtonLayout::statusBand.getY() * scale;
        const auto bottom = top + TalkButtonLayout::statusBand.getHeight() * scale;

        const auto distance = [] (juce::Colour a, juce::Colour b)
        {
            return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
        };

        int rows = 0;

        for (auto y = (int) top; y < (int) bottom && y < image.getHeight(); ++y)
        {
            for (auto x = image.getWidth() * 3 / 10; x < image.getWidth() * 7 / 10; ++x)
            {
                if (distance (pixels.getPixelColour (x, y), pixels.getPixelColour (x - 3, y)) > 60)
                {
                    ++rows;
                    break;
                }
            }
        }

        return rows;
    }
}

TEST_F (CompactViewTest, TheStatusCaptionIsDrawnOnlyWhereItCanBeRead)
{
    auto& processor = addProcessorShowing (Params::micChannel, true);
    auto& editor = openEditor (processor);
    ASSERT_EQ (editor.getCurrentMode(), (int) Params::micChannelCompact);
    auto& button = *editor.pttButtonSection->pushToTalkButton;

    struct Row { int width, height; bool talking, captionShown; };
    const Row rows[] = {
        { 764, 415, false, true },
        { 764, 415, true,  true },
        { 650, 353, false, true },
        { 530, 288, false, false },
        { 530, 288, true,  false },
        { 484, 288, false, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.width) + " x " + juce::String (row.height) + (row.talking ? ", talking" : ""));
        editor.setSize (row.width, row.height);
        setParameter (processor, "Talk Section", row.talking ? 1.0f : 0.0f);
        ASSERT_EQ (button.showsOn(), row.talking);

        const auto captionRows = rowsOfStatusCaption (button);

        if (row.captionShown)
            EXPECT_GE (captionRows, 7) << "a caption drawn is tall enough to read";
        else
            EXPECT_EQ (captionRows, 0) << "a caption too small to read is left out";
    }

    // The full view has room for it.
    setParameter (processor, Params::compactModeId, 0.0f);
    ASSERT_EQ (editor.getCurrentMode(), (int) Params::micChannel);
    EXPECT_GE (rowsOfStatusCaption (button), 9);
}
