#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The transparent container of the Output Channel view below the header. */
class OutputChannelSection : public juce::Component
{
public:
    OutputChannelSection()              { setInterceptsMouseClicks (false, true); }
    ~OutputChannelSection() override = default;

    void paint (juce::Graphics&) override   {}
    void resized() override                 {}

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OutputChannelSection)
};
