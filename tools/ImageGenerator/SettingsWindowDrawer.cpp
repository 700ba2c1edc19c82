/*
 * Paints the settings window's backdrop, then a translucent band across the top with a rule at its
 * foot. It adds a heading and rule over each credit list and over the preferences switches, the
 * two switch sockets, and a lit product mark in the right column. draw works out the band height
 * and heading widths from Layout::Settings, calls drawHeading for each heading and calls
 * drawProductMark once.
 */
#include "SettingsWindowDrawer.h"
#include "Layout.h"
#include "Palette.h"
#include "Shapes.h"
#include "TextStyles.h"
#include "WindowChrome.h"

SettingsWindowDrawer::SettingsWindowDrawer (const CaptionPainter& captionPainter)
    : captions (captionPainter)
{
}

void SettingsWindowDrawer::draw (juce::Graphics& g) const
{
    using namespace Layout::Settings;

    Shapes::fillBackdrop (g, { width, height });

    // The version line and the guide link are drawn over this band.
    const auto bandBottom = guideLink.getBottom() + 8.0f;
    // The band reaches 8 pixels below the guide link, and the rule sits on its lower edge.
    g.setColour (Palette::headerBand.withAlpha (0.85f));
    g.fillRect (juce::Rectangle<float> (width, bandBottom));
    Shapes::drawRule (g, 0.0f, width, bandBottom, 1.0f);

    // Credit list 1 ends where list 4 begins, so its heading stops short of it.
    static constexpr const char* creditHeadings[] { "CREATED BY", "TYPEFACE", "PLUG-IN SDKS", "FRAMEWORK" };
    // Lists that start left of list 4 share this width: from list 1's X to 12 pixels short of list
    // 4. The other lists use their own width less 10.
    const auto columnGap = creditLists[3].x - creditLists[0].x - 12.0f;

    // creditHeadings is indexed by i, so creditLists must not have more than its four entries.
    for (size_t i = 0; i < std::size (creditLists); ++i)
    {
        const auto& list = creditLists[i];
        const auto headingWidth = list.x < creditLists[3].x ? columnGap : list.width - 10.0f;
        drawHeading (g, creditHeadings[i], list.x, list.y, headingWidth);
    }

    drawHeading (g, "PREFERENCES", toolTipsSwitch.getX(), toolTipsSwitch.getY(),
                 toolTipsSwitch.getWidth() + switchLabelWidth - 4.0f);

    // The labels start inside the switches' bounds, so the wells stay tight.
    for (const auto& switchBounds : { toolTipsSwitch, menuBarSwitch })
        WindowChrome::drawSwitchSocket (g, switchBounds, 0.05f);

    // The product mark fills the space from list 4's right edge to 12 pixels short of the window
    // edge.
    const auto rightColumn = creditLists[3].x + creditLists[3].width;
    drawProductMark (g, { rightColumn, bandBottom + 20.0f, width - rightColumn - 12.0f, 180.0f });
}

void SettingsWindowDrawer::drawHeading (juce::Graphics& g, const juce::String& text, float x, float firstLineY, float width) const
{
    // The heading text sits 23 to 7 pixels above the first line. Its rule is at firstLineY − 6,
    // with the highlight one pixel lower.
    const auto area = juce::Rectangle<float> (x, firstLineY - 23.0f, width, 16.0f);
    captions.draw (g, text, area, TextStyles::heading (11.0f));
    Shapes::drawRule (g, x, x + width, area.getBottom() + 1.0f, 1.0f);
}

void SettingsWindowDrawer::drawProductMark (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto lamp = juce::Rectangle<float> (76.0f, 76.0f).withCentre ({ area.getCentreX(), area.getY() + 48.0f });

    // The glow fades to clear 22 pixels above the lamp, a radius of 60. The ellipse filled next
    // has a radius of 62, so the glow ends inside it.
    g.setGradientFill (juce::ColourGradient (Palette::lampLitCentre.withAlpha (0.35f), lamp.getCentreX(), lamp.getCentreY(),
                                             juce::Colours::transparentBlack, lamp.getCentreX(), lamp.getY() - 22.0f, true));
    g.fillEllipse (lamp.expanded (24.0f));
    // The lamp is always drawn lit here.
    Shapes::drawLamp (g, lamp, true);

    captions.draw (g, "VARNOCK", { area.getX(), lamp.getBottom() + 16.0f, area.getWidth(), 24.0f },
                   TextStyles::brand (17.0f, juce::Justification::centred));
    captions.draw (g, "TALKBACK CONTROL", { area.getX(), lamp.getBottom() + 42.0f, area.getWidth(), 14.0f },
                   TextStyles::hint (9.5f, juce::Justification::centred));
}
