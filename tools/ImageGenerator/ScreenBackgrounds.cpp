/*
 * Paints the four window backgrounds that the editor places its controls over. Every position
 * comes from the Layout namespace for that window, so captions, wells and sockets line up with the
 * controls. Each public draw method starts from a full-window base: WindowChrome's screen base for
 * the three channel screens, and Shapes::fillBackdrop for the compact view. It then adds raised
 * panels, recessed wells and text from the shared CaptionPainter. Each private helper draws one
 * region and is called only by its screen's method, after the base, so it paints on top. The three
 * channel screens draw the settings gear socket last, so it lies over everything else.
 */
#include "ScreenBackgrounds.h"
#include "Layout.h"
#include "Palette.h"
#include "Shapes.h"
#include "TextStyles.h"

namespace
{
    // Shared by the two function panels; see drawFunctionPanel.
    constexpr float panelTop = 208.0f, panelBottom = 530.0f, iconCentreY = 360.0f;

    // An 80-pixel square on the shared icon row, centred under the click area. The icon path is
    // fitted into it, and the 128-pixel icon well in drawFunctionPanel is centred on the same
    // point.
    juce::Rectangle<float> iconArea (juce::Rectangle<float> clickArea)
    {
        return juce::Rectangle<float> (80.0f, 80.0f).withCentre ({ clickArea.getCentreX(), iconCentreY });
    }
}

// One painter reference serves both the captions drawn here and the chrome, so all text in these
// images goes through the same CaptionPainter.
ScreenBackgrounds::ScreenBackgrounds (const CaptionPainter& captionPainter)
    : captions (captionPainter), chrome (captionPainter)
{
}

//==============================================================================
void ScreenBackgrounds::drawFunctionSelection (juce::Graphics& g) const
{
    using namespace Layout::FunctionSelection;

    chrome.drawScreenBase (g, width, height);
    // The brand line takes the function menu's Y and height, so it lines up with the menu on the
    // same row.
    chrome.drawBrand (g, { 24.0f, functionMenu.getY(), 220.0f, functionMenu.getHeight() }, 20.0f);

    captions.draw (g, "Choose the role of this instance: click a panel, or use the menu above.",
                   { 0.0f, 134.0f, width, 20.0f }, TextStyles::hint (12.0f, juce::Justification::centred));

    // The icon path is built in screen coordinates inside iconArea, so drawFunctionPanel can fill
    // it without moving it.
    drawFunctionPanel (g, outputArea, outputLock, "OUTPUT CHANNEL", Shapes::speaker (iconArea (outputArea)),
                       "Lowers this track to the dim level while talk is engaged.");

    drawFunctionPanel (g, micArea, micLock, "MIC CHANNEL", Shapes::microphone (iconArea (micArea)),
                       "Lets the talkback microphone through only while talk is engaged. One per session.");

    // The midpoint of the gap between the two click areas, so "OR" sits between the panels on the
    // icon row.
    const auto gapCentre = (outputArea.getRight() + micArea.getX()) * 0.5f;
    captions.draw (g, "OR", juce::Rectangle<float> (60.0f, 20.0f).withCentre ({ gapCentre, iconCentreY }),
                   TextStyles::hint (11.0f, juce::Justification::centred));

    // Drawn after the panels so the socket lies over them.
    chrome.drawSettingsGearSocket (g);
}

