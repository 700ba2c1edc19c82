#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace TestHelpers
{
    /** What the component paints, at its own size. */
    inline juce::Image render (juce::Component& component)
    {
        return component.createComponentSnapshot (component.getLocalBounds(), false);
    }
}
