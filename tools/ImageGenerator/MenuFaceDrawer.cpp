/*
 * Paints the menus' static faces. drawClosedMenu lays a gradient fill, a sheen and an edge on one
 * rounded outline, then adds a divider and a chevron in the right-hand chevronZone, and finally
 * the optional left mark. drawPopupBackground fills the list area with a gradient, an accent strip
 * along the top and a border. Neither method holds state.
 */
#include "MenuFaceDrawer.h"
#include "Palette.h"
#include "Shapes.h"

namespace
{
    // The framework's combo box keeps its text 30 units clear of the right
    // end, which is where the chevron lives.
    constexpr float chevronZone = 30.0f;
}

void MenuFaceDrawer::drawClosedMenu (juce::Graphics& g, juce::Rectangle<float> area, LeftMark mark) const
{
    const auto frame = area.reduced (0.75f);
    // The corner radius is a quarter of the height. For a 32-unit menu the frame is 30.5 high,
    // giving a radius of about 7.6.
    const auto corner = frame.getHeight() * 0.25f;

    juce::Path outline;
    outline.addRoundedRectangle (frame, corner);

    g.setGradientFill (juce::ColourGradient::vertical (Palette::panelTop, frame.getY(), Palette::panelBottom, frame.getBottom()));
    g.fillPath (outline);

    juce::Path sheen;
    // The sheen path is inset by 1.2, with its corner reduced by the same amount, so it runs
    // parallel to the outline. Its gradient fades out by mid-height, so only the top half shows.
    sheen.addRoundedRectangle (frame.reduced (1.2f), corner - 1.2f);
    g.setGradientFill (juce::ColourGradient::vertical (Palette::panelSheen, frame.getY(),
                                                       juce::Colours::transparentWhite, frame.getCentreY()));
    g.strokePath (sheen, juce::PathStrokeType (0.8f));

    g.setColour (Palette::panelEdge);
    g.strokePath (outline, juce::PathStrokeType (1.0f));

    // The divider sits 28 units in from the right edge, just inside the strip the text keeps
    // clear. The chevron is centred in those 28 units, 14 units from the edge.
    const auto dividerX = frame.getRight() - chevronZone + 2.0f;
    g.setColour (Palette::rule);
    g.fillRect (juce::Rectangle<float> (dividerX, frame.getY() + 7.0f, 1.0f, frame.getHeight() - 14.0f));

    const auto chevronCentre = juce::Point<float> ((dividerX + frame.getRight()) * 0.5f, frame.getCentreY());
    g.setColour (Palette::accent);
    g.strokePath (Shapes::chevron (chevronCentre, 4.5f),
                  juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    switch (mark)
    {
        case LeftMark::sourceDot:
        {
            const auto dot = juce::Rectangle<float> (6.0f, 6.0f).withCentre ({ frame.getX() + 11.0f, frame.getCentreY() });
            g.setColour (Palette::accent.withAlpha (0.25f));
            g.fillEllipse (dot.expanded (2.5f));
            g.setColour (Palette::accent);
            g.fillEllipse (dot);
            break;
        }

        case LeftMark::presetList:
        {
            g.setColour (Palette::mutedText);

            for (int line = 0; line < 3; ++line)
                g.fillRoundedRectangle ({ frame.getX() + 10.0f, frame.getCentreY() - 5.0f + 5.0f * (float) line, 11.0f, 1.6f }, 0.8f);

            break;
        }

        case LeftMark::none:
            break;
    }
}

void MenuFaceDrawer::drawPopupBackground (juce::Graphics& g, juce::Rectangle<float> area) const
{
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff1b1830), area.getY(),
                                                       juce::Colour (0xff0f0d1a), area.getBottom()));
    g.fillRect (area);

    // A 3-pixel accent strip runs along the top of the list.
    g.setColour (Palette::accent.withAlpha (0.35f));
    g.fillRect (area.withHeight (3.0f));

    g.setColour (Palette::panelEdge);
    g.drawRect (area, 2.0f);
}
