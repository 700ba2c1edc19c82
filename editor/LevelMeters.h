#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace LevelMetersGUI
{
    /** One output level meter; it reads its level from the function it is given. */
    class BulbMeter : public juce::Component
    {
    public:
        explicit BulbMeter (std::function<float()> source)
            : levelSource (std::move (source))
        {
            setInterceptsMouseClicks (false, false);
        }

        ~BulbMeter() override = default;

        float readLevel() const     { return levelSource != nullptr ? levelSource() : -100.0f; }

    private:
        std::function<float()> levelSource;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BulbMeter)
    };
}
