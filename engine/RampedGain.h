#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

/** The instance's mute and dim gain: every change of target moves linearly
    over the ramp length, restarting from the gain reached so far and landing
    exactly on the target. The same ramp as juce::SmoothedValue<float, Linear>
    (and so juce::dsp::Gain): a new target that differs from the current one
    restarts a ramp of floor(length x sample rate) samples, each sample a step
    of (target - gain reached) / steps further, the last one the target itself.

    Unlike juce::dsp::Gain it needs no stack buffer the size of the block (a
    host may send very large blocks) and never steps a smoother one sample at a
    time: sample i of a ramp is computed directly as start + step x i, which
    the compiler vectorises like a constant gain, so a ramping block costs
    about what a steady one does. A steady gain is one vectorised multiply, a
    clear at 0, and nothing at all at unity.

    Real-time safe: no allocation, no lock. One thread at a time (the render
    thread) calls process and setGainLinear. */
class RampedGain
{
public:
    RampedGain() = default;

    /** The longest ramp, in samples: 0.05 s at far beyond any real sample rate. */
    static constexpr int maxRampLength = 1 << 24;

    /** The current gain jumps to the target; later changes ramp over the given
        time. A rate that is no positive number (a host may send anything)
        gives no ramp, and an absurdly high one the longest ramp. */
    void prepare (double sampleRate, double rampLengthSeconds) noexcept
    {
        const auto samples = std::floor (rampLengthSeconds * sampleRate);

        rampLength = std::isfinite (samples) && samples > 0.0
                       ? (int) std::min (samples, (double) maxRampLength)
                       : (samples > 0.0 ? maxRampLength : 0);
        jumpToTarget();
    }

    void setGainLinear (float newTarget) noexcept
    {
        if (newTarget == target)
            return;

        // The ramp restarts from the gain reached so far.
        const auto reached = getCurrentGain();
        target = newTarget;

        if (rampLength <= 0)
        {
            jumpToTarget();
            return;
        }

        rampStart = reached;
        stepsDone = 0;
        stepsToGo = rampLength;
        step = (target - rampStart) / (float) rampLength;
    }

    /** The gain becomes the given one at once, with no ramp. */
    void jumpTo (float newGain) noexcept
    {
        target = newGain;
        jumpToTarget();
    }

    float getGainLinear() const noexcept      { return target; }
    bool isSmoothing() const noexcept         { return stepsToGo > 0; }

    /** The gain of the last sample processed (the target once a ramp is done). */
    float getCurrentGain() const noexcept
    {
        return isSmoothing() ? gainAfter (stepsDone) : target;
    }

    void process (juce::AudioBuffer<float>& buffer) noexcept
    {
        const auto numChannels = buffer.getNumChannels();
        const auto numSamples = buffer.getNumSamples();

        if (numChannels == 0 || numSamples <= 0)
            return;

        int done = 0;

        if (isSmoothing())
        {
            // Every sample before the ramp's last one follows start + step x k;
            // the last one is the target itself, exactly.
            const auto rampSamples = juce::jmin (stepsToGo, numSamples);
            const auto landsInBlock = rampSamples == stepsToGo;
            const auto linearSamples = landsInBlock ? rampSamples - 1 : rampSamples;

            // Sample i of this block is ramp step (stepsDone + 1 + i).
            const auto firstStep = stepsDone + 1;

            // Channels in pairs: each gain is computed once for both.
            int channel = 0;

            for (; channel + 1 < numChannels; channel += 2)
                applyLinear (buffer.getWritePointer (channel), buffer.getWritePointer (channel + 1),
                             linearSamples, rampStart, step, firstStep);

            if (channel < numChannels)
                applyLinear (buffer.getWritePointer (channel), linearSamples, rampStart, step, firstStep);

            if (landsInBlock)
                for (channel = 0; channel < numChannels; ++channel)
                    buffer.getWritePointer (channel)[linearSamples] *= target;

            stepsDone += rampSamples;
            stepsToGo -= rampSamples;
            done = rampSamples;

            if (! isSmoothing())
                jumpToTarget();
        }

        if (done == numSamples || target == 1.0f)
            return;

        for (int channel = 0; channel < numChannels; ++channel)
        {
            if (target == 0.0f)
                juce::FloatVectorOperations::clear (buffer.getWritePointer (channel, done), numSamples - done);
            else
                juce::FloatVectorOperations::multiply (buffer.getWritePointer (channel, done), target, numSamples - done);
        }
    }

private:
    float gainAfter (int steps) const noexcept
    {
        return rampStart + step * (float) steps;
    }

    void jumpToTarget() noexcept
    {
        rampStart = target;
        step = 0.0f;
        stepsDone = 0;
        stepsToGo = 0;
    }

    /** samples[i] *= start + increment x (firstStep + i). The gain is computed
        from its step number rather than accumulated, so no sample waits for the
        one before it and the loop vectorises; it is also never further from the
        exact line than one rounding of each operation. */
    static void applyLinear (float* __restrict samples, int numSamples, float start, float increment, int firstStep) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] *= start + increment * (float) (firstStep + i);
    }

    static void applyLinear (float* __restrict left, float* __restrict right, int numSamples,
                             float start, float increment, int firstStep) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const auto gainOfSample = start + increment * (float) (firstStep + i);
            left[i] *= gainOfSample;
            right[i] *= gainOfSample;
        }
    }

    float target = 0.0f;
    float rampStart = 0.0f;
    float step = 0.0f;
    int stepsDone = 0, stepsToGo = 0;
    int rampLength = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RampedGain)
};