// Each panel is inset 8 pixels from its click area on both sides and runs from y 208 to 530.
// Tracing the fixed numbers: title 220 to 244, icon well 296 to 424, description 446 to 486. That
// leaves 244 to 296 for the lock mark.
void ScreenBackgrounds::drawFunctionPanel (juce::Graphics& g, juce::Rectangle<float> clickArea, juce::Rectangle<float> lockMark,
                                           const juce::String& title, const juce::Path& icon, const juce::String& description) const
{
    // Both panels share one top and bottom inside their (unequal) click areas,
    // clear of the settings gear below; the lock mark the editor draws for an
    // unavailable choice lands in the clear band under the title.
    const auto panel = clickArea.withLeft (clickArea.getX() + 8.0f).withRight (clickArea.getRight() - 8.0f)
                                .withTop (panelTop).withBottom (panelBottom);
    Shapes::drawRaisedPanel (g, panel, 14.0f);

    const auto titleArea = juce::Rectangle<float> (panel.getX(), panel.getY() + 12.0f, panel.getWidth(), 24.0f);
    captions.draw (g, title, titleArea, TextStyles::caption (16.0f, juce::Justification::centred));

    const auto iconWell = juce::Rectangle<float> (128.0f, 128.0f).withCentre (iconArea (clickArea).getCentre());
    // Only debug builds check that the lock mark lies inside the panel, between the title and the
    // icon well. Release builds never read lockMark, hence ignoreUnused.
    jassert (panel.contains (lockMark) && lockMark.getY() >= titleArea.getBottom() && lockMark.getBottom() <= iconWell.getY());
    juce::ignoreUnused (lockMark);
    // A 64-pixel corner on a 128-pixel square makes the recess a full circle.
    Shapes::drawRecess (g, iconWell, 64.0f);

    g.setColour (Palette::accent.withAlpha (0.18f));
    // A faint accent ring 6 pixels inside the well's edge.
    g.drawEllipse (iconWell.reduced (6.0f), 1.5f);
    g.setColour (Palette::text);
    g.fillPath (icon);

    // The description starts 22 pixels below the well and is inset 24 pixels on each side of the
    // panel.
    captions.draw (g, description, { panel.getX() + 24.0f, iconWell.getBottom() + 22.0f, panel.getWidth() - 48.0f, 40.0f },
                   TextStyles::hint (12.0f, juce::Justification::centredTop, 2));
}

//==============================================================================
void ScreenBackgrounds::drawMicChannel (juce::Graphics& g) const
{
    using namespace Layout::MicChannel;

    chrome.drawScreenBase (g, width, height);
    // The brand line takes the preset menu's Y and height.
    chrome.drawBrand (g, { 24.0f, presetMenu.getY(), 170.0f, presetMenu.getHeight() }, 20.0f);

    // "PRESET" is right-aligned in a 100-pixel box that ends 10 pixels left of the menu.
    captions.draw (g, "PRESET", { presetMenu.getX() - 110.0f, presetMenu.getY(), 100.0f, presetMenu.getHeight() },
                   TextStyles::hint (11.0f, juce::Justification::centredRight));
    // The title runs from 16 pixels past the menu to 24 pixels short of the window's right edge.
    captions.draw (g, "MIC CHANNEL", { presetMenu.getRight() + 16.0f, presetMenu.getY(), width - presetMenu.getRight() - 40.0f, presetMenu.getHeight() },
                   TextStyles::caption (14.0f, juce::Justification::centredRight));

    drawBehaviourRow (g);

    // The bay the talk button rests in, a little larger than the button's face.
    const auto face = Layout::talkButtonFace + talkButton.getPosition();
    // Adding a point to a rectangle moves it, so the face, given in button-image coordinates,
    // lands where the talk button sits in the window. Growing both the rectangle and the corner by
    // 8 keeps the bay's outline parallel to the face's.
    Shapes::drawRecess (g, face.expanded (8.0f), Layout::talkButtonCorner + 8.0f);

    drawTriggerRow (g);
    chrome.drawSettingsGearSocket (g);
}

