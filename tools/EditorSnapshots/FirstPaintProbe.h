#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** An invisible child laid over the whole editor as its topmost child: it is
    painted last in the editor's own paint pass, so the moment of its first
    paint is the moment the editor's first frame is complete. It draws nothing
    and takes no mouse events. */
class FirstPaintProbe final : public juce::Component
{
public:
    FirstPaintProbe()
    {
        setInterceptsMouseClicks (false, false);
        setOpaque (false);
    }

    void paint (juce::Graphics&) override
    {
        if (firstPaintTicks == 0)
            firstPaintTicks = juce::Time::getHighResolutionTicks();
    }

    bool hasPainted() const noexcept                { return firstPaintTicks != 0; }
    juce::int64 getFirstPaintTicks() const noexcept  { return firstPaintTicks; }

private:
    juce::int64 firstPaintTicks = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirstPaintProbe)
};
