#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>
#include <utility>

using namespace enginetest;

namespace
{
    juce::AudioBuffer<float> filled (int numChannels, int numSamples, float value)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), value, numSamples);

        return buffer;
    }

    // A processor that runs every block through the wet road with the dry/wet
    // mix settled on `wetDry` (no glide).
    std::unique_ptr<ProcessorHolder> engaged (int numChannels, float wetDry, double rate = 44100.0, int blockSize = 512)
    {
        auto holder = std::make_unique<ProcessorHolder> (numChannels);
        auto& p = **holder;
        setParameter (p, "bypass", 1.0f);
        setParameter (p, "wetdry", 0.5f);
        setParameter (p, "wetdry", wetDry);
        p.prepareToPlay (rate, blockSize);
        return holder;
    }

    // The largest value the floor noise adds to an output sample, as the
    // engine scales it: the noise level 0.0025 times a noise gain of 0.02 x
    // the output gain, then the output stage's gain of 2 x the output gain.
    // The float roundings of those gains and of their product raise it by at
    // most a float step.
    double noiseReach (float outputGain)
    {
        return 0.0025 * 0.02 * outputGain * 2.0 * outputGain * (1.0 + 2.0 * std::numeric_limits<float>::epsilon());
    }

    // How far the noise may move an output sample whose value without it is
    // `clean`: its reach, and the rounding of the signal it rides on, which
    // no slack on the reach covers. Adding the noise and applying the output
    // gain each round the noisy sample once, the gain rounds the clean one,
    // and the mixer may round each once more: half a float step apiece, of a
    // value no larger than the clean sample and the reach together (the
    // output stage's gain is one or more here, so the sample before it is
    // no larger).
    double noiseAllowance (double reach, float clean)
    {
        return reach + 4.0 * std::numeric_limits<float>::epsilon() * ((double) std::abs (clean) + reach);
    }

    // The largest amount by which `noisy` exceeds what the noise may add to
    // `clean` on `channel`, with the sample where it does; 0 and -1 when every
    // sample keeps within it. Whatever the noise draws.
    std::pair<double, int> beyondNoiseAllowance (const juce::AudioBuffer<float>& noisy, const juce::AudioBuffer<float>& clean,
                                                 int channel, double reach)
    {
        std::pair<double, int> worst { 0.0, -1 };

        for (int i = 0; i < clean.getNumSamples(); ++i)
        {
            const auto cleanSample = clean.getSample (channel, i);
            const auto excess = std::abs ((double) noisy.getSample (channel, i) - cleanSample) - noiseAllowance (reach, cleanSample);

            if (excess > worst.first)
                worst = { excess, i };
        }

        return worst;
    }
}

//==============================================================================
TEST (MasterGain, GlidesOverOneBlockFromTheCurrentToTheTargetGain)
{
    MasterGain gain;
    EXPECT_EQ (gain.gainFactor, 2.0f);
    gain.setCurrentAndTarget (0.5f);
    gain.setTarget (1.0f);

    auto buffer = filled (2, 4, 1.0f);
    gain.process (buffer);

    for (int channel = 0; channel < 2; ++channel)
    {
        EXPECT_EQ (buffer.getSample (channel, 0), 1.0f);
        EXPECT_EQ (buffer.getSample (channel, 1), 1.25f);
        EXPECT_EQ (buffer.getSample (channel, 2), 1.5f);
        EXPECT_EQ (buffer.getSample (channel, 3), 1.75f);
    }

    EXPECT_EQ (gain.getCurrent(), 1.0f);

    auto next = filled (2, 4, 1.0f);
    gain.process (next);
    EXPECT_TRUE (bitEqual (next, filled (2, 4, 2.0f)));
}

TEST (MasterGain, UnityLeavesSamplesAloneAndAnEmptyBlockStillReachesTheTarget)
{
    MasterGain gain;
    gain.setCurrentAndTarget (0.5f);

    auto input = makeNoise (2, 64, 4);
    auto buffer = input;
    gain.process (buffer);
    EXPECT_TRUE (bitEqual (buffer, input));

    gain.setTarget (2.0f);
    juce::AudioBuffer<float> empty (2, 0);
    gain.process (empty);
    EXPECT_EQ (gain.getCurrent(), 2.0f);

    auto after = filled (1, 8, 1.0f);
    gain.process (after);
    EXPECT_TRUE (bitEqual (after, filled (1, 8, 4.0f)));

    // Several targets between two blocks count as one: the last.
    gain.setTarget (0.75f);
    gain.setTarget (0.25f);
    auto glide = filled (1, 2, 1.0f);
    gain.process (glide);
    EXPECT_EQ (glide.getSample (0, 0), 4.0f);
    EXPECT_EQ (glide.getSample (0, 1), 2.25f);
}

