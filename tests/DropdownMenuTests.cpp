/*
 * Tests for CustomDropdownMenu and its look-and-feel. Most tests draw into offscreen images and
 * compare them pixel by pixel against references made by stretching each embedded image over the
 * same area. Others check text placement, font and colours, popup drawing, the order of steps on
 * destruction, and tool-tip timing inside a real editor. The helpers at the top build those images
 * and count pixels. The modeRows table pairs each image mode, including values out of range, with
 * a pointer to the member image it should select. That lets one loop check every mode against
 * every image.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "EngineFixture.h"
#include "TestHelpers.h"
#include "editor/DropdownMenus.h"
#include "editor/Fonts.h"
#include "editor/PluginEditor.h"
#include "editor/ToolTips.h"

#include <iterator>
#include <map>
#include <memory>

namespace
{
    using LookAndFeel = CustomDropdownMenuLookAndFeel;

    // The colour expected for the box text, popup text, header text and the menu's label whenever
    // an item gives no colour of its own.
    constexpr juce::uint32 paletteText = 0xffbfbade;
    // The colour the closed box must be filled with, edge to edge, when the image for its current
    // mode is empty.
    constexpr juce::uint32 missingGrey = 0xff555555;

    // The clear flag is true, so every pixel starts fully transparent and any pixel that differs
    // was painted.
    juce::Image blankImage (int width, int height)
    {
        return juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    }

    /** What the menu should look like: the source image stretched over the whole area. */
    juce::Image stretched (const juce::Image& source, int width, int height)
    {
        // Built with the same stretchToFit placement the menu is expected to use, so any other
        // placement or scaling makes samePixels fail.
        auto image = blankImage (width, height);
        juce::Graphics g (image);
        g.drawImage (source, juce::Rectangle<int> (0, 0, width, height).toFloat(),
                     juce::RectanglePlacement::stretchToFit);
        return image;
    }

    /** The closed menu alone, without its text label on top. */
    juce::Image drawClosed (CustomDropdownMenu& menu)
    {
        // Calls paint directly rather than painting the whole component, so the child label and
        // its text stay out of the result.
        auto image = blankImage (menu.getWidth(), menu.getHeight());
        juce::Graphics g (image);
        menu.paint (g);
        return image;
    }

    // Draws through the look-and-feel alone with a throwaway ComboBox. This lets a test clear
    // image members first without needing a CustomDropdownMenu.
    juce::Image drawClosedWith (LookAndFeel& lookAndFeel, int width, int height)
    {
        juce::ComboBox box;
        box.setSize (width, height);

        auto image = blankImage (width, height);
        juce::Graphics g (image);
        lookAndFeel.drawComboBox (g, width, height, false, 0, 0, width, height, box);
        return image;
    }

    // Images of different bounds never match. Otherwise every pixel in the area must have exactly
    // the same ARGB value, with no tolerance.
    bool samePixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                    return false;

        return true;
    }

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        return samePixels (a, b, a.getBounds());
    }

    /** Number of pixels in the area that are not exactly the given colour. */
    int pixelsOtherThan (const juce::Image& image, juce::Rectangle<int> area, juce::uint32 argb)
    {
        // Compares whole ARGB values, so a pixel of the right colour with partial alpha still
        // counts as different.
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getARGB() != argb)
                    ++count;

        return count;
    }

    /** Every fully covered pixel of text drawn in a solid colour, counted by colour. */
    std::map<juce::uint32, int> opaquePixelColours (const juce::Image& image)
    {
        // Only pixels with alpha 255 are counted, so anti-aliased glyph edges blended with the
        // transparent background are left out. Red text, for example, yields a single entry {red:
        // N}.
        std::map<juce::uint32, int> counts;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto pixel = image.getPixelAt (x, y); pixel.getAlpha() == 255)
                    ++counts[pixel.getARGB()];

        return counts;
    }

    // Returns the first Label child, which is where a ComboBox shows its text; returns nullptr if
    // there is none.
    juce::Label* labelOf (juce::ComboBox& box)
    {
        for (auto* child : box.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;

        return nullptr;
    }

    // Tests compare typeface pointers against this shared instance, so the check is on the same
    // typeface object, not only a matching name.
    juce::Typeface* embeddedFace()
    {
        return Fonts::getInstance().getTypeface().get();
    }

    // A synthetic mouse event with the component as both event component and originator and zero
    // clicks. It is for calling mouseEnter and mouseExit directly, with no peer or window.
    juce::MouseEvent eventOn (juce::Component& component)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), {}, {},
                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                 &component, &component, now, {}, now, 0, false };
    }

    // mode is the value given to setImageMode, expected points at the member image that mode
    // should draw, and what labels the trace.
    struct ModeRow
    {
        int mode;
        juce::Image LookAndFeel::* expected;
        const char* what;
    };

    // Rows 0 to 2 select their own images. Every other value here (3, -1, 99) is expected to fall
    // back to functionMenuImage.
    const ModeRow modeRows[] =
    {
        {  0, &LookAndFeel::functionMenuImage,       "function" },
        {  1, &LookAndFeel::outputFunctionMenuImage, "output channel" },
        {  2, &LookAndFeel::triggerMenuImage,        "trigger" },
        {  3, &LookAndFeel::functionMenuImage,       "unused 3" },
        { -1, &LookAndFeel::functionMenuImage,       "negative" },
        { 99, &LookAndFeel::functionMenuImage,       "far out of range" },
    };

    // The three distinct menu images, used to prove a drawing matches exactly one of them.
    juce::Image LookAndFeel::* const allMenuImages[] =
    {
        &LookAndFeel::functionMenuImage, &LookAndFeel::outputFunctionMenuImage, &LookAndFeel::triggerMenuImage
    };
}

