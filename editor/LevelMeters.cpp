/*
 * Draws a level meter as a row of bulb components that a timer switches on and off. On each tick
 * the meter polls its level function, maps the dB value to the bulbs it lights, and sets each
 * bulb's state; a bulb repaints only when its state flips. Resizing discards every bulb and builds
 * a new row, then refreshes at once.
 */
#include "editor/LevelMeters.h"

#include <cmath>

namespace LevelMetersGUI
{
    //==============================================================================
    Bulb::Bulb (juce::Colour litColour)
        : colour (litColour)
    {
        setInterceptsMouseClicks (false, false);
    }

    Bulb::~Bulb() = default;

    void Bulb::setOn (bool shouldBeOn)
    {
        if (isOn == shouldBeOn)
            return;

        isOn = shouldBeOn;
        repaint();
    }

    void Bulb::paint (juce::Graphics& g)
    {
        // Side of the square inside a 4-pixel margin; clamped at zero, so a bulb smaller than 8
        // pixels draws nothing visible. A 30 by 26 bulb gives min(22, 18) = 18.
        const auto diameter = (float) juce::jmin (juce::jmax (0, getHeight() - 8), juce::jmax (0, getWidth() - 8));
        const juce::Rectangle<float> circle (4.0f, 4.0f, diameter, diameter);

        g.setColour (isOn ? colour : juce::Colours::black);
        g.fillEllipse (circle);

        g.setColour (juce::Colours::black);
        g.drawEllipse (circle, 1.0f);

        if (! isOn)
            return;

        // From 30 % of the bulb's colour at its centre to nothing at the
        // distance of its square's corner.
        const auto centre = 4.0f + diameter / 2.0f;
        // The glow's ellipse reaches 4 pixels past the circle on every side and is drawn over the
        // circle and its outline.
        const juce::ColourGradient glow (colour.withAlpha ((juce::uint8) 0x4c), centre, centre,
                                         colour.withLightness (1.5f).withAlpha ((juce::uint8) 0), 0.0f, 0.0f,
                                         true);
        g.setGradientFill (glow);
        g.fillEllipse (0.0f, 0.0f, diameter + 8.0f, diameter + 8.0f);
    }

    //==============================================================================
    BulbMeter::BulbMeter (std::function<float()> source)
        : levelSource (std::move (source))
    {
        setInterceptsMouseClicks (false, false);
        // Polling starts before any bulbs exist; refresh does nothing until resized has built
        // them.
        startTimer (timerIntervalMs);
    }

    BulbMeter::~BulbMeter()
    {
        stopTimer();

        // The timer is stopped first, so no refresh runs while the bulbs are removed.
        while (! bulbs.empty())
            bulbs.pop_back();

        levelSource = nullptr;
    }

    void BulbMeter::paint (juce::Graphics&)
    {
    }

    juce::Colour BulbMeter::colourOfBulb (int index, int count)
    {
        // Stops at 0.0 green (0xff008000), 0.5 yellow and 1.0 red.
        juce::ColourGradient ramp (juce::Colours::green, 0.0f, 0.0f, juce::Colours::red, 1.0f, 0.0f, false);
        ramp.addColour (0.5, juce::Colours::yellow);
        // Position is index over count, so bulb 15 of 16 sits at 0.9375, short of pure red; a zero
        // count is clamped to a divisor of 1.
        return ramp.getColourAtPosition ((double) index / (double) juce::jmax (1, count));
    }

    void BulbMeter::resized()
    {
        while (! bulbs.empty())
            bulbs.pop_back();

        // Truncated: a 300-pixel meter has 18-pixel bulbs and 12 empty pixels.
        const auto bulbWidth = (int) ((float) getWidth() / (float) numBulbs);
        auto area = getLocalBounds();

        for (int i = 0; i < numBulbs; ++i)
        {
            auto bulb = std::make_unique<Bulb> (colourOfBulb (i, numBulbs));
            addAndMakeVisible (*bulb);
            // Each bulb takes the next strip from the left; the pixels left over stay empty at the
            // right end.
            bulb->setBounds (area.removeFromLeft (bulbWidth));
            bulbs.push_back (std::move (bulb));
        }

        // New bulbs start dark: they show the level at once, not a tick later.
        refresh();
    }

    void BulbMeter::timerCallback()
    {
        refresh();
    }

    float BulbMeter::readLevel() const
    {
        // -100 dB is below the meter's -60 dB floor, so with no function every bulb is dark.
        return levelSource != nullptr ? levelSource() : -100.0f;
    }

    bool BulbMeter::lightsBulb (float levelDecibels, int index, int count) noexcept
    {
        // The meter spans -60 to 0 dB. With 16 bulbs, -30 dB gives 0.5 and lights bulbs 0 to 7
        // (8/16 = 0.5); 0 dB lights all of them; anything below -56.25 dB, where the proportion
        // reaches 1/16, lights none.
        const float proportion = (levelDecibels + 60.0f) / 60.0f;
        return proportion >= (float) (index + 1) / (float) count;
    }

    int BulbMeter::litBulbsFor (float levelDecibels, int count) noexcept
    {
        int lit = 0;

        // Tests each bulb in turn, so the count agrees with what refresh lights for the same
        // level.
        for (int i = 0; i < count; ++i)
            if (lightsBulb (levelDecibels, i, count))
                ++lit;

        return lit;
    }

    void BulbMeter::refresh()
    {
        if (bulbs.empty())
            return;

        const auto level = readLevel();

        // The ratio uses numBulbs rather than the row's size; resized makes the two equal.
        for (size_t i = 0; i < bulbs.size(); ++i)
            bulbs[i]->setOn (lightsBulb (level, (int) i, numBulbs));
    }

    const Bulb* BulbMeter::getBulb (int index) const noexcept
    {
        // Any index out of range, negative included, gives null.
        return juce::isPositiveAndBelow (index, (int) bulbs.size()) ? bulbs[(size_t) index].get() : nullptr;
    }

    int BulbMeter::getNumLitBulbs() const noexcept
    {
        int lit = 0;

        for (const auto& bulb : bulbs)
            if (bulb->isLit())
                ++lit;

        return lit;
    }
}
