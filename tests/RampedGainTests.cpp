/*
 * Tests RampedGain, a linear gain ramp applied alike to every channel of each block it processes.
 * Blocks of ones go through it, so each output sample is the gain applied there. The results are
 * compared with a double-precision model of the exact line, ExactRamp, and with the framework's
 * linear smoother. Further tests cover cutting blocks differently, restarting mid-ramp, landing
 * exactly on the target, steady gains, use before preparation, empty blocks and unusual sample
 * rates.
 */
#include "engine/RampedGain.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
    using Reference = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    /** A block of ones: after processing, each sample is the gain applied to it. */
    juce::AudioBuffer<float> ones (int channels, int samples)
    {
        juce::AudioBuffer<float> buffer (channels, samples);

        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, samples);

        return buffer;
    }

    /** The gains of `total` samples processed in blocks of the given sizes (cycled). */
    std::vector<float> gainsInBlocks (RampedGain& gain, int total, const std::vector<int>& blockSizes, int channels = 2)
    {
        std::vector<float> gains;
        size_t which = 0;

        while ((int) gains.size() < total)
        {
            // Block sizes are used in turn, and the last block is cut to what is left: a total of
            // 10 in blocks of 4 runs 4, 4, 2.
            const auto n = juce::jmin (blockSizes[which++ % blockSizes.size()], total - (int) gains.size());
            auto block = ones (channels, n);
            gain.process (block);

            for (int i = 0; i < n; ++i)
            {
                for (int c = 1; c < channels; ++c)
                    EXPECT_EQ (block.getSample (c, i), block.getSample (0, i)) << "every channel gets the same gain";

                gains.push_back (block.getSample (0, i));
            }
        }

        return gains;
    }

    std::vector<float> referenceGains (Reference& reference, int total)
    {
        std::vector<float> gains;

        for (int i = 0; i < total; ++i)
            gains.push_back (reference.getNextValue());

        return gains;
    }

    /** The exact line, in double precision: each new target starts a ramp of
        `length` steps from the gain reached, the last step the target itself. */
    struct ExactRamp
    {
        explicit ExactRamp (int rampLength) : length (rampLength) {}

        void setTarget (double newTarget)
        {
            // Setting the same target again does not restart the ramp; it runs on.
            if (newTarget == target)
                return;

            // A new ramp starts from the gain reached, even mid-ramp.
            start = current();
            target = newTarget;
            step = 0;
        }

        double current() const
        {
            // With length 2400, start 0 and target 1, step 1200 gives 0.5; from step 2400 on it is
            // the target itself.
            return step >= length ? target : start + (target - start) * (double) step / (double) length;
        }

        std::vector<float> next (int samples)
        {
            std::vector<float> gains;

            for (int i = 0; i < samples; ++i)
            {
                // The step advances before it is read, so the first sample is one step in and
                // sample number `length` is the target.
                step = juce::jmin (length, step + 1);
                gains.push_back ((float) current());
            }

            return gains;
        }

        int length;
        double start = 0.0, target = 0.0;
        int step = 0;
    };

    void expectSameRamp (const std::vector<float>& actual, const std::vector<float>& expected, float tolerance)
    {
        // The first sample off the line stops the comparison and names it.
        ASSERT_EQ (actual.size(), expected.size());

        for (size_t i = 0; i < actual.size(); ++i)
            ASSERT_NEAR (actual[i], expected[i], tolerance) << "sample " << i;
    }
}

