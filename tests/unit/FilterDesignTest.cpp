#include "EngineTestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

using namespace enginetest;

namespace
{
    enum class Kind { lowPass, bandPass, highPass };

    // The section design written out step by step, each step in the precision
    // the design fixes, as the reference the processor must match to the bit.
    Coefficients designReference (Kind kind, float frequency, float q, double sampleRate)
    {
        const float K = std::tan ((float) ((double) (frequency * 3.1415927f) / sampleRate));
        const float w = (float) (1.0 / ((double) q + (double) q));
        const float t = (w + w) * K;
        const float K2 = K * K;
        const float d = (t + 1.0f) + K2;
        const float a1 = ((1.0f - K2) * -2.0f) / d;
        const float a2 = ((1.0f - t) + K2) / d;

        switch (kind)
        {
            case Kind::lowPass:  { const float b0 = K2 / d; return { b0, b0 + b0, b0, a1, a2 }; }
            case Kind::bandPass: { const float b0 = t / d;  return { b0, 0.0f, -b0, a1, a2 }; }
            case Kind::highPass:
            default:             { const float b0 = 1.0f / d; return { b0, b0 * -2.0f, b0, a1, a2 }; }
        }
    }

    const float frequencies[15] { 88, 125, 175, 250, 350, 500, 700, 1000, 1400, 2000, 2800, 4000, 5600, 7600, 28 };

    using Table = std::array<float, 14>;
    const Table tableA { 2.5629156f, 5.1011486f, 4.14822f, 5.7368565f, 5.7368565f, 5.7368565f, 5.7368565f,
                         5.7368565f, 5.7368565f, 5.7368565f, 5.7368565f, 5.7368565f, 5.7368565f, 2.5629156f };
    const Table tableB { 2.5629156f, 5.1011486f, 4.14822f, 4.00962f, 3.9886f, 3.96228f, 3.85122f,
                         3.99975f, 4.13045f, 4.15668f, 3.92228f, 4.03266f, 5.7368565f, 2.5629156f };
    const Table tableC { 2.5629156f, 5.1011486f, 4.06311f, 3.82019f, 3.86979f, 4.01238f, 4.00553f,
                         3.84822f, 3.99374f, 4.0531f, 3.93452f, 4.00543f, 5.7368565f, 2.5629156f };

    constexpr float firstQ = 0.70710677f, qLow = 1.9318516f;

    Kind kindOf (int path)    { return path == 0 ? Kind::lowPass : (path == 13 ? Kind::highPass : Kind::bandPass); }

    juce::Array<float> toArray (const Table& table)    { return juce::Array<float> (table.data(), (int) table.size()); }

    // Every section of every chain against the reference, for the given second-section Qs.
    void expectDesign (Processor& processor, double sampleRate, const Table& secondQ, const std::string& where)
    {
        for (int path = 0; path < 14; ++path)
        {
            auto& chain = pathChain (processor, path);
            EXPECT_EQ (coefficientsOf (chain.get<1>()), designReference (kindOf (path), frequencies[path], firstQ, sampleRate))
                << where << ", path " << path << ", first section";
            EXPECT_EQ (coefficientsOf (chain.get<2>()), designReference (kindOf (path), frequencies[path], secondQ[(size_t) path], sampleRate))
                << where << ", path " << path << ", second section";
        }

        EXPECT_EQ (coefficientsOf (processor.outputChain.get<0>()), designReference (Kind::highPass, 28.0f, firstQ, sampleRate)) << where;
        EXPECT_EQ (coefficientsOf (processor.outputChain.get<1>()), designReference (Kind::highPass, 28.0f, qLow, sampleRate)) << where;
    }

    // Lets a block pass, so that a redesign asked for between blocks is in place.
    void runOneBlock (Processor& processor, int numSamples = 64)
    {
        juce::AudioBuffer<float> buffer (processor.getTotalNumInputChannels(), numSamples);
        buffer.clear();
        process (processor, buffer);
    }
}

