#include "IconDrawer.h"
#include "Palette.h"
#include "Shapes.h"

namespace
{
    // Icons are shown a few pixels tall, so a dark halo keeps their edges
    // readable on any part of the backgrounds.
    void fillWithHalo (juce::Graphics& g, const juce::Path& shape, juce::Colour colour, float haloWidth)
    {
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.strokePath (shape, juce::PathStrokeType (haloWidth, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (colour);
        g.fillPath (shape);
    }
}

void IconDrawer::drawLock (juce::Graphics& g, juce::Rectangle<float> area, bool locked) const
{
    // An open lock means the box is listening for a new trigger, so it takes the accent colour.
    fillWithHalo (g, Shapes::padlock (area.reduced (area.getWidth() * 0.1f), ! locked),
                  locked ? Palette::text : Palette::accent, area.getWidth() * 0.06f);
}

void IconDrawer::drawWarningLock (juce::Graphics& g, juce::Rectangle<float> area) const
{
    fillWithHalo (g, Shapes::padlock (area.reduced (area.getWidth() * 0.08f), false), Palette::accent, area.getWidth() * 0.08f);
}

void IconDrawer::drawRefusalCursor (juce::Graphics& g, juce::Rectangle<float> area) const
{
    // The cursor's hot spot is at (9, 11), so the sign is centred near it.
    constexpr float diameter = 10.0f;
    const auto ring = juce::Rectangle<float> (diameter, diameter).withCentre ({ area.getX() + 8.5f, area.getY() + 9.0f });
    const auto slashInset = diameter * 0.5f * (1.0f - juce::MathConstants<float>::sqrt2 * 0.5f);

    juce::Path sign;
    sign.addEllipse (ring);
    juce::Path slash;
    slash.startNewSubPath (ring.getX() + slashInset, ring.getY() + slashInset);
    slash.lineTo (ring.getRight() - slashInset, ring.getBottom() - slashInset);

    g.setColour (juce::Colours::white);
    g.strokePath (sign, juce::PathStrokeType (3.5f));
    g.strokePath (slash, juce::PathStrokeType (3.5f));
    g.setColour (Palette::refusal);
    g.strokePath (sign, juce::PathStrokeType (2.0f));
    g.strokePath (slash, juce::PathStrokeType (2.0f));
}

void IconDrawer::drawSettingsGear (juce::Graphics& g, juce::Rectangle<float> area) const
{
    const auto radius = area.getWidth() * 0.46f;
    fillWithHalo (g, Shapes::gear (area.getCentre(), radius, 8), Palette::text, area.getWidth() * 0.04f);
}
