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
    struct StatusCaptionInk
    {
        int rows = 0;          // pixel rows that hold ink
        int strongestStep = 0; // the largest step from face to ink, summed over R, G and B
    };

    /** The ink in the status caption's band, across the middle of the
        button's face: a sharp step from one pixel to the next few, where the
        face itself changes only smoothly. */
    StatusCaptionInk inkOfStatusCaption (juce::Component& button)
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

        StatusCaptionInk ink;

        for (auto y = (int) top; y < (int) bottom && y < image.getHeight(); ++y)
        {
            auto rowHasInk = false;

            for (auto x = image.getWidth() * 3 / 10; x < image.getWidth() * 7 / 10; ++x)
            {
                const auto step = distance (pixels.getPixelColour (x, y), pixels.getPixelColour (x - 3, y));
                ink.strongestStep = juce::jmax (ink.strongestStep, step);
                rowHasInk = rowHasInk || step > 60;
            }

            if (rowHasInk)
                ++ink.rows;
        }

        return ink;
    }

    int rowsOfStatusCaption (juce::Component& button)
    {
        return inkOfStatusCaption (button).rows;
    }
}

TEST_F (CompactViewTest, TheStatusCaptionIsDrawnOnlyWhereItCanBeRead)
{
    auto& processor = addProcessorShowing (Params::micChannel, true);
    auto& editor = openEditor (processor);
    ASSERT_EQ (editor.getCurrentMode(), (int) Params::micChannelCompact);
    auto& button = *editor.pttButtonSection->pushToTalkButton;

    // Held: pressed by the mouse while talk is off; the face looks pressed
    // and the caption says muted, in ink that can be read on that face.
    struct Row { int width, height; bool talking, held, captionShown; };
    const Row rows[] = {
        { 764, 415, false, false, true },
        { 764, 415, true,  false, true },
        { 764, 415, false, true,  true },
        { 650, 353, false, false, true },
        { 530, 288, false, false, false },
        { 530, 288, true,  false, false },
        { 530, 288, false, true,  false },
        { 484, 288, false, false, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.width) + " x " + juce::String (row.height) + (row.talking ? ", talking" : "")
                      + (row.held ? ", held" : ""));
        editor.setSize (row.width, row.height);
        setParameter (processor, "Talk Section", row.talking ? 1.0f : 0.0f);
        button.setState (row.held ? juce::Button::buttonDown : juce::Button::buttonNormal);
        ASSERT_EQ (button.showsOn(), row.talking || row.held);
        ASSERT_EQ (button.showsMicOpen(), row.talking);

        const auto ink = inkOfStatusCaption (button);

        if (row.captionShown)
        {
            EXPECT_GE (ink.rows, 7) << "a caption drawn is tall enough to read";

            // The captions made for their face step by some 300; a caption in
            // the other face's ink by under 100, a grey smudge on the pressed face.
            EXPECT_GE (ink.strongestStep, 200) << "a caption drawn stands out from its face";
        }
        else
        {
            EXPECT_EQ (ink.rows, 0) << "a caption too small to read is left out";
        }
    }

    button.setState (juce::Button::buttonNormal);

    // The full view has room for it.
    setParameter (processor, Params::compactModeId, 0.0f);
    ASSERT_EQ (editor.getCurrentMode(), (int) Params::micChannel);
    EXPECT_GE (rowsOfStatusCaption (button), 9);
}