//==============================================================================
TEST (FilterDesign, EverySectionFollowsTheDesignStepsToTheBit)
{
    struct Case { double rate; const char* button; const Table* table; };

    const Case cases[] {
        { 44100.0, "abtn", &tableA }, { 48000.0, "abtn", &tableA },
        { 44100.0, "bbtn", &tableB }, { 48000.0, "bbtn", &tableB },
        { 44100.0, "cbtn", &tableC }, { 96000.0, "cbtn", &tableC },
    };

    for (const auto& c : cases)
    {
        ProcessorHolder processor;

        for (auto* id : { "abtn", "bbtn", "cbtn" })
            setParameter (*processor, id, juce::String (id) == c.button ? 1.0f : 0.0f);

        processor->prepareToPlay (c.rate, 256);
        expectDesign (*processor, c.rate, *c.table, std::string (c.button) + " at " + std::to_string (c.rate));
        EXPECT_EQ (processor->getActiveQTable(), toArray (*c.table));
    }
}

TEST (FilterDesign, MatchesThePublishedExamples)
{
    // Path 14 stands for the output pair. NaN: not given.
    const float none = std::numeric_limits<float>::quiet_NaN();

    struct Case { double rate; int path; int section; float b0, b1, b2, a1, a2; };

    const Case cases[] {
        { 48000.0, 0,  1, 3.2904e-05f, 6.5809e-05f, 3.2904e-05f, -1.9837f, 0.98384f },
        { 48000.0, 0,  2, 3.3098e-05f, none,        none,        -1.9954f, 0.99552f },
        { 44100.0, 7,  1, 0.091244f,   0.0f,        -0.091244f,  -1.7991f, 0.81751f },
        { 44100.0, 7,  2, 0.017441f,   0.0f,        -0.017441f,  -1.9452f, 0.96512f },
        { 44100.0, 14, 2, 0.99896f,    -1.9979f,    0.99896f,    -1.9979f, 0.99794f },
        { 48000.0, 13, 1, 0.48481f,    -0.96962f,   0.48481f,    -0.68378f, 0.25547f },
    };

    for (const auto& c : cases)
    {
        ProcessorHolder processor;
        setParameter (*processor, "bbtn", 1.0f);
        setParameter (*processor, "abtn", 0.0f);
        processor->prepareToPlay (c.rate, 512);

        const auto& section = c.path == 14 ? (c.section == 1 ? processor->outputChain.get<0>() : processor->outputChain.get<1>())
                                           : (c.section == 1 ? pathChain (*processor, c.path).get<1>()
                                                             : pathChain (*processor, c.path).get<2>());
        const auto actual = coefficientsOf (section);
        const float expected[] { c.b0, c.b1, c.b2, c.a1, c.a2 };

        for (size_t i = 0; i < 5; ++i)
        {
            if (std::isnan (expected[i]))
                continue;

            // The examples give five significant digits.
            const auto tolerance = std::max (std::abs (expected[i]) * 1.0e-4f, 1.0e-9f);
            EXPECT_NEAR (actual[i], expected[i], tolerance) << "rate " << c.rate << ", path " << c.path
                                                            << ", section " << c.section << ", coefficient " << i;
        }

        if (c.path == 0)
            EXPECT_EQ (actual[2], actual[0]);
        if (c.path == 7)
            EXPECT_EQ (actual[2], -actual[0]);
    }
}

TEST (FilterDesign, LevelsComeFromTheirParametersAndTheBandNamed750DrivesTheBandAt700Hz)
{
    ProcessorHolder processor;

    EXPECT_EQ (processor->frequencies[6], 700.0f);

    for (int path = 0; path < 14; ++path)
        setParameter (*processor, levelParameterIds()[path], 0.05f * (float) (path + 1));

    setParameter (*processor, "bypass", 1.0f);
    processor->prepareToPlay (44100.0, 128);
    runOneBlock (*processor);

    for (int path = 0; path < 14; ++path)
        EXPECT_FLOAT_EQ (pathChain (*processor, path).get<0>().getGainLinear(), 0.05f * (float) (path + 1))
            << levelParameterIds()[path];

    EXPECT_EQ (processor->outputChain.get<2>().getGainLinear(), 1.0f);
}