//==============================================================================
TEST (DropdownMenuLookAndFeelTest, EmbeddedImagesLoadAtTheirOwnSizes)
{
    // Each embedded image keeps its own pixel size, and a fresh look-and-feel starts in
    // functionImage mode.
    const LookAndFeel lookAndFeel;

    EXPECT_EQ (lookAndFeel.functionMenuImage.getBounds(),       juce::Rectangle<int> (428, 64));
    EXPECT_EQ (lookAndFeel.outputFunctionMenuImage.getBounds(), juce::Rectangle<int> (388, 64));
    EXPECT_EQ (lookAndFeel.triggerMenuImage.getBounds(),        juce::Rectangle<int> (508, 64));
    EXPECT_TRUE (lookAndFeel.popupBackground.isValid());
    EXPECT_EQ (lookAndFeel.imageMode, (int) LookAndFeel::functionImage);
}

TEST (DropdownMenuTest, EachModeDrawsItsImageStretchedOverTheWholeMenu)
{
    CustomDropdownMenu menu;

    // Two typical menu sizes and one larger than every image, so the images are both shrunk and
    // enlarged.
    for (const auto size : { juce::Point<int> (214, 32), juce::Point<int> (254, 32), juce::Point<int> (600, 90) })
    {
        menu.setSize (size.x, size.y);

        // Only images that differ at this size let the drawing show which mode was used.
        juce::Image references[std::size (allMenuImages)];

        // One reference per image at this size. The asserts below stop the test if two references
        // coincide, since the drawing could then match either.
        for (size_t i = 0; i < std::size (allMenuImages); ++i)
            references[i] = stretched (menu.lookAndFeel.*allMenuImages[i], size.x, size.y);

        ASSERT_FALSE (samePixels (references[0], references[1]));
        ASSERT_FALSE (samePixels (references[0], references[2]));
        ASSERT_FALSE (samePixels (references[1], references[2]));

        for (const auto& row : modeRows)
        {
            SCOPED_TRACE (juce::String (row.what) + " at " + size.toString());
            menu.setImageMode (row.mode);
            EXPECT_EQ (menu.getImageMode(), row.mode);
            // getImageForMode must return the member itself, which is checked by address rather
            // than by comparing pixels.
            EXPECT_EQ (&menu.lookAndFeel.getImageForMode(), &(menu.lookAndFeel.*row.expected));

            const auto drawn = drawClosed (menu);

            // The drawing must match the expected reference and no other. Mode 1, for example,
            // matches references[1] only, and mode 99 matches references[0] only.
            for (size_t i = 0; i < std::size (allMenuImages); ++i)
                EXPECT_EQ (samePixels (drawn, references[i]), allMenuImages[i] == row.expected) << i;
        }
    }
}

