#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace LevelMetersGUI
{
    /** One round bulb of a meter: black while dark; lit, its colour with a
        soft glow. The circle sits at (4, 4), as large as the smaller side less 8. */
    class Bulb : public juce::Component
    {
    public:
        explicit Bulb (juce::Colour litColour);
        ~Bulb() override;

        void paint (juce::Graphics& g) override;

        /** Repaints only when the state changes. */
        void setOn (bool shouldBeOn);
        bool isLit() const noexcept                 { return isOn; }
        juce::Colour getColour() const noexcept     { return colour; }

    private:
        bool isOn = false;
        juce::Colour colour;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Bulb)
    };

    /** One channel's output level on a row of 16 bulbs that light from left to
        right, green through yellow to red. The meter knows nothing of the
        processor: it polls the function it is given on its own timer, about
        sixty times a second, and repaints just the bulbs whose state changed, so
        a level that shows the same bulbs costs no drawing. Message thread only. */
    class BulbMeter : public juce::Component,
                      public juce::Timer
    {
    public:
        static constexpr int timerIntervalMs = 16;
        static constexpr int defaultNumBulbs = 16;

        explicit BulbMeter (std::function<float()> source);
        ~BulbMeter() override;

        /** Draws nothing: only the bulbs, its children, are seen. */
        void paint (juce::Graphics& g) override;

        /** Builds the bulbs anew for the new size, already showing the level. */
        void resized() override;

        /** Polls the level and lights the bulbs by it. */
        void timerCallback() override;

        /** The level the function gives now, in dB (-100 without a function). */
        float readLevel() const;

        /** Whether bulb i of n lights at this level: (level + 60) / 60 >= (i + 1) / n,
            in single precision. A level that is not a number lights none. */
        static bool lightsBulb (float levelDecibels, int index, int numBulbs = defaultNumBulbs) noexcept;

        /** How many of n bulbs a level lights. */
        static int litBulbsFor (float levelDecibels, int numBulbs = defaultNumBulbs) noexcept;

        /** Polls the level now and lights the bulbs by it. */
        void refresh();

        int getNumBulbs() const noexcept                { return (int) bulbs.size(); }
        const Bulb* getBulb (int index) const noexcept;
        int getNumLitBulbs() const noexcept;

        /** The ramp's colour at position i / 16: bulb 0 green, bulb 8 yellow. */
        static juce::Colour colourOfBulb (int index, int numBulbs = defaultNumBulbs);

    private:
        std::function<float()> levelSource;
        std::vector<std::unique_ptr<Bulb>> bulbs;
        int numBulbs = defaultNumBulbs;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BulbMeter)
    };
}