//==============================================================================
TEST (QTableSelection, PreparationTakesTheFirstButtonThatIsOn)
{
    struct Case { const char* name; float a, b, c, rand; const Table* expected; };

    // The random table of a processor without presets is completed from table B.
    const Case cases[] {
        { "A and B on",            1.0f, 1.0f, 0.0f, 0.0f, &tableA },
        { "B and Rand on",         0.0f, 1.0f, 0.0f, 1.0f, &tableB },
        { "C and Rand on",         0.0f, 0.0f, 1.0f, 1.0f, &tableC },
        { "A at exactly 0.5, C on", 0.5f, 0.0f, 1.0f, 0.0f, &tableC },
    };

    for (const auto& c : cases)
    {
        ProcessorHolder processor;
        processor->valueAButton = c.a;
        processor->valueBButton = c.b;
        processor->valueCButton = c.c;
        processor->valueRandButton = c.rand;

        processor->prepareToPlay (48000.0, 64);

        EXPECT_EQ (processor->getActiveQTable(), toArray (*c.expected)) << c.name;
        expectDesign (*processor, 48000.0, *c.expected, c.name);
    }
}

TEST (QTableSelection, NoButtonOnPlaysTableAWhateverWasChosenBefore)
{
    ProcessorHolder processor;
    processor->prepareToPlay (44100.0, 64);
    setParameter (*processor, "abtn", 0.0f);
    setParameter (*processor, "cbtn", 1.0f);     // C active
    setParameter (*processor, "cbtn", 0.0f);     // off again: none lit

    processor->prepareToPlay (48000.0, 64);

    EXPECT_EQ (processor->getActiveQTable(), toArray (tableA));
    expectDesign (*processor, 48000.0, tableA, "no button on");
}

TEST (QTableSelection, EverySwitchRedesignsAndTurningAllOffPlaysTableA)
{
    ProcessorHolder processor;
    processor->prepareToPlay (44100.0, 64);
    expectDesign (*processor, 44100.0, tableA, "after preparation");

    struct Step { const char* id; float value; const Table* active; };

    // The first lit button in the order A, B, C, Rand decides, whichever
    // changed last; with none lit, table A.
    const Step steps[] {
        { "abtn", 0.0f, &tableA },
        { "cbtn", 1.0f, &tableC },
        { "bbtn", 1.0f, &tableB },
        { "bbtn", 0.0f, &tableC },
        { "cbtn", 0.0f, &tableA },
        { "bbtn", 1.0f, &tableB },
        { "bbtn", 0.0f, &tableA },
        { "abtn", 1.0f, &tableA },
        { "cbtn", 1.0f, &tableA },
    };

    for (const auto& step : steps)
    {
        setParameter (*processor, step.id, step.value);
        EXPECT_EQ (processor->getActiveQTable(), toArray (*step.active)) << step.id << " " << step.value;
        runOneBlock (*processor);
        expectDesign (*processor, 44100.0, *step.active, std::string (step.id) + " " + std::to_string (step.value));
    }
}