TEST (DropdownMenuLookAndFeelTest, AMissingImageFillsTheWholeMenuGrey)
{
    for (const auto& row : modeRows)
    {
        SCOPED_TRACE (row.what);

        // Only the image of the mode counts: the others missing change nothing.
        {
            LookAndFeel lookAndFeel;
            lookAndFeel.imageMode = row.mode;
            // Taken before the other images are cleared, and the drawing must still equal it, so
            // the other modes' images play no part.
            const auto expected = stretched (lookAndFeel.*row.expected, 300, 40);

            for (auto member : allMenuImages)
                if (member != row.expected)
                    lookAndFeel.*member = juce::Image();

            EXPECT_TRUE (samePixels (drawClosedWith (lookAndFeel, 300, 40), expected));
        }

        // Includes a 1x1 box and an odd size, so the grey fill must cover every pixel however
        // small or uneven the area.
        for (const auto size : { juce::Point<int> (300, 40), juce::Point<int> (1, 1), juce::Point<int> (37, 91) })
        {
            SCOPED_TRACE (size.toString());
            LookAndFeel lookAndFeel;
            lookAndFeel.imageMode = row.mode;
            // Only the current mode's image is emptied; the check expects a grey fill at every
            // size.
            lookAndFeel.*row.expected = juce::Image();

            const auto drawn = drawClosedWith (lookAndFeel, size.x, size.y);
            EXPECT_EQ (pixelsOtherThan (drawn, drawn.getBounds(), missingGrey), 0);
        }
    }
}

TEST (DropdownMenuTest, TriggerModeStartsTheTextAfterTheIconAndOtherModesUseTheFrameworkPlacement)
{
    struct Row { int mode, width, height; };
    // Trigger rows shrink down to width 1. With the text starting at x 20, width 21 gives a label
    // of (20, 0, 1, 32), and widths 20, 8 and 1 clamp to width 0.
    const Row rows[] =
    {
        { 2, 254, 32 }, { 2, 214, 32 }, { 2, 21, 32 }, { 2, 20, 32 }, { 2, 8, 20 }, { 2, 1, 32 },
        { 0, 254, 32 }, { 1, 214, 32 }, { 3, 254, 32 }, { -1, 254, 32 }, { 99, 120, 24 }, { 0, 20, 32 },
    };

    // The framework's own placement, taken from a plain menu of the same size.
    const auto frameworkBounds = [] (int width, int height)
    {
        // Plain LookAndFeel_V4 placement on an unstyled box of the same size; every non-trigger
        // mode, including out-of-range values, must match it.
        juce::LookAndFeel_V4 framework;
        juce::ComboBox box;
        juce::Label label;
        box.setSize (width, height);
        framework.positionComboBoxText (box, label);
        return label.getBounds();
    };

    CustomDropdownMenu menu;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.mode) + " at " + juce::String (row.width) + "x" + juce::String (row.height));

        // From another mode first, so the change of mode itself must lay the text out again.
        menu.setImageMode (row.mode == 2 ? 0 : 2);
        // The size is set while in the other mode, so only the following setImageMode can move the
        // label to its final bounds.
        menu.setSize (row.width, row.height);
        menu.setImageMode (row.mode);

        auto* label = labelOf (menu);
        ASSERT_NE (label, nullptr);

        // Trigger mode: x is 20, and the width is the rest of the box clamped at 0. At 254x32 this
        // gives (20, 0, 234, 32).
        const auto expected = row.mode == 2 ? juce::Rectangle<int> (20, 0, juce::jmax (0, row.width - 20), row.height)
                                            : frameworkBounds (row.width, row.height);
        EXPECT_EQ (label->getBounds(), expected);
        // The label's font must be the embedded typeface at height 16 in every mode, not only the
        // default one.
        EXPECT_EQ (label->getFont().getTypefacePtr().get(), embeddedFace());
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), 16.0f);
    }

    // Resizing after the mode is set must also lay the label out again: 254 - 20 gives width 234.
    menu.setImageMode (2);
    menu.setSize (254, 32);
    EXPECT_EQ (labelOf (menu)->getBounds(), juce::Rectangle<int> (20, 0, 234, 32));
}

