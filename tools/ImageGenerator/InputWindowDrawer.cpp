/*
 * Paints the static faces of the small text boxes. Each method fills a recessed frame and adds an
 * accent hairline near the bottom, and drawKeyBox builds on drawEntryBox by adding a divider and a
 * faint bay at the right end. None of them holds state, so they can be called in any order.
 */
#include "InputWindowDrawer.h"
#include "Palette.h"
#include "Shapes.h"

void InputWindowDrawer::drawEntryBox (juce::Graphics& g, juce::Rectangle<float> area) const
{
    Shapes::drawRecess (g, area.reduced (1.0f), 6.0f);

    // A hairline in the accent colour along the bottom marks the box as editable.
    g.setColour (Palette::accent.withAlpha (0.45f));
    g.fillRect (area.reduced (10.0f, 0.0f).removeFromBottom (2.5f).withHeight (1.0f));
}

void InputWindowDrawer::drawKeyBox (juce::Graphics& g, juce::Rectangle<float> area) const
{
    drawEntryBox (g, area);

    // The label keeps its text 34 units clear of the right edge for the lock.
    const auto dividerX = area.getRight() - 34.0f;
    g.setColour (Palette::recessEdge);
    g.fillRect (juce::Rectangle<float> (dividerX, area.getY() + 6.0f, 1.0f, area.getHeight() - 12.0f));

    g.setColour (juce::Colours::white.withAlpha (0.03f));
    // The wash starts one unit right of the divider and is 34 - 1 - 2 = 31 units wide, so it stops
    // 2 units short of the right edge.
    g.fillRect (juce::Rectangle<float> (dividerX + 1.0f, area.getY() + 2.0f, area.getRight() - dividerX - 3.0f, area.getHeight() - 4.0f));
}

void InputWindowDrawer::drawValueBox (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto frame = area.reduced (2.0f);

    g.setColour (Palette::recess);
    g.fillRoundedRectangle (frame, 8.0f);

    // This gradient goes over the flat fill and darkens only the top 14 pixels, which gives the
    // frame its inset shadow.
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black.withAlpha (0.6f), frame.getY(),
                                                       juce::Colours::transparentBlack, frame.getY() + 14.0f));
    g.fillRoundedRectangle (frame, 8.0f);

    g.setColour (Palette::recessEdge);
    g.drawRoundedRectangle (frame, 8.0f, 2.0f);

    g.setColour (Palette::accent.withAlpha (0.45f));
    g.fillRect (frame.reduced (18.0f, 0.0f).removeFromBottom (6.0f).withHeight (2.0f));
}
