/*
 * Plays scripted runs through the processor and a reference model side by side and compares their
 * output. A test fills in a Scenario, and runScenario carries it out: the events of block -1, then
 * the preparation, then for each block its events, new noise, both roads and the comparison. The
 * reference has to be kept in step by hand, so preparations, wet/dry changes and Q button changes
 * are passed on to it explicitly. Fixed seeds for the input make a failing block and sample number
 * repeatable. The last test leaves the processor out and compares two delay lines directly.
 */
#include "EngineTestSupport.h"
#include "ReferenceRoad.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace enginetest;

// The processor's engaged road against the scalar reference road, sample for
// sample: every scenario drives both with the same parameters and input, and
// every output sample must be the same float (+0 and -0 count as equal, and a
// non-finite sample only matches one of its own kind).
namespace
{
    // Events of the same block run in list order, before that block is processed. One whose block
    // is numBlocks or higher never runs. A rate travels as a float, which holds 44100 and 96000
    // exactly.
    struct Event
    {
        int block;
        std::string id;     // a parameter ID, or "prepare" with the new rate as value
        float value;
    };

    enum class Input { noise, noiseThenSilence, tiny, spike };

    // preparedBlockSize is only what both roads are told to expect; the lengths really played come
    // from blockLengths, which may be shorter, longer or zero. blockLengths must not be empty,
    // since the block index is taken modulo its size.
    struct Scenario
    {
        std::string name;
        int numChannels = 2;
        double rate = 48000.0;
        int preparedBlockSize = 64;
        std::vector<int> blockLengths { 64 };
        int numBlocks = 60;
        std::vector<Event> events;      // block -1: before the preparation
        Input input = Input::noise;
    };

    // The extra events go last, so an extra for the same block and parameter overrides the
    // default: { -1, "bypass", 0.0f } undoes the 1.0f set here and the run starts with bypass at
    // 0.
    std::vector<Event> engagedWith (std::vector<Event> extra)
    {
        std::vector<Event> events { { -1, "bypass", 1.0f }, { -1, "wetdry", 0.8f }, { -1, "ldelay", 0.02f },
                                    { -1, "rdelay", 0.05f }, { -1, "125hz", 0.7f }, { -1, "2800hz", 0.2f } };
        events.insert (events.end(), extra.begin(), extra.end());
        return events;
    }

    // The position counts samples since the start of the run, across blocks and preparations. With
    // blocks of 64 the silence begins in block 23, at its sample 28 (23 * 64 + 28 = 1500).
    float inputSample (Input kind, int channel, int64_t position, float noise)
    {
        switch (kind)
        {
            case Input::noiseThenSilence:  return position < 1500 ? noise : 0.0f;
            case Input::tiny:              return noise * 2.0e-7f;
            // One infinite sample per channel, at 700 on the first and 701 on the second, so the
            // channels do not turn non-finite on the same sample.
            case Input::spike:             return position == 700 + channel ? std::numeric_limits<float>::infinity() : noise;
            case Input::noise:
            default:                       return noise;
        }
    }

    bool sameSample (float a, float b)
    {
        // NaN compares unequal even to itself, so it needs the second test; infinities of the same
        // sign already pass the first.
        return a == b || (std::isnan (a) && std::isnan (b));
    }