TEST (DropdownMenuLookAndFeelTest, TextIsTheEmbeddedInterAt16InThePaletteColour)
{
    LookAndFeel lookAndFeel;
    juce::ComboBox box;

    ASSERT_NE (embeddedFace(), nullptr) << "the embedded font data was refused";
    // The box font must be the embedded typeface itself, named "Inter", at height 16.
    const auto font = lookAndFeel.getComboBoxFont (box);
    EXPECT_EQ (font.getTypefacePtr().get(), embeddedFace());
    EXPECT_EQ (font.getTypefaceName(), "Inter");
    EXPECT_FLOAT_EQ (font.getHeight(), 16.0f);

    // The look-and-feel sets all three colour IDs to the same palette colour.
    for (const auto colourId : { (int) juce::ComboBox::textColourId, (int) juce::PopupMenu::textColourId,
                                 (int) juce::PopupMenu::headerTextColourId })
    {
        SCOPED_TRACE (juce::String::toHexString (colourId));
        EXPECT_EQ (lookAndFeel.findColour (colourId).getARGB(), paletteText);
    }

    // The menu's text label takes its colour from the installed look-and-feel.
    CustomDropdownMenu menu;
    menu.setSize (214, 32);
    // The label is only checked after setSize, once the menu has been laid out.
    auto* label = labelOf (menu);
    ASSERT_NE (label, nullptr);
    EXPECT_EQ (label->findColour (juce::Label::textColourId).getARGB(), paletteText);
    EXPECT_EQ (menu.findColour (juce::PopupMenu::textColourId).getARGB(), paletteText);
}

TEST (DropdownMenuLookAndFeelTest, PopupItemTextTakesTheItemsOwnColourElseThePalette)
{
    // Large bold text, so that many pixels are fully covered and carry the exact colour.
    struct LargeTextLookAndFeel : public LookAndFeel
    {
        // Large bold text leaves enough fully covered glyph pixels for an exact colour count.
        juce::Font getPopupMenuFont() override   { return juce::Font (40.0f, juce::Font::bold); }
    };

    struct Row { const char* what; bool hasOwnColour; juce::uint32 own; juce::uint32 expected; };
    const Row rows[] =
    {
        { "no colour of its own", false, 0,          paletteText },
        { "red item",             true,  0xffff0000, 0xffff0000 },
        { "green item",           true,  0xff20c040, 0xff20c040 },
        { "white item",           true,  0xffffffff, 0xffffffff },
    };

    LargeTextLookAndFeel lookAndFeel;

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        const juce::Colour own (row.own);

        auto image = blankImage (300, 60);
        {
            juce::Graphics g (image);
            // Arguments in order: not a separator, active, not highlighted, not ticked, no
            // submenu, no shortcut, no icon. The last argument is the item's own colour, or
            // nullptr for none.
            lookAndFeel.drawPopupMenuItem (g, image.getBounds(), false, true, false, false, false,
                                           "MMMM", {}, nullptr, row.hasOwnColour ? &own : nullptr);
        }

        const auto colours = opaquePixelColours (image);
        // The background stays transparent, so the only opaque colour must be the text's. More
        // than 100 such pixels shows it came from glyph interiors.
        ASSERT_EQ (colours.size(), 1u);
        EXPECT_EQ (juce::String::toHexString ((int) colours.begin()->first), juce::String::toHexString ((int) row.expected));
        EXPECT_GT (colours.begin()->second, 100);
    }
}

TEST (DropdownMenuLookAndFeelTest, PopupBackgroundIsItsImageStretchedOverBlack)
{
    for (const auto size : { juce::Point<int> (300, 200), juce::Point<int> (150, 400), juce::Point<int> (40, 12) })
    {
        SCOPED_TRACE (size.toString());
        LookAndFeel lookAndFeel;

        auto expected = blankImage (size.x, size.y);
        {
            juce::Graphics g (expected);
            // The reference is a black fill with the popup image stretched over it, so transparent
            // parts of the image show black.
            g.fillAll (juce::Colours::black);
            g.drawImage (lookAndFeel.popupBackground, expected.getBounds().toFloat(),
                         juce::RectanglePlacement::stretchToFit);
        }

        // The outline is the one place where the clip may soften the edge pixels.
        const auto inside = expected.getBounds().reduced (1);

        auto drawn = blankImage (size.x, size.y);
        {
            juce::Graphics g (drawn);
            lookAndFeel.drawPopupMenuBackground (g, size.x, size.y);
        }

        EXPECT_TRUE (samePixels (drawn, expected, inside));

        // With the image cleared, the inner pixels must be pure opaque black.
        lookAndFeel.popupBackground = juce::Image();
        auto bare = blankImage (size.x, size.y);
        {
            juce::Graphics g (bare);
            lookAndFeel.drawPopupMenuBackground (g, size.x, size.y);
        }

        EXPECT_EQ (pixelsOtherThan (bare, inside, 0xff000000), 0);
    }
}

