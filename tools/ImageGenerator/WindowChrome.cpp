/*
 * Paints the parts shared by every editor screen: the backdrop, the header band and its rule, the
 * brand mark, the settings gear's recess and caption, and round wells for switches. Text is drawn
 * through the CaptionPainter held by reference, so that painter must outlive the chrome;
 * drawSwitchSocket draws no text and is static.
 */
#include "WindowChrome.h"
#include "Layout.h"
#include "Palette.h"
#include "Shapes.h"
#include "TextStyles.h"

WindowChrome::WindowChrome (const CaptionPainter& captionPainter)
    : captions (captionPainter)
{
}

void WindowChrome::drawScreenBase (juce::Graphics& g, float width, float height) const
{
    Shapes::fillBackdrop (g, { width, height });

    g.setColour (Palette::headerBand.withAlpha (0.85f));
    // The band covers from the top edge down to Layout::headerBottom; at 0.85 alpha a little of
    // the backdrop shows through.
    g.fillRect (juce::Rectangle<float> (width, Layout::headerBottom));
    Shapes::drawRule (g, 0.0f, width, Layout::headerBottom, 1.0f);
}

void WindowChrome::drawBrand (juce::Graphics& g, juce::Rectangle<float> area, float textHeight) const
{
    const auto dotSize = textHeight * 0.42f;
    // The dot's left edge sits on the area's left edge. For textHeight 20: dotSize 8.4, and the
    // halo grows it by 3.78 each side to about 16.
    const auto dot = juce::Rectangle<float> (dotSize, dotSize).withCentre ({ area.getX() + dotSize * 0.5f, area.getCentreY() });

    g.setColour (Palette::accent.withAlpha (0.25f));
    g.fillEllipse (dot.expanded (dotSize * 0.45f));
    g.setColour (Palette::accent);
    g.fillEllipse (dot);

    // The text starts two dot widths in, leaving one dot width of gap after the dot.
    captions.draw (g, "VARNOCK", area.withTrimmedLeft (dotSize * 2.0f), TextStyles::brand (textHeight));
}

void WindowChrome::drawSettingsGearSocket (juce::Graphics& g) const
{
    const auto& gear = Layout::settingsGear;
    Shapes::drawRecess (g, gear.expanded (5.0f), 15.0f);

    captions.draw (g, "SETTINGS", { gear.getRight() + 10.0f, gear.getY(), 90.0f, gear.getHeight() },
                   TextStyles::hint (10.0f));
}

void WindowChrome::drawSwitchSocket (juce::Graphics& g, juce::Rectangle<float> switchBounds, float margin)
{
    // With the default margin 0.16, a 50-wide switch gets a well 66 wide; a corner radius of half
    // the width makes the ends round.
    const auto well = switchBounds.expanded (switchBounds.getWidth() * margin);
    Shapes::drawRecess (g, well, well.getWidth() * 0.5f);
}
