#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The instance's mute and dim gain: every change of target moves linearly
    over the ramp length, restarting from the gain reached so far.

    Unlike juce::dsp::Gain it needs no stack buffer the size of the block (a
    host may send very large blocks) and applies a steady gain with one
    vectorised multiply, or not at all at unity. */
class RampedGain
{
public:
    RampedGain() = default;

    /** The current gain jumps to the target; later changes ramp over the given time. */
    void prepare (double sampleRate, double rampLengthSeconds) noexcept
    {
        gain.reset (sampleRate, rampLengthSeconds);
    }

    void setGainLinear (float newTarget) noexcept     { gain.setTargetValue (newTarget); }
    float getGainLinear() const noexcept              { return gain.getTargetValue(); }
    float getCurrentGain() const noexcept             { return gain.getCurrentValue(); }
    bool isSmoothing() const noexcept                 { return gain.isSmoothing(); }

    void process (juce::AudioBuffer<float>& buffer) noexcept
    {
        const auto numChannels = buffer.getNumChannels();
        const auto numSamples = buffer.getNumSamples();

        if (numChannels == 0 || numSamples == 0)
            return;

        int done = 0;

        // A local buffer, not a member: the compiler then knows the stores
        // cannot touch the smoother and keeps its state in registers.
        std::array<float, (size_t) chunkSize> ramp;

        while (gain.isSmoothing() && done < numSamples)
        {
            const auto n = juce::jmin (chunkSize, numSamples - done);

            for (int i = 0; i < n; ++i)
                ramp[(size_t) i] = gain.getNextValue();

            for (int channel = 0; channel < numChannels; ++channel)
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (channel, done), ramp.data(), n);

            done += n;
        }

        if (done == numSamples)
            return;

        const auto steady = gain.getTargetValue();

        if (steady == 1.0f)
            return;

        for (int channel = 0; channel < numChannels; ++channel)
        {
            if (steady == 0.0f)
                juce::FloatVectorOperations::clear (buffer.getWritePointer (channel, done), numSamples - done);
            else
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (channel, done), steady, numSamples - done);
        }
    }

private:
    static constexpr int chunkSize = 256;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> gain;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RampedGain)
};
