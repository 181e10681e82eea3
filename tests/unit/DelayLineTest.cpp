/*
 * Runs sample blocks in place through a two-channel delay line and checks the output, the stored
 * line, the write position and the delay in whole samples. The expected path is that the input is
 * saturated with tanh and stored, then comes back low-passed and is added to the unchanged input
 * one sample later than the set delay. Delay times are given in seconds and converted at the
 * current sample rate, so preparing at another rate changes the counts and the line length. Most
 * tests start from one helper that configures the delay first and prepares it last.
 */
#include "Delay.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace
{
    using StereoDelay = Delay<double, 2>;

    // Set up as the processor sets up its left/right delay.
    std::unique_ptr<StereoDelay> makeEngineDelay (double sampleRate, double leftSeconds = 0.0, double rightSeconds = 0.0)
    {
        auto delay = std::make_unique<StereoDelay>();
        delay->reset();
        delay->setMaxDelaySeconds (2.0);
        delay->setDelaySeconds (0, leftSeconds);
        delay->setDelaySeconds (1, rightSeconds);
        delay->setFeedback ((double) 0.1f);
        delay->setWetGain (1.0);
        // Preparing last converts the stored seconds at the real rate; until then 44100 Hz
        // applies. With 0.001 s the count is 44 before and 48 after preparing at 48000 Hz.
        delay->prepare ({ sampleRate, 512, 0 });
        return delay;
    }

    // The first sample is written unconditionally, so length has to be at least 1.
    std::vector<float> impulse (size_t length, float height = 1.0f)
    {
        std::vector<float> samples (length, 0.0f);
        samples[0] = height;
        return samples;
    }

    // A filter at rest answers its first non-zero input with b0 times that input, so this one
    // coefficient is enough to predict the first echo sample.
    double lowPassB0 (double sampleRate)
    {
        return juce::dsp::IIR::Coefficients<double>::makeFirstOrderLowPass (sampleRate, 1500.0)->coefficients[0];
    }
}

TEST (DelayLine, ImpulseComesBackLowPassedAndSaturatedAfterDelayPlusOneSamples)
{
    struct Case { double rate; int delaySamples; double seconds; };

    // 0 s still lags by one sample; 0.001 s is 44 samples at 44.1 kHz and 48 at 48 kHz.
    const Case cases[] {
        { 44100.0, 0,  0.0 },
        { 44100.0, 44, (double) 0.001f },
        { 48000.0, 48, (double) 0.001f },
        { 44100.0, 4366, (double) 0.099f },
    };

    for (const auto& c : cases)
    {
        auto delay = makeEngineDelay (c.rate, c.seconds, c.seconds);
        // The buffer length and the echo position below are derived from this count, so a wrong
        // one ends the test here.
        ASSERT_EQ (delay->getDelaySamples (0), (uint64_t) c.delaySamples);

        // Room for the impulse, the silent gap, the echo at index delaySamples + 1 and one sample
        // after it.
        auto samples = impulse ((size_t) c.delaySamples + 3);
        delay->processChannel (0, samples.data(), samples.size());

        // Exact equality holds because no echo has arrived yet and the dry signal is not
        // saturated.
        EXPECT_EQ (samples[0], 1.0f) << c.rate << " Hz, " << c.delaySamples;

        for (int k = 1; k <= c.delaySamples; ++k)
            ASSERT_EQ (samples[(size_t) k], 0.0f) << "k = " << k;

        const auto echo = samples[(size_t) c.delaySamples + 1];
        // At 44.1 kHz b0 is about 0.09687 and tanh (1) about 0.76159, which gives 0.07378. The
        // input is 0 at this point, so the output is the echo alone, rounded once to float.
        EXPECT_EQ (echo, (float) (lowPassB0 (c.rate) * std::tanh (1.0))) << c.rate << " Hz, " << c.delaySamples;

        if (c.rate == 44100.0)
            EXPECT_NEAR (echo, 0.0737788342, 4.0e-9);     // within the float's rounding

        // The other channel kept its own state: it still passes silence.
        std::vector<float> other (8, 0.0f);
        delay->processChannel (1, other.data(), other.size());
        EXPECT_EQ (other, std::vector<float> (8, 0.0f));
    }
}