// Before the first preparation no block comes to make a requested design: the
// switch change makes it at once, for 44100 Hz and 512 samples, with a filter
// per output channel that the chains can run.
TEST (QTableSelection, ASwitchBeforeTheFirstPreparationDesignsForTheStoredFigures)
{
    for (const auto& [id, table] : { std::pair { "cbtn", &tableC }, std::pair { "bbtn", &tableB } })
    {
        ProcessorHolder processor;
        setParameter (*processor, "abtn", 0.0f);
        setParameter (*processor, id, 1.0f);

        EXPECT_EQ (processor->getActiveQTable(), toArray (*table)) << id;
        expectDesign (*processor, 44100.0, *table, std::string (id) + " before preparation");

        // Both channels run through a section of the reference design.
        const auto reference = designReference (Kind::bandPass, frequencies[7], firstQ, 44100.0);
        auto& section = pathChain (*processor, 7).get<1>();
        juce::AudioBuffer<float> impulse (2, 512);
        impulse.clear();
        impulse.setSample (0, 0, 1.0f);
        impulse.setSample (1, 0, 1.0f);
        juce::dsp::AudioBlock<float> block (impulse);
        section.process (juce::dsp::ProcessContextReplacing<float> (block));

        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_FLOAT_EQ (impulse.getSample (channel, 0), reference[0]) << id << " " << channel;
            EXPECT_FLOAT_EQ (impulse.getSample (channel, 1), reference[1] - reference[3] * reference[0]) << id << " " << channel;
        }
    }
}

//==============================================================================
// A preparation and a switch change on two threads at once. The probe runs the
// change inside the preparation, where it has read the button mirrors but not
// yet stored its choice, or has designed but not yet stored its rate; before
// and after are the two plain orders. In every case the filters end up
// designed for the new rate, with the table that the last change leaves.
TEST (PreparationOverlap, ASwitchChangeInAnyOrderIsNeitherLostNorDesignedForTheOldRate)
{
    using Step = Processor::PreparationStep;
    enum class When { before, whileChoosing, afterDesigning, after };

    struct Case { const char* name; When when; const char* id; float value; const Table* expected; };

    // B and C are lit: the preparation chooses table B unless "abtn" is on by
    // then, and C once "bbtn" is off. A change while it chooses, after it
    // read the mirrors, must not be overwritten by its older choice.
    const Case cases[] {
        { "abtn on, before",           When::before,         "abtn", 1.0f, &tableA },
        { "abtn on, while choosing",   When::whileChoosing,  "abtn", 1.0f, &tableA },
        { "abtn on, after designing",  When::afterDesigning, "abtn", 1.0f, &tableA },
        { "abtn on, after",            When::after,          "abtn", 1.0f, &tableA },
        { "bbtn off, while choosing",  When::whileChoosing,  "bbtn", 0.0f, &tableC },
        { "bbtn off, after designing", When::afterDesigning, "bbtn", 0.0f, &tableC },
    };

    for (const auto& c : cases)
    {
        ProcessorHolder holder;
        auto& processor = *holder;
        processor.prepareToPlay (44100.0, 64);
        setParameter (processor, "bbtn", 1.0f);
        setParameter (processor, "cbtn", 1.0f);
        setParameter (processor, "abtn", 0.0f);

        const auto step = c.when == When::whileChoosing ? Step::qTableChosen : Step::filtersDesigned;
        bool done = false;

        if (c.when == When::whileChoosing || c.when == When::afterDesigning)
        {
            processor.preparationProbe = [&] (Step reached)
            {
                if (reached == step && ! std::exchange (done, true))
                    setParameter (processor, c.id, c.value);
            };
        }

        if (c.when == When::before)
            setParameter (processor, c.id, c.value);

        processor.prepareToPlay (96000.0, 64);
        processor.preparationProbe = nullptr;

        if (c.when == When::after)
            setParameter (processor, c.id, c.value);

        runOneBlock (processor);
        EXPECT_EQ (processor.getActiveQTable(), toArray (*c.expected)) << c.name;
        expectDesign (processor, 96000.0, *c.expected, c.name);
    }
}