//==============================================================================
TEST (DropdownMenuTest, DestructionTakesTheMenuOffItsOwnLookAndFeelFirst)
{
    // A child outlives the menu and sees every change of look-and-feel in its tree:
    // the last one it sees must be the switch away from the menu's own, made while
    // that look-and-feel still existed.
    struct Probe : public juce::Component
    {
        // Records which look-and-feel the probe sees each time the framework notifies it of a
        // change.
        void lookAndFeelChanged() override   { lastSeen = &getLookAndFeel(); }
        juce::LookAndFeel* lastSeen = nullptr;
    };

    for (const auto mode : { 0, 1, 2 })
    {
        SCOPED_TRACE (mode);
        Probe probe;

        {
            CustomDropdownMenu menu;
            menu.addItemList ({ "A", "B", "C" }, 1);
            menu.setImageMode (mode);
            menu.setSize (214, 32);
            menu.setSelectedId (2, juce::dontSendNotification);
            menu.addAndMakeVisible (probe);

            // The child inherits the menu's own look-and-feel member through the parent chain.
            ASSERT_EQ (&probe.getLookAndFeel(), static_cast<juce::LookAndFeel*> (&menu.lookAndFeel));
            EXPECT_EQ (&menu.getLookAndFeel(), static_cast<juce::LookAndFeel*> (&menu.lookAndFeel));
            // Cleared so that only changes made while the menu is destroyed are recorded.
            probe.lastSeen = nullptr;
        }

        // The last change the probe saw was to the default look-and-feel, so the menu switched
        // away from its own member before that member was destroyed. The probe has also been
        // detached from the menu.
        EXPECT_EQ (probe.lastSeen, &juce::LookAndFeel::getDefaultLookAndFeel());
        EXPECT_EQ (probe.getParentComponent(), nullptr);
    }
}

TEST (DropdownMenuTest, OutsideAnEditorItDrawsAndSelectsLikeAnyMenuAndIgnoresThePointer)
{
    struct Listener : public juce::ComboBox::Listener
    {
        void comboBoxChanged (juce::ComboBox* box) override   { ++calls; last = box; }
        int calls = 0;
        juce::ComboBox* last = nullptr;
    };

    juce::Component window;
    window.setSize (400, 100);

    CustomDropdownMenu menu;
    window.addAndMakeVisible (menu);
    // The menu sits inside a plain parent window, not inside an editor.
    menu.setBounds (50, 30, 214, 32);
    menu.addItemList ({ "MIC CHANNEL", "OUTPUT CHANNEL" }, 1);

    Listener listener;
    menu.addListener (&listener);

    EXPECT_EQ (menu.getNumItems(), 2);
    // With nothing selected, the closed menu draws the function image stretched over the whole
    // box.
    EXPECT_TRUE (samePixels (drawClosed (menu), stretched (menu.lookAndFeel.functionMenuImage, 214, 32)));
    // The snapshot includes child components but is taken before anything is selected, so the
    // label is still empty.
    const auto withoutText = menu.createComponentSnapshot (menu.getLocalBounds());

    // A synchronous notification calls the listener at once. The asynchronous one below only
    // arrives once messages are pumped.
    menu.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (listener.last, &menu);
    EXPECT_EQ (menu.getSelectedId(), 2);
    EXPECT_EQ (menu.getText(), "OUTPUT CHANNEL");

    menu.setSelectedId (1, juce::sendNotificationAsync);
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return listener.calls == 2; }));
    EXPECT_EQ (menu.getText(), "MIC CHANNEL");

    // The chosen item's text is drawn over the image.
    EXPECT_FALSE (samePixels (menu.createComponentSnapshot (menu.getLocalBounds()), withoutText));

    // Outside an editor, entering and leaving must add no component to the window and must not
    // change the selection or notify the listener.
    menu.mouseEnter (eventOn (menu));
    TestHelpers::pumpMessages (50);
    menu.mouseExit (eventOn (menu));
    TestHelpers::pumpMessages (50);

    EXPECT_EQ (listener.calls, 2);
    EXPECT_EQ (menu.getSelectedId(), 1);
    EXPECT_EQ (window.getNumChildComponents(), 1);

    menu.removeListener (&listener);
}