    // FAIL() returns from this function only, so a mismatch ends the scenario but the calling test
    // goes on to its next one. The trace puts the scenario's name into the message.
    void runScenario (const Scenario& s)
    {
        SCOPED_TRACE (s.name);

        ProcessorHolder holder (s.numChannels);
        auto& processor = *holder;
        processor.editorReady.store (1);   // lets "randbtn" draw a table
        processor.floorNoise->setSeed (1);
        reference::Road road (processor);

        auto apply = [&] (const Event& event)
        {
            if (event.id == "prepare")
            {
                // A change of rate in mid-run keeps the scenario's block size, and the input
                // carries on from the same position.
                processor.prepareToPlay ((double) event.value, s.preparedBlockSize);
                road.prepare ((double) event.value, s.preparedBlockSize);
                return;
            }

            // The stored value is read before and after, rather than compared with the event's
            // value, so rounding or clamping by the parameter does not matter. A set that changes
            // nothing must not reach the reference, or it would be told of a change that did not
            // take place.
            const auto before = processor.treeState.getRawParameterValue (event.id)->load();
            setParameter (processor, event.id, event.value);

            if (processor.treeState.getRawParameterValue (event.id)->load() == before)
                return;

            if (event.id == "wetdry")
                road.wetDryChanged();

            if (event.id == "abtn" || event.id == "bbtn" || event.id == "cbtn" || event.id == "randbtn")
                road.designRequested();
        };

        for (const auto& event : s.events)
            if (event.block < 0)
                apply (event);

        // Comes after the events of block -1, so both roads are prepared with the starting
        // parameters already set.
        processor.prepareToPlay (s.rate, s.preparedBlockSize);
        road.prepare (s.rate, s.preparedBlockSize);

        std::mt19937 generator (7);
        std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);
        int64_t position = 0;

        for (int block = 0; block < s.numBlocks; ++block)
        {
            for (const auto& event : s.events)
                if (event.block == block)
                    apply (event);

            // The lengths repeat in a cycle: with { 64, 64, 17, 64 }, block 6 takes entry 2 and is
            // 17 samples long. A length of 0 draws no noise but still sends an empty block through
            // both roads.
            const auto length = s.blockLengths[(size_t) block % s.blockLengths.size()];
            juce::AudioBuffer<float> input (s.numChannels, length);

            // Samples are the outer loop, so the noise at a given position and channel is the same
            // however the run is cut into blocks. A number is drawn even where the input is
            // silent.
            for (int i = 0; i < length; ++i)
                for (int channel = 0; channel < s.numChannels; ++channel)
                    input.setSample (channel, i, inputSample (s.input, channel, position + i, distribution (generator)));

            auto output = input;
            auto expected = input;
            process (processor, output);
            road.processBlock (expected);

            for (int channel = 0; channel < s.numChannels; ++channel)
                for (int i = 0; i < length; ++i)
                    if (! sameSample (output.getSample (channel, i), expected.getSample (channel, i)))
                        FAIL() << "block " << block << ", channel " << channel << ", sample " << i << ": "
                               << output.getSample (channel, i) << " instead of " << expected.getSample (channel, i);

            position += length;
        }
    }

    // The order matches the letters "ABCR" used in the scenario names; table must be 0 to 3.
    const char* qButtonOf (int table)
    {
        const char* buttons[] { "abtn", "bbtn", "cbtn", "randbtn" };
        return buttons[table];
    }
}

//==============================================================================
// Each Q table on both roads, on a mono and a stereo bus, with the input
// falling silent so that the filters ring down into the range where their
// states snap to zero.
TEST (RoadIdentity, EveryQTableOnEveryRoadAndBus)
{
    for (int table = 0; table < 4; ++table)
    {
        for (float oddEven : { 0.0f, 1.0f })
        {
            for (int numChannels : { 1, 2 })
            {
                Scenario s;
                s.name = std::string ("table ") + "ABCR"[table] + ", Odd/Even " + (oddEven > 0.5f ? "on" : "off")
                         + ", " + std::to_string (numChannels) + " channels";
                s.numChannels = numChannels;
                s.numBlocks = 80;
                s.input = Input::noiseThenSilence;
                s.events = engagedWith ({ { -1, "togbtn", oddEven }, { -1, qButtonOf (table), 1.0f } });

                // Turned off last, after the wanted button is on, so that the A button does not
                // stay on beside it.
                if (table != 0)
                    s.events.push_back ({ -1, "abtn", 0.0f });

                runScenario (s);
            }
        }
    }
}

