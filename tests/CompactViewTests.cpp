#include "EditorFixture.h"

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