//==============================================================================
TEST (Crossfader, FadesTheSecondBufferInAndTheFirstOutAsJucesRampsDo)
{
    for (int numSamples : { 1, 2, 7, 64, 517 })
    {
        const auto first = makeNoise (2, numSamples, 10);
        const auto secondInput = makeNoise (2, numSamples, 11);

        auto firstCopy = first;
        auto second = secondInput;
        Crossfader::process (firstCopy, second);

        // The reference: JUCE's own gain ramps.
        auto expected = secondInput;
        for (int channel = 0; channel < 2; ++channel)
            expected.applyGainRamp (channel, 0, numSamples, 0.0f, 1.0f);
        for (int channel = 0; channel < 2; ++channel)
            expected.addFromWithRamp (channel, 0, first.getReadPointer (channel), numSamples, 1.0f, 0.0f);

        EXPECT_TRUE (bitEqual (second, expected)) << numSamples;
        EXPECT_TRUE (bitEqual (firstCopy, first)) << "the first buffer is only read";

        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_EQ (second.getSample (channel, 0), first.getSample (channel, 0)) << numSamples;

            const auto last = numSamples - 1;
            const auto i = (float) last / (float) numSamples;
            EXPECT_NEAR (second.getSample (channel, last),
                         secondInput.getSample (channel, last) * i + first.getSample (channel, last) * (1.0f - i), 1.0e-5f);
        }
    }
}

//==============================================================================
TEST (WhiteNoise, AddsUniformNoiseAtTheFixedLevelTimesTheGain)
{
    WhiteNoise noise;
    EXPECT_EQ (noise.level, 0.0025f);

    juce::AudioBuffer<float> buffer (2, 4096);
    buffer.clear();
    noise.process (buffer, 0.01f);

    float largest = 0.0f;
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 4096; ++i)
            largest = std::max (largest, std::abs (buffer.getSample (channel, i)));

    EXPECT_LE (largest, 2.5e-5f);
    EXPECT_GT (largest, 2.0e-5f);
    EXPECT_NE (std::memcmp (buffer.getReadPointer (0), buffer.getReadPointer (1), 4096 * sizeof (float)), 0);

    auto input = makeNoise (1, 256, 5);
    auto unchanged = input;
    noise.process (unchanged, 0.0f);
    EXPECT_TRUE (bitEqual (unchanged, input));
}