TEST (DelayLine, ALoudInputIsStoredSaturatedAndTheEchoStaysWithinOne)
{
    auto delay = makeEngineDelay (44100.0, 0.0);
    // With no set delay the echo returns after one sample, so the feedback acts on nearly the
    // whole block while the input stays far beyond the saturation limit.
    std::vector<float> samples (2000, 10.0f);
    delay->processChannel (0, samples.data(), samples.size());

    for (auto value : delay->getLine (0))
        ASSERT_LE (std::abs (value), 1.0);

    // The dry input passes at 10, so subtracting it leaves the echo.
    for (auto value : samples)
    {
        EXPECT_GE (value - 10.0f, -1.0f);
        EXPECT_LE (value - 10.0f, 1.0f);
    }
}

TEST (DelayLine, SecondsBecomeWholeSamplesRoundedHalfToEven)
{
    // The products at 4 Hz are 2.5, 3.5, 1.5 and 0.5, which become 2, 4, 2 and 0. Rounding halves
    // upwards would give 3 and 1 for the first and last, so those two rows tell the rules apart.
    struct Case { double rate; double seconds; uint64_t samples; };

    // At 4 Hz the products are exact: 2.5 and 3.5 lie halfway.
    const Case cases[] {
        { 4.0, 0.625, 2 }, { 4.0, 0.875, 4 }, { 4.0, 0.375, 2 }, { 4.0, 0.125, 0 },
        { 44100.0, (double) 0.001f, 44 }, { 48000.0, (double) 0.001f, 48 },
        { 44100.0, (double) 0.099f, 4366 }, { 48000.0, (double) 0.099f, 4752 },
        { 44100.0, 0.0, 0 },
    };

    for (const auto& c : cases)
    {
        auto delay = makeEngineDelay (c.rate);
        delay->setDelaySeconds (1, c.seconds);
        EXPECT_EQ (delay->getDelaySamples (1), c.samples) << c.seconds << " s at " << c.rate << " Hz";
    }
}

TEST (DelayLine, SettingOneChannelRecomputesBothAtTheLineRate)
{
    StereoDelay delay;     // not prepared: 44100 Hz
    delay.setDelaySeconds (1, (double) 0.099f);
    delay.setDelaySeconds (0, (double) 0.001f);
    EXPECT_EQ (delay.getDelaySamples (0), 44u);
    EXPECT_EQ (delay.getDelaySamples (1), 4366u);

    // No time is set again afterwards, so prepare itself has to update both counts: 0.001 x 48000
    // = 48 and 0.099 x 48000 = 4752.
    delay.prepare ({ 48000.0, 64, 0 });
    EXPECT_EQ (delay.getDelaySamples (0), 48u);
    EXPECT_EQ (delay.getDelaySamples (1), 4752u);
}

TEST (DelayLine, IgnoresAChannelItDoesNotHaveAndATimeThatIsNotFiniteAndLimitsTheRest)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();

    // Infinite times are ignored and leave 44, while finite ones out of range move to the nearest
    // limit: -1.0 to 0 and 5.0 to 2 x 44100 = 88200. Starting at 44, away from both limits, makes
    // ignoring and limiting distinguishable.
    struct Case { size_t channel; double seconds; uint64_t left, right; };

    // Both channels start at 0.001 s (44 samples at 44.1 kHz).
    const Case cases[] {
        { 2, 0.05, 44, 44 },
        { 99, 0.05, 44, 44 },
        { 0, nan, 44, 44 },
        { 1, inf, 44, 44 },
        { 0, -inf, 44, 44 },
        { 0, -1.0, 0, 44 },
        { 1, 5.0, 44, 88200 },     // limited to the 2 s line
    };

    for (const auto& c : cases)
    {
        // A new delay for each row keeps one row's change out of the next.
        auto delay = makeEngineDelay (44100.0, (double) 0.001f, (double) 0.001f);
        delay->setDelaySeconds (c.channel, c.seconds);
        EXPECT_EQ (delay->getDelaySamples (0), c.left) << "channel " << c.channel << ", " << c.seconds << " s";
        EXPECT_EQ (delay->getDelaySamples (1), c.right) << "channel " << c.channel << ", " << c.seconds << " s";
    }

    // Processing a channel it does not have leaves the samples alone.
    auto delay = makeEngineDelay (44100.0);
    std::vector<float> samples { 0.5f, 0.25f };
    // Index 2 is the first one past the two channels.
    delay->processChannel (2, samples.data(), samples.size());
    EXPECT_EQ (samples, (std::vector<float> { 0.5f, 0.25f }));
}