//==============================================================================
namespace
{
    // Delays in milliseconds for the tool-tip tests: one before the rest ends, one after it, and a
    // ceiling for waiting until the tip shows.
    constexpr int notYetMs = 600;      // well inside the 1.2 s rest
    constexpr int pastRestMs = 1600;   // well past the 1.2 s rest
    constexpr int showTimeoutMs = 4000;

    /** A real editor on its function-selection screen, with tool tips switched on
        before it opens; no window is needed. */
    class DropdownMenuEditorTest : public EngineTest
    {
    protected:
        void SetUp() override
        {
            EngineTest::SetUp();
            processor = makeProcessor();

            // After the processor: it takes the flag from the stored preferences as it is made.
            VarnockAudioProcessor::sharedToolTipsEnabled = true;
            // Made through createEditorIfNeeded, as a host would, so the processor keeps this
            // editor as its active one.
            editor.reset (processor->createEditorIfNeeded());
            // Null if the editor has another type; every test asserts it first.
            varnockEditor = dynamic_cast<VarnockProcessorEditor*> (editor.get());
        }

        void TearDown() override
        {
            // The editor is destroyed before the processor it was created from.
            editor.reset();
            processor.reset();
            EngineTest::TearDown();
        }

        // The function menu inside the editor's function-selection section; the tests drive it
        // with direct mouse calls.
        CustomDropdownMenu& functionMenu()   { return varnockEditor->selectFunctionSection->functionDropdown; }
        const ToolTips::TipView& tip() const { return varnockEditor->toolTips.getTipView(); }
        bool tipShown() const                { return tip().isShowing(); }
        bool waitForTip()                    { return TestHelpers::pumpUntil ([this] { return tipShown(); }, showTimeoutMs); }

        std::unique_ptr<VarnockAudioProcessor> processor;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        VarnockProcessorEditor* varnockEditor = nullptr;
    };
}

TEST_F (DropdownMenuEditorTest, RestingOnTheFunctionMenuShowsItsTipAndLeavingHidesIt)
{
    ASSERT_NE (varnockEditor, nullptr);
    // A fresh processor has no function chosen, so the editor shows the function-selection screen.
    ASSERT_EQ (varnockEditor->getCurrentMode(), (int) Params::none);
    ASSERT_TRUE (varnockEditor->areToolTipsEnabled());

    auto& menu = functionMenu();
    EXPECT_EQ (menu.getImageMode(), (int) LookAndFeel::functionImage);

    menu.mouseEnter (eventOn (menu));
    // 600 ms into the rest the tip must still be hidden.
    TestHelpers::pumpMessages (notYetMs);
    EXPECT_FALSE (tipShown());

    ASSERT_TRUE (waitForTip());
    // The tip shows the text stored for the function menu in the tool-tip table.
    EXPECT_EQ (tip().getText(), ToolTips::GetTooltipText().at (ToolTips::ToolTipAssetType::functionMenu));

    menu.mouseExit (eventOn (menu));
    // Leaving hides the tip at once, without pumping any messages.
    EXPECT_FALSE (tipShown());
    // Pumping past a full rest after leaving must not bring the tip back.
    TestHelpers::pumpMessages (pastRestMs);
    EXPECT_FALSE (tipShown());
}

TEST_F (DropdownMenuEditorTest, LeavingTheFunctionMenuBeforeTheRestShowsNoTip)
{
    ASSERT_NE (varnockEditor, nullptr);
    auto& menu = functionMenu();

    menu.mouseEnter (eventOn (menu));
    TestHelpers::pumpMessages (notYetMs);
    // Leaves before the rest ends, which must cancel the pending show.
    menu.mouseExit (eventOn (menu));

    TestHelpers::pumpMessages (pastRestMs);
    EXPECT_FALSE (tipShown());

    // The countdown was cancelled, not broken: a fresh rest still shows the tip.
    menu.mouseEnter (eventOn (menu));
    ASSERT_TRUE (waitForTip());
    EXPECT_EQ (tip().getText(), ToolTips::GetTooltipText().at (ToolTips::ToolTipAssetType::functionMenu));
}