TEST (RampedGainTest, FollowsTheFrameworksLinearRampForEveryBlockSize)
{
    for (const auto sampleRate : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& blocks : std::vector<std::vector<int>> { { 1 }, { 32 }, { 480 }, { 512 }, { 4096 }, { 7, 64, 1, 333 } })
        {
            SCOPED_TRACE (juce::String (sampleRate) + " Hz, first block " + juce::String (blocks.front()));

            RampedGain gain;
            Reference reference;
            gain.prepare (sampleRate, 0.05);
            reference.reset (sampleRate, 0.05);

            // 0.05 s at 48000 Hz gives 2400 samples.
            const auto rampLength = (int) std::floor (0.05 * sampleRate);
            ExactRamp exact (rampLength);

            // Up from silence, then down to the dim level, then back up while the
            // ramp is half way: each restarts from the gain reached.
            for (const auto& [target, samples] : std::vector<std::pair<float, int>> {
                     { 1.0f, rampLength + 100 }, { 0.1f, rampLength / 2 }, { 1.0f, rampLength + 17 }, { 0.0f, rampLength * 2 } })
            {
                gain.setGainLinear (target);
                reference.setTargetValue (target);
                exact.setTarget (target);

                const auto gains = gainsInBlocks (gain, samples, blocks);

                // On the exact line to within a rounding or two. The framework's
                // smoother adds its step sample after sample and drifts from the
                // line (by some 1e-5 over a ramp, carried into the next ramp when
                // one restarts half way), so it is only a loose check here.
                expectSameRamp (gains, exact.next (samples), 4.0e-7f);
                expectSameRamp (gains, referenceGains (reference, samples), 2.0e-4f);

                // Only segments at least one ramp long end on their target; the halfway segment
                // does not.
                if (samples >= rampLength)
                {
                    // Both must land on exactly the same float, not just a near value.
                    EXPECT_EQ (gains.back(), reference.getCurrentValue()) << "both land on the target";
                }
            }
        }
    }
}

TEST (RampedGainTest, TheRampLandsExactlyOnItsTargetAfterItsLength)
{
    RampedGain gain;
    gain.prepare (48000.0, 0.05);
    gain.setGainLinear (0.1f);
    auto first = ones (2, 10);
    // Ten samples at 0.1 leave the gain partway up its first ramp, so the next ramp starts from a
    // value above zero.
    gain.process (first);

    gain.setGainLinear (0.7f);
    EXPECT_TRUE (gain.isSmoothing());

    const auto gains = gainsInBlocks (gain, 2400 + 10, { 512 });

    EXPECT_NE (gains[2398], 0.7f);
    // The 2400th sample of the new ramp, index 2399, is exactly 0.7.
    EXPECT_EQ (gains[2399], 0.7f) << "the ramp's last sample is the target itself";
    EXPECT_EQ (gains[2400], 0.7f);
    EXPECT_FALSE (gain.isSmoothing());
    EXPECT_EQ (gain.getCurrentGain(), 0.7f);
    EXPECT_EQ (gain.getGainLinear(), 0.7f);
}

TEST (RampedGainTest, HowTheBlocksAreCutChangesNothing)
{
    RampedGain whole, cut;

    for (auto* gain : { &whole, &cut })
    {
        gain->prepare (44100.0, 0.05);
        gain->setGainLinear (0.25f);
    }

    const auto inOneBlock = gainsInBlocks (whole, 3000, { 3000 });
    // Blocks of 1, 2, 3 up to 34, cycled until 3000 samples, must give exactly the same gains as
    // one block.
    const auto inPieces = gainsInBlocks (cut, 3000, { 1, 2, 3, 5, 8, 13, 21, 34 });

    EXPECT_EQ (inOneBlock, inPieces);
}

TEST (RampedGainTest, ARestartBeginsAtTheGainReached)
{
    RampedGain gain;
    gain.prepare (48000.0, 0.05);
    gain.setGainLinear (1.0f);
    gainsInBlocks (gain, 1200, { 256 });

    const auto reached = gain.getCurrentGain();
    // 1200 samples of a 2400-sample ramp from 0 to 1 reach halfway.
    EXPECT_NEAR (reached, 0.5f, 1.0e-6f);

    gain.setGainLinear (0.0f);
    const auto gains = gainsInBlocks (gain, 2, { 2 });
    // The descent begins one step of reached/2400 below the gain reached, not from the old target.
    EXPECT_NEAR (gains[0], reached - reached / 2400.0f, 1.0e-6f);
    EXPECT_NEAR (gains[1], reached - 2.0f * reached / 2400.0f, 1.0e-6f);
}