// The same on real threads: one prepares at alternating rates while another
// flips a switch; afterwards every section must be designed for the rate of
// that preparation, from the table that is active.
TEST (PreparationOverlap, PreparationsAndSwitchChangesOnTwoThreadsLeaveADesignForTheNewRate)
{
    ProcessorHolder holder;
    auto& processor = *holder;
    processor.prepareToPlay (44100.0, 64);

    for (int round = 0; round < 60 && ! ::testing::Test::HasFailure(); ++round)
    {
        const auto rate = round % 2 == 0 ? 48000.0 : 96000.0;
        const juce::String id (round % 3 == 0 ? "cbtn" : "abtn");
        std::atomic<int> ready { 0 };

        auto startTogether = [&ready]
        {
            ready.fetch_add (1);
            while (ready.load() < 2) {}
        };

        std::thread preparing ([&] { startTogether(); processor.prepareToPlay (rate, 64); });
        std::thread changing ([&] { startTogether(); processor.parameterChanged (id, (float) (round % 2)); });
        preparing.join();
        changing.join();

        runOneBlock (processor);

        const auto active = processor.getActiveQTable();
        ASSERT_EQ (active.size(), 14);
        Table table {};
        std::copy (active.begin(), active.end(), table.begin());
        expectDesign (processor, rate, table, "round " + std::to_string (round));
    }
}

// With the effect engaged, the Odd/Even switch on (no delays) and the mix
// fully wet, the output depends only on the filter states. A Q-table switch,
// to on or to off, must clear all of them, the output pair's included: the
// next block then sounds exactly as the first block of a fresh preparation.
TEST (QTableSelection, EverySwitchRestartsEveryFilterFromRest)
{
    using Settings = std::vector<std::pair<const char*, float>>;

    auto prepared = [] (const Settings& buttons)
    {
        auto holder = std::make_unique<ProcessorHolder>();
        auto& p = **holder;

        for (const auto& [id, value] : buttons)
            setParameter (p, id, value);

        setParameter (p, "bypass", 1.0f);
        setParameter (p, "togbtn", 1.0f);
        setParameter (p, "wetdry", 1.0f);
        p.prepareToPlay (44100.0, 256);
        return holder;
    };

    const auto history = makeNoise (2, 256, 1);
    const auto next = makeNoise (2, 256, 2);

    // Also a switch that leaves the table as it was: B lit beside A plays A.
    struct Case { const char* name; Settings before; const char* id; float value; Settings fresh; };

    const Case cases[] {
        { "abtn to off",               {},                  "abtn", 0.0f, {} },
        { "bbtn to on beside A",       {},                  "bbtn", 1.0f, {} },
        { "abtn to off, B lit",        { { "bbtn", 1.0f } }, "abtn", 0.0f, { { "abtn", 0.0f }, { "bbtn", 1.0f } } },
    };

    for (const auto& c : cases)
    {
        auto switched = prepared (c.before);
        auto untouched = prepared (c.before);
        auto fresh = prepared (c.fresh);

        for (auto* p : { switched.get(), untouched.get() })
        {
            auto buffer = history;
            process (**p, buffer);
        }

        setParameter (**switched, c.id, c.value);

        auto afterSwitch = next, withoutSwitch = next, fromRest = next;
        process (**switched, afterSwitch);
        process (**untouched, withoutSwitch);
        process (**fresh, fromRest);

        EXPECT_TRUE (bitEqual (afterSwitch, fromRest)) << c.name;
        EXPECT_FALSE (bitEqual (withoutSwitch, fromRest)) << c.name;
    }
}

//==============================================================================
TEST (FilterDesign, EveryRateFrom8kHzTo384kHzGivesStableFinitePaths)
{
    for (double rate : { 8000.0, 11025.0, 15200.0, 16000.0, 22050.0, 32000.0, 44100.0, 48000.0,
                         88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0 })
    {
        ProcessorHolder processor;
        setParameter (*processor, "bypass", 1.0f);
        setParameter (*processor, "wetdry", 1.0f);
        processor->prepareToPlay (rate, 512);

        auto check = [rate] (const Processor::BiquadSection& section, float frequency, const char* what)
        {
            const auto c = coefficientsOf (section);

            for (auto value : c)
                ASSERT_TRUE (std::isfinite (value)) << what << " at " << rate;

            if (! (frequency < rate / 2))
            {
                EXPECT_EQ (c, (Coefficients {})) << what << " at " << rate << " must be silent";
                return;
            }

            // Both poles inside the unit circle.
            EXPECT_LT (std::abs (c[4]), 1.0f) << what << " at " << rate;
            EXPECT_LT (std::abs (c[3]), 1.0f + c[4]) << what << " at " << rate;
        };

        for (int path = 0; path < 14; ++path)
        {
            check (pathChain (*processor, path).get<1>(), frequencies[path], "first section");
            check (pathChain (*processor, path).get<2>(), frequencies[path], "second section");
        }

        check (processor->outputChain.get<0>(), 28.0f, "output pair");
        check (processor->outputChain.get<1>(), 28.0f, "output pair");

        for (unsigned block = 0; block < 8; ++block)
        {
            auto buffer = makeNoise (2, 512, block, 1.0f);
            process (*processor, buffer);
            ASSERT_TRUE (allFinite (buffer)) << rate;
        }
    }
}