TEST (RoadIdentity, RatesAndBlockLengths)
{
    // The block counts play whole cycles of the lengths: the six lengths of the fourth case add up
    // to 950 samples, and 24 blocks go through them four times, 3800 samples in all.
    const struct
    {
        double rate;
        int prepared;
        std::vector<int> lengths;
        int numBlocks;
    } cases[] {
        { 44100.0, 512,   { 512 },                       12 },
        { 48000.0, 1,     { 1 },                         900 },
        { 96000.0, 4096,  { 4096 },                      4 },
        { 48000.0, 512,   { 100, 1, 512, 37, 0, 300 },   24 },   // shorter than prepared, and empty
        { 44100.0, 512,   { 1500, 512, 5000 },           6 },    // longer than prepared: in sections
        { 96000.0, 8192,  { 10000, 8192 },               4 },    // sections of 4096
    };

    for (const auto& c : cases)
    {
        for (int numChannels : { 1, 2 })
        {
            for (float oddEven : { 0.0f, 1.0f })
            {
                Scenario s;
                s.name = std::to_string ((int) c.rate) + " Hz, prepared " + std::to_string (c.prepared) + ", "
                         + std::to_string (numChannels) + " channels, Odd/Even " + (oddEven > 0.5f ? "on" : "off");
                s.numChannels = numChannels;
                s.rate = c.rate;
                s.preparedBlockSize = c.prepared;
                s.blockLengths = c.lengths;
                s.numBlocks = c.numBlocks;
                s.events = engagedWith ({ { -1, "togbtn", oddEven } });
                runScenario (s);
            }
        }
    }
}

TEST (RoadIdentity, ChangesMidStream)
{
    for (int numChannels : { 1, 2 })
    {
        Scenario s;
        s.name = "changes, " + std::to_string (numChannels) + " channels";
        s.numChannels = numChannels;
        s.blockLengths = { 64, 64, 17, 64 };
        s.numBlocks = 120;
        // At each table switch the new button goes on before the old one goes off. At 45 and 46
        // these steps are a block apart, so block 45 runs with both "abtn" and "randbtn" on. The
        // two "1000hz" events at 55 both land before that block, which therefore only hears the
        // final 1.0f.
        s.events = engagedWith ({
            { 5, "lpass", 0.3f }, { 5, "5600hz", 0.0f }, { 6, "hpass", 0.9f },
            { 10, "cbtn", 1.0f }, { 10, "abtn", 0.0f },
            { 20, "wetdry", 0.4f }, { 22, "outvol", 1.7f }, { 25, "ldelay", 0.05f }, { 25, "rdelay", 0.011f },
            { 30, "togbtn", 1.0f }, { 34, "randbtn", 1.0f }, { 34, "cbtn", 0.0f },
            { 40, "togbtn", 0.0f }, { 45, "abtn", 1.0f }, { 46, "randbtn", 0.0f },
            { 50, "bbtn", 1.0f }, { 50, "abtn", 0.0f }, { 55, "1000hz", 0.0f }, { 55, "1000hz", 1.0f },
            { 60, "prepare", 96000.0f }, { 70, "outvol", 0.3f }, { 80, "prepare", 44100.0f },
            { 90, "wetdry", 1.0f }, { 95, "lpass", 0.0f }, { 95, "hpass", 0.0f },
        });
        runScenario (s);
    }
}

TEST (RoadIdentity, EngageAndReleaseCrossfades)
{
    for (int numChannels : { 1, 2 })
    {
        for (int prepared : { 64, 100 })
        {
            Scenario s;
            s.name = "crossfades, " + std::to_string (numChannels) + " channels, prepared " + std::to_string (prepared);
            s.numChannels = numChannels;
            s.preparedBlockSize = prepared;
            s.blockLengths = { 64, 1, 250 };
            s.numBlocks = 40;
            // The changes at 10, 11 and 12 meet blocks of 1, 250 and 64 samples, so bypass goes
            // back to 1 after a single sample at 0. The 250-sample blocks exceed both prepared
            // sizes.
            s.events = engagedWith ({ { -1, "bypass", 0.0f }, { 3, "bypass", 1.0f }, { 10, "bypass", 0.0f },
                                      { 11, "bypass", 1.0f }, { 12, "bypass", 0.0f }, { 20, "bypass", 1.0f },
                                      { 30, "togbtn", 1.0f }, { 32, "bypass", 0.0f }, { 33, "bypass", 1.0f } });
            runScenario (s);
        }
    }
}