TEST (RampedGainTest, SteadyGainsMultiplyClearOrLeaveTheBlock)
{
    RampedGain gain;
    gain.prepare (48000.0, 0.05);

    for (const auto target : { 1.0f, 0.0f, 0.1f })
    {
        gain.setGainLinear (target);
        // A full ramp's worth of samples ends the ramp before the steady block is checked.
        gainsInBlocks (gain, 2400, { 2400 });
        ASSERT_FALSE (gain.isSmoothing());

        juce::AudioBuffer<float> block (3, 64);

        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 64; ++i)
                block.setSample (c, i, (float) (i - 32) / 7.0f + (float) c);

        auto expected = block;
        gain.process (block);

        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ (block.getSample (c, i), expected.getSample (c, i) * target);
    }
}

TEST (RampedGainTest, BeforePreparationATargetIsReachedAtOnce)
{
    RampedGain gain;
    // Gain starts at 0 before any target is set.
    EXPECT_EQ (gain.getCurrentGain(), 0.0f) << "silent until the first target";

    gain.setGainLinear (0.5f);
    EXPECT_FALSE (gain.isSmoothing());
    EXPECT_EQ (gainsInBlocks (gain, 4, { 4 }), std::vector<float> (4, 0.5f));
}

TEST (RampedGainTest, PreparingJumpsToTheTargetAndEmptyBlocksChangeNothing)
{
    RampedGain gain;
    gain.prepare (48000.0, 0.05);
    gain.setGainLinear (1.0f);
    gainsInBlocks (gain, 100, { 100 });
    ASSERT_TRUE (gain.isSmoothing());

    juce::AudioBuffer<float> empty (2, 0);
    gain.process (empty);
    juce::AudioBuffer<float> noChannels (0, 16);
    gain.process (noChannels);
    // Neither an empty block nor a block with no channels advances the ramp: the gain stays 100
    // steps in, 100/2400.
    EXPECT_NEAR (gain.getCurrentGain(), 100.0f / 2400.0f, 1.0e-6f);

    // Preparing again ends a ramp by moving straight to its target.
    gain.prepare (44100.0, 0.05);
    EXPECT_FALSE (gain.isSmoothing());
    EXPECT_EQ (gain.getCurrentGain(), 1.0f);
}

TEST (RampedGainTest, AnySampleRateAHostSendsGivesARampOfAKnownLengthOrNone)
{
    const auto inf = std::numeric_limits<double>::infinity();
    const auto nan = std::numeric_limits<double>::quiet_NaN();

    struct Row { double rate; int rampSamples; };
    const Row rows[] = {
        { 48000.0, 2400 }, { 1.0, 0 }, { 0.0, 0 }, { -48000.0, 0 }, { nan, 0 }, { -inf, 0 },
        { 1.0e67, RampedGain::maxRampLength }, { inf, RampedGain::maxRampLength },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.rate);
        RampedGain gain;
        gain.prepare (row.rate, 0.05);
        gain.setGainLinear (1.0f);
        EXPECT_EQ (gain.isSmoothing(), row.rampSamples > 0);

        const auto gains = gainsInBlocks (gain, 64, { 64 });
        // From silence, 64 samples of an N-sample ramp reach 64/N, 64/2400 at 48 kHz; with no ramp
        // the gain is already 1.
        const auto expected = row.rampSamples > 0 ? 64.0f / (float) row.rampSamples : 1.0f;
        EXPECT_NEAR (gains.back(), expected, 1.0e-6f);
    }
}

TEST (RampedGainTest, EveryChannelOfAnyCountRampsAlike)
{
    std::vector<float> stereo;

    for (const auto channels : { 2, 1, 3, 5 })
    {
        RampedGain gain;
        gain.prepare (48000.0, 0.05);
        gain.setGainLinear (0.8f);
        // Blocks of 64 and 100 in turn, so the ramp is cut at points that differ from the second
        // target's blocks.
        auto gains = gainsInBlocks (gain, 1000, { 64, 100 }, channels);
        gain.setGainLinear (0.2f);
        const auto more = gainsInBlocks (gain, 2500, { 512 }, channels);
        gains.insert (gains.end(), more.begin(), more.end());

        // The first run, in stereo, sets the gains every other channel count must match exactly.
        if (stereo.empty())
            stereo = gains;
        else
            EXPECT_EQ (gains, stereo) << channels << " channels";
    }
}
