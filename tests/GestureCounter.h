#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace TestHelpers
{
    /** Counts the change gestures a parameter begins and ends. */
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

        /** Gestures begun and not yet ended. */
        int open() const { return begins - ends; }

        int begins = 0, ends = 0;
    };
}