TEST (RoadIdentity, FloorNoiseTinySignalsAndNonFiniteInput)
{
    const struct
    {
        const char* name;
        Input input;
    } inputs[] {
        { "noise then silence", Input::noiseThenSilence },
        { "tiny signal", Input::tiny },
        { "an infinite sample", Input::spike },
    };

    for (const auto& in : inputs)
    {
        for (int numChannels : { 1, 2 })
        {
            Scenario s;
            s.name = std::string (in.name) + ", floor noise on, " + std::to_string (numChannels) + " channels";
            s.numChannels = numChannels;
            s.numBlocks = 60;
            s.input = in.input;
            // The floor noise is off for blocks 40 to 44, samples 2560 to 2879, where the first
            // input has long been silent, and then comes back.
            s.events = engagedWith ({ { -1, "noise", 1.0f }, { 40, "noise", 0.0f }, { 45, "noise", 1.0f } });
            runScenario (s);
        }
    }
}

// The delay line on its own against the reference copy of it, over the times
// at the edges of the line: no delay, the whole line, reads that meet samples
// written in the same block, and lines shorter than the block.
TEST (RoadIdentity, DelayLineAtTheEdgesOfItsLine)
{
    // At 48000 Hz, 0.001 s is 48 samples, less than the block of 64, so late reads meet samples
    // written earlier in the block. At 1000 Hz a line of 0.5 s is 500 samples, which a block of
    // 1200 goes round more than twice.
    const struct
    {
        double rate, maxSeconds, seconds;
        int blockLength;
    } cases[] {
        { 48000.0, 2.0, 0.0, 64 },
        { 48000.0, 2.0, 0.001, 64 },
        { 48000.0, 2.0, 2.0, 512 },             // as long as the line
        { 44100.0, 2.0, 1.99999, 4096 },
        { 1000.0, 0.5, 0.5, 1200 },             // a line shorter than the block
        { 1000.0, 0.5, 0.499, 1200 },
        { 1000.0, 0.5, 0.0, 700 },
        { 96000.0, 0.1, 0.05, 3 },
    };

    for (const auto& c : cases)
    {
        Delay<double, 2> delay;
        reference::Delay<double, 2> expected;

        delay.reset();
        delay.setMaxDelaySeconds (c.maxSeconds);
        // 0.1f widened to double is not the same number as 0.1, so both lines must be given this
        // exact expression.
        delay.setFeedback ((double) 0.1f);
        delay.setWetGain (1.0);
        delay.prepare ({ c.rate, (juce::uint32) c.blockLength, 0 });
        delay.setDelaySeconds (0, c.seconds);
        // The second channel gets half the delay, so each case tries two times and would show
        // channels that share a setting.
        delay.setDelaySeconds (1, c.seconds * 0.5);

        expected.reset();
        expected.setMaxDelaySeconds (c.maxSeconds);
        expected.setFeedback ((double) 0.1f);
        expected.setWetGain (1.0);
        expected.prepare (c.rate);
        expected.setDelaySeconds (0, c.seconds);
        expected.setDelaySeconds (1, c.seconds * 0.5);

        std::mt19937 generator (3);
        std::uniform_real_distribution<float> distribution (-1.5f, 1.5f);

        for (int block = 0; block < 8; ++block)
        {
            for (size_t channel = 0; channel < 2; ++channel)
            {
                std::vector<float> samples ((size_t) c.blockLength);

                for (auto& sample : samples)
                    sample = distribution (generator);

                // Copied first because processChannel overwrites its samples.
                auto reference = samples;
                delay.processChannel (channel, samples.data(), samples.size());
                expected.processChannel (channel, reference.data(), reference.size());

                // Vector equality has no exception for NaN, unlike sameSample; the input here is
                // finite, within 1.5 either way. A mismatch ends the whole test, leaving the
                // remaining cases unrun.
                ASSERT_EQ (samples, reference) << c.rate << " Hz, " << c.seconds << " s, block " << block << ", channel " << channel;
            }
        }
    }
}