//==============================================================================
TEST (DSPMixer, BlendsDryAndWetWithTheSineRule)
{
    struct Case { float proportion; float dryGain, wetGain; };

    const Case cases[] {
        { 0.0f, 1.0f, 0.0f },
        { 1.0f, 0.0f, 1.0f },
        { 0.5f, 0.70710678f, 0.70710678f },
        { -3.0f, 1.0f, 0.0f },     // limited to 0..1
        { 7.0f, 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        DSPMixer mixer;
        mixer.setWetProportion (c.proportion);
        mixer.prepare ({ 44100.0, 64, 2 });     // settles on the proportion set before

        auto dry = filled (2, 64, 0.5f);
        const auto wet = filled (2, 64, 0.25f);
        mixer.process (dry, wet);

        for (int i = 0; i < 64; ++i)
            ASSERT_NEAR (dry.getSample (1, i), 0.5f * c.dryGain + 0.25f * c.wetGain, 1.0e-6f) << c.proportion;
    }
}

//==============================================================================
TEST (LevelValues, SilenceGivesMinus100AndAFullScaleSineAbout0And301)
{
    auto holder = engaged (2, 0.0f);
    auto& processor = **holder;

    EXPECT_EQ (processor.rmsLeft.load(), 0.0f);
    EXPECT_EQ (processor.peakRight.load(), 0.0f);

    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    process (processor, silence);

    EXPECT_EQ (processor.rmsLeft.load(), -100.0f);
    EXPECT_EQ (processor.peakLeft.load(), -100.0f);
    EXPECT_EQ (processor.rmsRight.load(), -100.0f);
    EXPECT_EQ (processor.peakRight.load(), -100.0f);

    // With the mix all dry the output is the input; 441 samples hold 10 whole periods.
    auto sine = makeSine (2, 441, 1000.0, 44100.0);
    sine.applyGain (1, 0, 441, 0.5f);
    process (processor, sine);

    EXPECT_NEAR (processor.peakLeft.load(), 0.0f, 1.0e-3f);
    EXPECT_NEAR (processor.rmsLeft.load(), -3.0103f, 1.0e-3f);
    EXPECT_NEAR (processor.peakRight.load(), -6.0206f, 1.0e-3f);
    EXPECT_NEAR (processor.rmsRight.load(), -9.0309f, 1.0e-3f);

    // Not engaged: the values stay as the last processed block left them.
    setParameter (processor, "bypass", 0.0f);
    juce::AudioBuffer<float> a (2, 512), b (2, 512);
    a.clear(); b.clear();
    process (processor, a);     // the releasing block still measures
    const auto rms = processor.rmsLeft.load();
    auto loud = makeNoise (2, 512, 8, 1.0f);
    process (processor, loud);
    EXPECT_EQ (processor.rmsLeft.load(), rms);
}

TEST (LevelValues, MonoWritesOnlyTheLeftValues)
{
    auto holder = engaged (1, 0.0f);
    auto& processor = **holder;

    auto sine = makeSine (1, 441, 1000.0, 44100.0);
    process (processor, sine);

    EXPECT_NEAR (processor.rmsLeft.load(), -3.0103f, 1.0e-3f);
    EXPECT_EQ (processor.rmsRight.load(), 0.0f);
    EXPECT_EQ (processor.peakRight.load(), 0.0f);
}

//==============================================================================
// The floor noise is added only while channel 0 of the input peaks above 1e-6;
// a processor with the noise off is the reference.
TEST (FloorNoise, IsGatedByTheSignalOnChannelZero)
{
    const float threshold = 1.0e-6f;
    const float above = std::nextafter (threshold, 1.0f);

    struct Case { const char* name; float left, right; bool noiseExpected; };

    const Case cases[] {
        { "silence",                         0.0f,      0.0f, false },
        { "peak exactly 1e-6",               threshold, 0.0f, false },
        { "peak one float above 1e-6",       above,     0.0f, true },
        { "silent left, loud right",         0.0f,      0.5f, false },
        { "loud left",                       0.5f,      0.0f, true },
    };

    for (const auto& c : cases)
    {
        auto withNoise = engaged (2, 1.0f);
        auto withoutNoise = engaged (2, 1.0f);
        setParameter (**withNoise, "noise", 1.0f);

        juce::AudioBuffer<float> input (2, 256);
        input.clear();
        input.setSample (0, 17, c.left);
        input.setSample (0, 18, -c.left * 0.5f);
        for (int i = 0; i < 256; ++i)
            input.setSample (1, i, c.right * (i % 2 == 0 ? 1.0f : -1.0f));

        auto noisy = input, clean = input;
        process (**withNoise, noisy);
        process (**withoutNoise, clean);

        if (! c.noiseExpected)
        {
            EXPECT_TRUE (bitEqual (noisy, clean)) << c.name;
            continue;
        }

        // Output gain 0.5 ("outvol" never changed): noise gain 0.01, so each
        // added value is at most 0.0025 x 0.01, on both channels. Noise there
        // is: no draw of the generator's leaves all 256 values of a channel
        // below 1e-6, 0.04 of the largest (the odds of such a run, 10^-357,
        // against 2^48 seeds).
        const auto reach = noiseReach ((*withNoise)->valueOutputGain.load());

        for (int channel = 0; channel < 2; ++channel)
        {
            float largest = 0.0f;

            for (int i = 0; i < 256; ++i)
                largest = std::max (largest, std::abs (noisy.getSample (channel, i) - clean.getSample (channel, i)));

            EXPECT_GT (largest, 1.0e-6f) << c.name << ", channel " << channel;

            const auto [excess, where] = beyondNoiseAllowance (noisy, clean, channel, reach);
            EXPECT_EQ (excess, 0.0) << c.name << ", channel " << channel << ", sample " << where << ": "
                                    << noisy.getSample (channel, juce::jmax (0, where)) << " against "
                                    << clean.getSample (channel, juce::jmax (0, where));
        }
    }
}

// A prepared block longer than the wet road's sections still has one answer to
// "is there signal?": signal late in the block lets noise in from its start.
TEST (FloorNoise, TheGateIsDecidedOnceForAWholeLongBlock)
{
    auto withNoise = engaged (2, 1.0f, 48000.0, 8192);
    auto withoutNoise = engaged (2, 1.0f, 48000.0, 8192);
    setParameter (**withNoise, "noise", 1.0f);

    auto input = makeSine (2, 8192, 440.0, 48000.0, 0.5f);

    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::clear (input.getWritePointer (channel), 4096);

    auto noisy = input, clean = input;
    process (**withNoise, noisy);
    process (**withoutNoise, clean);

    float largestEarly = 0.0f;

    for (int i = 0; i < 4096; ++i)
        largestEarly = std::max (largestEarly, std::abs (noisy.getSample (0, i) - clean.getSample (0, i)));

    EXPECT_GT (largestEarly, 1.0e-6f);
}

TEST (FloorNoise, ScalesWithTheOutputGainBeforeItIsApplied)
{
    // "outvol" 2: noise gain 0.04 then output gain 4, so at most 0.0025 x 0.04 x 4.
    auto withNoise = engaged (2, 1.0f);
    auto withoutNoise = engaged (2, 1.0f);

    for (auto* holder : { withNoise.get(), withoutNoise.get() })
    {
        setParameter (**holder, "outvol", 2.0f);
        juce::AudioBuffer<float> glide (2, 64);
        glide.clear();
        process (**holder, glide);
    }

    setParameter (**withNoise, "noise", 1.0f);
    const auto outputGain = (*withNoise)->valueOutputGain.load();

    auto noisy = makeNoise (2, 4096, 12, 0.25f);
    auto clean = noisy;
    process (**withNoise, noisy);
    process (**withoutNoise, clean);

    float largest = 0.0f;
    for (int i = 0; i < 4096; ++i)
        largest = std::max (largest, std::abs (noisy.getSample (0, i) - clean.getSample (0, i)));

    // Within its reach, but for the rounding of the signal under it; and the
    // reach is met: no draw of the generator's keeps 4096 values below 0.9
    // of it (the odds of such a run, 10^-187, against 2^48 seeds).
    const auto reach = noiseReach (outputGain);
    const auto [excess, where] = beyondNoiseAllowance (noisy, clean, 0, reach);
    EXPECT_EQ (excess, 0.0) << "sample " << where;
    EXPECT_GT (largest, reach * 0.9);
}

//==============================================================================
TEST (OutputGain, AChangeGlidesOverTheNextProcessedBlock)
{
    // Mix all wet, Odd/Even on: the wet road is linear, so the output of a
    // processor whose gain changed is the unchanged one's times the glide.
    auto changed = engaged (2, 1.0f);
    auto reference = engaged (2, 1.0f);

    for (auto* holder : { changed.get(), reference.get() })
        setParameter (**holder, "togbtn", 1.0f);

    // The stage starts at the parameter's default, 0.50018865 (the grid holds
    // no 0.5); the reference runs at unity gain, set on the stage itself.
    const auto start = (*changed)->valueOutputGain.load();
    EXPECT_FLOAT_EQ (start, 0.50018865f);
    (*reference)->masterGain->setCurrentAndTarget (0.5f);

    setParameter (**changed, "outvol", 1.0f);
    const auto target = (*changed)->valueOutputGain.load();
    EXPECT_EQ ((*changed)->masterGain->getTarget(), target);

    auto input = makeNoise (2, 100, 13);
    auto gliding = input, plain = input;
    process (**changed, gliding);
    process (**reference, plain);

    // JUCE's own gain ramp is the reference: linear, stepping in single precision.
    auto expected = plain;
    expected.applyGainRamp (0, 100, 2.0f * start, 2.0f * target);
    EXPECT_TRUE (bitEqual (gliding, expected));

    auto next = makeNoise (2, 100, 14);
    auto after = next, plainAfter = next;
    process (**changed, after);
    process (**reference, plainAfter);

    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (after.getSample (0, i), plainAfter.getSample (0, i) * (2.0f * target)) << i;
}

//==============================================================================
TEST (DryWetMix, AfterTheFirstPreparationGlidesFromWetToDryOverItsSmoothingTime)
{
    struct Case { double rate; int glideSamples; };

    for (const auto& c : { Case { 44100.0, 2205 }, Case { 48000.0, 2400 } })
    {
        ProcessorHolder processor;
        setParameter (*processor, "bypass", 1.0f);
        processor->prepareToPlay (c.rate, 1024);

        const auto input = makeNoise (2, 4096, 15);
        juce::AudioBuffer<float> output (2, 4096);
        output.makeCopyOf (input);

        for (int start = 0; start < 4096; start += 1024)
        {
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, 1024);
            process (*processor, block);
        }

        EXPECT_NE (output.getSample (0, 0), input.getSample (0, 0));
        EXPECT_NE (output.getSample (0, c.glideSamples - 2), input.getSample (0, c.glideSamples - 2));

        for (int channel = 0; channel < 2; ++channel)
            for (int i = c.glideSamples; i < 4096; ++i)
                ASSERT_EQ (output.getSample (channel, i), input.getSample (channel, i)) << c.rate << ", sample " << i;
    }
}