void ScreenBackgrounds::drawBehaviourRow (juce::Graphics& g) const
{
    using namespace Layout::MicChannel;

    // The heading starts at the first switch's X.
    captions.draw (g, "BUTTON BEHAVIOUR", { switchX[0], 74.0f, 300.0f, 16.0f }, TextStyles::heading());

    // The names and hints are in switch order. The loop takes its count from this array and
    // indexes switchX with it, so switchX needs at least as many entries.
    struct Mode { const char* name; const char* hint; };
    static constexpr Mode modes[] { { "TOGGLE", "hold to talk" },
                                    { "LATCH", "click on, click off" },
                                    { "AUTO", "talk while stopped" },
                                    { "REV AUTO", "talk while playing" } };

    for (size_t i = 0; i < std::size (modes); ++i)
    {
        const auto switchBounds = juce::Rectangle<float> (switchX[i], switchRowY, switchSize, switchSize);
        WindowChrome::drawSwitchSocket (g, switchBounds);

        // Each caption may run up to the next switch's socket.
        const auto nextX = i + 1 < std::size (modes) ? switchX[i + 1] - 8.0f : compactSwitch.getX() - 60.0f;
        // The text starts 12 pixels right of the socket and runs to nextX. The name fills its top
        // 17 pixels and the hint fills the rest of the switch height.
        const auto textArea = juce::Rectangle<float> (switchBounds.getRight() + 12.0f, switchRowY,
                                                      nextX - switchBounds.getRight() - 12.0f, switchSize);

        captions.draw (g, modes[i].name, textArea.withHeight (17.0f), TextStyles::caption (13.0f));
        captions.draw (g, modes[i].hint, textArea.withTrimmedTop (17.0f), TextStyles::hint (10.0f));
    }

    // The compact switch belongs to the window, not to the behaviour group.
    const auto dividerX = compactSwitch.getX() - 42.0f;
    g.setColour (Palette::rule);
    g.fillRect (juce::Rectangle<float> (dividerX, 84.0f, 1.0f, 46.0f));

    // The compact switch's well is 4 pixels larger than the switch on each side.
    Shapes::drawRecess (g, compactSwitch.expanded (4.0f), 7.0f);
    // "COMPACT" is centred over the switch at y 88.
    captions.draw (g, "COMPACT", juce::Rectangle<float> (90.0f, 14.0f).withCentre ({ compactSwitch.getCentreX(), 88.0f }),
                   TextStyles::hint (10.0f, juce::Justification::centred));
}

void ScreenBackgrounds::drawTriggerRow (juce::Graphics& g) const
{
    using namespace Layout::MicChannel;

    // "TRIGGER" is right-aligned in a 100-pixel box that ends 10 pixels left of the trigger menu.
    captions.draw (g, "TRIGGER", { triggerMenu.getX() - 110.0f, triggerMenu.getY(), 100.0f, triggerMenu.getHeight() },
                   TextStyles::caption (13.0f, juce::Justification::centredRight));
}

//==============================================================================
void ScreenBackgrounds::drawOutputChannel (juce::Graphics& g) const
{
    using namespace Layout::OutputChannel;

    chrome.drawScreenBase (g, width, height);
    // The brand box starts at x 14 and ends 4 pixels left of the preset menu. Its text height is
    // 14, smaller than on the other screens.
    chrome.drawBrand (g, { 14.0f, presetMenu.getY(), presetMenu.getX() - 18.0f, presetMenu.getHeight() }, 14.0f);

    // The title runs from 8 pixels past the menu to 12 pixels short of the right edge.
    captions.draw (g, "OUTPUT CHANNEL", { presetMenu.getRight() + 8.0f, presetMenu.getY(), width - presetMenu.getRight() - 20.0f, presetMenu.getHeight() },
                   TextStyles::hint (11.0f, juce::Justification::centredRight, 2));

    // A faint pool of shade under the knob lifts it off the backdrop.
    const auto knobCentre = juce::Point<float> (knob.getCentreX(), knob.getY() + knob.getHeight() * 160.0f / 350.0f);
    // The shade centre sits 160/350 of the way down the knob, for example 160 pixels below the top
    // of a 350-pixel knob. The radial gradient fades from 35% black there to clear at 175 pixels,
    // which is the radius of the 350-pixel ellipse filled next, so the pool has no hard edge.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.35f), knobCentre.x, knobCentre.y,
                                             juce::Colours::transparentBlack, knobCentre.x, knobCentre.y - 175.0f, true));
    g.fillEllipse (juce::Rectangle<float> (350.0f, 350.0f).withCentre (knobCentre));

    // The caption sits 4 pixels under the value box, across the knob's width.
    captions.draw (g, "DIM LEVEL", { knob.getX(), valueBox.getBottom() + 4.0f, knob.getWidth(), 18.0f },
                   TextStyles::caption (13.0f, juce::Justification::centred));

    drawLevelMeterWell (g);
    chrome.drawSettingsGearSocket (g);
}