//==============================================================================
TEST (QTableSelection, AShortRandomTableIsCompletedFromTableBInTheActiveTableOnly)
{
    ProcessorHolder processor;
    processor->prepareToPlay (48000.0, 64);

    const juce::Array<float> shortTable { 3.0f, 3.25f, 3.5f };
    processor->qValuesRand = shortTable;
    setParameter (*processor, "abtn", 0.0f);
    setParameter (*processor, "randbtn", 1.0f);

    Table expected = tableB;
    expected[0] = 3.0f; expected[1] = 3.25f; expected[2] = 3.5f;

    EXPECT_EQ (processor->getActiveQTable(), toArray (expected));
    EXPECT_EQ (processor->qValuesRand.toArray(), shortTable);

    runOneBlock (*processor);
    expectDesign (*processor, 48000.0, expected, "short random table");

    // An empty random table leaves table B active.
    processor->qValuesRand = juce::Array<float>();
    setParameter (*processor, "randbtn", 0.0f);
    setParameter (*processor, "randbtn", 1.0f);
    EXPECT_EQ (processor->getActiveQTable(), toArray (tableB));
    EXPECT_TRUE (processor->qValuesRand.toArray().isEmpty());
}

TEST (QTableSelection, AQThatIsNotFiniteOrBelowATenthIsDesignedWithTableB)
{
    ProcessorHolder processor;
    processor->prepareToPlay (44100.0, 64);

    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    Table odd = tableC;
    odd[0] = nan; odd[1] = inf; odd[2] = -inf; odd[3] = 0.0f; odd[4] = -2.0f; odd[5] = 0.099f;
    odd[6] = 0.1f;      // the smallest usable Q is kept
    odd[7] = 40.0f;     // large but finite: kept

    processor->qValuesRand = toArray (odd);
    setParameter (*processor, "abtn", 0.0f);
    setParameter (*processor, "randbtn", 1.0f);
    runOneBlock (*processor);

    Table designed = odd;
    for (size_t i = 0; i < 6; ++i)
        designed[i] = tableB[i];

    expectDesign (*processor, 44100.0, designed, "unusable Qs");

    auto buffer = makeNoise (2, 512, 3);
    setParameter (*processor, "bypass", 1.0f);
    process (*processor, buffer);
    EXPECT_TRUE (allFinite (buffer));
}

// A redesign asked for with explicit figures is made for that rate, at the
// start of the next block.
TEST (FilterDesign, UpdateCoefficientsDesignsForTheRateItIsGiven)
{
    ProcessorHolder at44;
    ProcessorHolder at48;
    at44->prepareToPlay (44100.0, 256);
    at48->prepareToPlay (48000.0, 256);

    at44->updateCoefficients (48000.0, 256);

    juce::AudioBuffer<float> block (2, 64);
    block.clear();
    process (*at44, block);

    for (int path = 0; path < 14; ++path)
    {
        EXPECT_EQ (coefficientsOf (pathChain (*at44, path).get<1>()), coefficientsOf (pathChain (*at48, path).get<1>())) << path;
        EXPECT_EQ (coefficientsOf (pathChain (*at44, path).get<2>()), coefficientsOf (pathChain (*at48, path).get<2>())) << path;
    }
}