TEST (DryWetMix, AfterAChangeOfWetDryAPreparationCausesNoGlide)
{
    ProcessorHolder processor;
    setParameter (*processor, "bypass", 1.0f);
    setParameter (*processor, "wetdry", 0.5f);
    setParameter (*processor, "wetdry", 0.0f);
    processor->prepareToPlay (44100.0, 512);

    const auto input = makeNoise (2, 512, 16);
    auto output = input;
    process (*processor, output);
    EXPECT_TRUE (bitEqual (output, input));

    // Nor does a second preparation.
    processor->prepareToPlay (48000.0, 256);
    auto block = makeNoise (2, 256, 17);
    auto again = block;
    process (*processor, again);
    EXPECT_TRUE (bitEqual (again, block));
}

//==============================================================================
// A "wetdry" or "outvol" change that overlaps a preparation is never lost: the
// mixer settles on the newest proportion, the output gain heads for the newest
// value. The probe runs the change where the preparation has read what it
// sets but not yet set it.
TEST (PreparationOverlap, AMixOrOutputGainChangeInsideAPreparationIsKept)
{
    using Step = Processor::PreparationStep;

    for (auto step : { Step::qTableChosen, Step::filtersDesigned, Step::mixerPrepared, Step::outputGainRead })
    {
        auto holder = engaged (2, 0.5f);
        auto& p = **holder;
        setParameter (p, "outvol", 1.0f);
        bool done = false;

        p.preparationProbe = [&] (Step reached)
        {
            if (reached == step && ! std::exchange (done, true))
            {
                setParameter (p, "wetdry", 0.0f);
                setParameter (p, "outvol", 2.0f);
            }
        };

        p.prepareToPlay (44100.0, 1024);
        p.preparationProbe = nullptr;
        ASSERT_TRUE (done);

        EXPECT_NEAR (p.valueOutputGain.load(), 2.0f, 0.001f);
        EXPECT_EQ (p.masterGain->getTarget(), p.valueOutputGain.load()) << (int) step;

        // Once any glide is over, a fully dry mix passes the input untouched.
        for (int i = 0; i < 3; ++i)
        {
            auto block = makeNoise (2, 1024, 30 + (unsigned) i);
            process (p, block);
        }

        const auto input = makeNoise (2, 1024, 33);
        auto output = input;
        process (p, output);
        EXPECT_TRUE (bitEqual (output, input)) << (int) step;
    }
}