void ScreenBackgrounds::drawLevelMeterWell (juce::Graphics& g) const
{
    using namespace Layout::OutputChannel;

    // The heading sits 24 pixels above the left meter.
    captions.draw (g, "OUTPUT LEVEL", { leftMeter.getX(), leftMeter.getY() - 24.0f, leftMeter.getWidth(), 14.0f },
                   TextStyles::heading (10.0f));

    // The meters draw sixteen 18-pixel bulbs and leave the rest of their width empty.
    constexpr float bulbWidth = 18.0f;
    // The well covers both meters, but its width is cut to the 288 pixels of sixteen bulbs. It is
    // then grown 6 pixels left and right and 5 pixels above and below.
    const auto well = leftMeter.getUnion (rightMeter).withWidth (16.0f * bulbWidth).expanded (6.0f, 5.0f);
    Shapes::drawRecess (g, well, 8.0f);

    // The channel letters sit in a 14-pixel column 18 pixels left of the well, each level with its
    // own meter.
    for (const auto& [meter, name] : { std::pair { leftMeter, "L" }, std::pair { rightMeter, "R" } })
        captions.draw (g, name, { well.getX() - 18.0f, meter.getY(), 14.0f, meter.getHeight() },
                       TextStyles::hint (11.0f, juce::Justification::centred));

    // Bulb i lights from -60 + 3.75 (i + 1) dB, so every fourth bulb marks a 15 dB step.
    for (const auto& [bulb, label] : { std::pair { 3, "-45" }, std::pair { 7, "-30" }, std::pair { 11, "-15" }, std::pair { 15, "0" } })
    {
        // This is the centre of the bulb: the meter's left edge plus bulb × 18 + 9. Bulb 15 gives
        // 279 pixels in. Each label is centred 9 pixels below the well.
        const auto centreX = leftMeter.getX() + (float) bulb * bulbWidth + 9.0f;
        captions.draw (g, label, juce::Rectangle<float> (30.0f, 11.0f).withCentre ({ centreX, well.getBottom() + 9.0f }),
                       TextStyles::hint (8.5f, juce::Justification::centred));
    }
}

//==============================================================================
void ScreenBackgrounds::drawCompact (juce::Graphics& g) const
{
    using namespace Layout::Compact;

    // The backdrop fills the whole compact window. The WindowChrome screen base is not used here.
    Shapes::fillBackdrop (g, { width, height });

    // The button image is fitted into its bounds keeping its 1530 x 810 shape.
    const auto buttonImageWidth = 765.0f, buttonImageHeight = 405.0f;
    // Fits the image's 765:405 shape into the talk button's bounds using the smaller of the two
    // ratios. For example, bounds of 382.5 by 300 give min(0.5, 0.74) = 0.5, and a drawn area of
    // 382.5 by 202.5 centred in them.
    const auto scale = juce::jmin (talkButton.getWidth() / buttonImageWidth, talkButton.getHeight() / buttonImageHeight);
    const auto drawn = juce::Rectangle<float> (buttonImageWidth * scale, buttonImageHeight * scale).withCentre (talkButton.getCentre());
    // The face is scaled first, then moved to the drawn area's top-left corner, matching how the
    // image itself is fitted.
    const auto face = Layout::talkButtonFace.transformedBy (juce::AffineTransform::scale (scale).translated (drawn.getPosition()));

    // The corner scales with the face, and the extra 7 matches the 7-pixel expansion.
    Shapes::drawRecess (g, face.expanded (7.0f), Layout::talkButtonCorner * scale + 7.0f);

    // No caption and no brand line here: at the smallest window size both
    // would shrink below readable text.
    Shapes::drawRecess (g, compactSwitch.expanded (3.0f), 6.0f);
}