TEST (DelayLine, PreparingResizesToTwoSecondsKeepingTheFrontOfTheLine)
{
    StereoDelay delay;
    delay.reset();
    delay.setMaxDelaySeconds (2.0);
    EXPECT_EQ (delay.getLineLength(), 88200u);

    delay.setDelaySeconds (0, 0.0);
    delay.setDelaySeconds (1, 0.0);
    delay.setFeedback ((double) 0.1f);
    delay.setWetGain (1.0);
    delay.prepare ({ 44100.0, 512, 0 });

    // Written from index 0 downwards: 0, 88199, 88198, ..., 87201.
    std::vector<float> samples (1000, 0.5f);
    delay.processChannel (0, samples.data(), samples.size());
    // The buffer now holds channel 0's output, not the constant 0.5. That does no harm, since only
    // the size and write index of channel 1 are checked.
    delay.processChannel (1, samples.data(), samples.size());
    // The index names the next slot to write: the last sample went to 87201, so 87200 follows.
    EXPECT_EQ (delay.getWriteIndex (0), 88200u - 1000u);

    // This has to be a copy, because the preparations below resize the line itself.
    const auto before = delay.getLine (0);

    struct Case { double rate; size_t length; };

    for (const auto& c : { Case { 48000.0, 96000 }, Case { 22050.0, 44100 }, Case { 44100.0, 88200 } })
    {
        const auto previous = delay.getLine (0);
        delay.prepare ({ c.rate, 512, 0 });

        ASSERT_EQ (delay.getLineLength(), c.length) << c.rate;
        EXPECT_EQ (delay.getLine (1).size(), c.length) << c.rate;
        EXPECT_EQ (delay.getWriteIndex (0), 0u);
        EXPECT_EQ (delay.getWriteIndex (1), 0u);

        const auto& line = delay.getLine (0);

        // Growing from 88200 to 96000 fills the new end with zeros, shrinking to 44100 cuts the
        // end off, and growing back to 88200 brings zeros from index 44100 on.
        for (size_t i = 0; i < c.length; ++i)
            ASSERT_EQ (line[i], i < previous.size() ? previous[i] : 0.0) << c.rate << " Hz, index " << i;
    }

    // After 48 kHz, 22.05 kHz and back to 44.1 kHz only the front 44100 samples survive.
    EXPECT_EQ (delay.getLine (0)[0], before[0]);
    // Index 87999 lies in the written range 87201 to 88199, so it held sound before the line
    // shrank to 44100.
    EXPECT_NE (before[87999], 0.0);
    EXPECT_EQ (delay.getLine (0)[87999], 0.0);
}

TEST (DelayLine, AfterAResetOrAtTheStartItPassesItsInputForDelayPlusOneSamples)
{
    // A second preparation keeps the line, but moves the write position to 0
    // (whose neighbours the loud history never reached) and clears the
    // feedback filters: a filter state left over would show at once.
    struct Case { const char* name; void (*restart) (StereoDelay&); };

    const Case cases[] {
        { "reset", [] (StereoDelay& delay) { delay.reset(); } },
        { "second preparation", [] (StereoDelay& delay) { delay.prepare ({ 44100.0, 512, 0 }); } },
    };

    for (const auto& c : cases)
    {
        auto delay = makeEngineDelay (44100.0, (double) 0.001f);
        const auto d = (size_t) delay->getDelaySamples (0);

        // These samples fill index 0 and then 88199 down to 85201. With a delay of 44 samples, a
        // restart at 0 first reads back slots 45 down to 1, which are still silent.
        std::vector<float> loud (3000, 0.7f);
        delay->processChannel (0, loud.data(), loud.size());

        c.restart (*delay);

        std::vector<float> input (d + 3);
        // Rising values make each sample distinct, so a shifted or repeated sample cannot pass as
        // the right one.
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = 0.01f * (float) (i + 1);

        auto output = input;
        delay->processChannel (0, output.data(), output.size());

        // The range includes d: with d = 44, the 45 samples from 0 to 44 have to pass unchanged.
        for (size_t i = 0; i <= d; ++i)
            ASSERT_EQ (output[i], input[i]) << c.name << ", sample " << i;

        // Comparing the function pointers picks out the reset row. There the first input, 0.01,
        // returns at d + 1 as an echo of roughly 0.001, so the output has to differ from the
        // input.
        if (c.restart == cases[0].restart)
            EXPECT_NE (output[d + 1], input[d + 1]);
    }

    // Silence in, silence out on a line that never heard anything.
    auto silentDelay = makeEngineDelay (48000.0);
    std::vector<float> silence (500, 0.0f);
    silentDelay->processChannel (1, silence.data(), silence.size());
    EXPECT_EQ (silence, std::vector<float> (500, 0.0f));
}