// The same with the two calls on two threads at once, many times over.
TEST (PreparationOverlap, MixAndOutputGainChangesOnAnotherThreadAreNeverLost)
{
    auto holder = engaged (2, 0.5f);
    auto& p = **holder;

    for (int round = 0; round < 100 && ! ::testing::Test::HasFailure(); ++round)
    {
        // Settle on a half-wet mix again.
        p.parameterChanged ("wetdry", 0.5f);
        p.parameterChanged ("outvol", 1.0f);
        p.prepareToPlay (44100.0, 1024);

        std::atomic<int> ready { 0 };
        auto startTogether = [&ready]
        {
            ready.fetch_add (1);
            while (ready.load() < 2) {}
        };

        const auto gain = round % 2 == 0 ? 2.0f : 0.5f;
        std::thread preparing ([&] { startTogether(); p.prepareToPlay (round % 2 == 0 ? 48000.0 : 44100.0, 1024); });
        std::thread changing ([&]
        {
            startTogether();
            p.parameterChanged ("wetdry", 0.0f);
            p.parameterChanged ("outvol", gain);
        });
        preparing.join();
        changing.join();

        ASSERT_EQ (p.masterGain->getTarget(), gain) << "round " << round;

        for (int i = 0; i < 3; ++i)
        {
            auto block = makeNoise (2, 1024, 40 + (unsigned) i);
            process (p, block);
        }

        const auto input = makeNoise (2, 1024, 43);
        auto output = input;
        process (p, output);
        ASSERT_TRUE (bitEqual (output, input)) << "round " << round;
    }
}
