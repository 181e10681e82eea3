// The built bundle, loaded through JUCE's own VST3 hosting as a host loads it.

#include "HostedBundleSupport.h"
#include "TestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace testsupport;

namespace
{
    // One row of what a host must show. Rows are matched by position, row 0 with the host's
    // parameter 0, so a moved row fails the test even when its texts are right.
    struct HostedParameter
    {
        // The plug-in's own id. The host reports another form, so the test passes this through
        // vst3ParameterId before comparing.
        const char* id;
        const char* name;
        const char* label;
        // Position between 0 and 1, not the value shown: "outvol" sits at 0.33869 while its text
        // reads 0.50.
        float normalisedDefault;
        // Compared character for character, so the two trailing spaces count.
        const char* defaultText;
    };

    // Host order, and what a host shows for each parameter at its default.
    const HostedParameter hostedParameters[] {
        { "bypass",  "Bypass#",     " ",   0.0f, "0.00  " },
        { "lpass",   "Low Pass",    "  ",  1.0f, "1.00  " },
        { "hpass",   "High Pass",   "   ", 1.0f, "1.00  " },
        { "125hz",   "125 Hz",      " ",   1.0f, "1.00  " },
        { "175hz",   "175 Hz",      " ",   1.0f, "1.00  " },
        { "250hz",   "250 Hz",      " ",   1.0f, "1.00  " },
        { "350hz",   "350 Hz",      " ",   1.0f, "1.00  " },
        { "500hz",   "500 Hz",      " ",   1.0f, "1.00  " },
        { "750hz",   "700 Hz",      " ",   1.0f, "1.00  " },
        { "1000hz",  "1000 Hz",     " ",   1.0f, "1.00  " },
        { "1400hz",  "1400 Hz",     " ",   1.0f, "1.00  " },
        { "2000hz",  "2000 Hz",     " ",   1.0f, "1.00  " },
        { "2800hz",  "2800 Hz",     " ",   1.0f, "1.00  " },
        { "4000hz",  "4000 Hz",     " ",   1.0f, "1.00  " },
        { "5600hz",  "5600 Hz",     " ",   1.0f, "1.00  " },
        { "togbtn",  "Odd/Even",    " ",   0.0f, "0.00  " },
        { "wetdry",  "Wet/Dry",     " ",   0.0f, "0.00  " },
        { "pIndex",  "Preset #",    " ",   0.0f, "0.00  " },
        { "abtn",    "A",           " ",   1.0f, "1.00  " },
        { "bbtn",    "B",           " ",   0.0f, "0.00  " },
        { "cbtn",    "C",           " ",   0.0f, "0.00  " },
        { "randbtn", "Rand",        " ",   0.0f, "0.00  " },
        { "outvol",  "Output Gain", " ",   0.33869f, "0.50  " },
        { "ldelay",  "Left Delay",  " ",   0.0f, "0.00  " },
        { "rdelay",  "Right Delay", " ",   0.0f, "0.00  " },
        { "noise",   "Floor Noise", " ",   0.0f, "0.00  " },
        { "morphS",  "Morphing",    " ",   0.0f, "0.00  " },
    };


    // The plug-in's own part of a hosted instance's state: the component state.
    juce::MemoryBlock componentState (const juce::MemoryBlock& hostState)
    {
        // Stays empty when the state is not readable XML or has no IComponent child. stateBlockOf
        // then returns an empty block too, and the caller's size check fails.
        juce::MemoryBlock component;

        // JUCE's VST3 host wraps the state in XML and keeps the component's bytes as text in a
        // child element. fromBase64Encoding reads JUCE's own form of base64, with the size in
        // front, so a standard decoder would not do here.
        if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
            if (auto* child = xml->getChildByName ("IComponent"))
                component.fromBase64Encoding (child->getAllSubText());

        return component;
    }

    // Our state block at the start of the component state (the framework's trailer follows it).
    juce::MemoryBlock stateBlockOf (const juce::MemoryBlock& component)
    {
        // The smallest block is 9 bytes: a 4-byte marker, a 4-byte length and the closing zero.
        // Anything shorter has to leave here, before the two header words are read.
        if (component.getSize() < 9)
            return {};

        const auto* bytes = static_cast<const uint8_t*> (component.getData());
        // Counts the text alone, so a length of 100 means a block of 109 bytes.
        const auto length = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);

        // A component longer than the block is fine, because of the trailer. With a length of 100,
        // 150 bytes pass and 108 are refused, which keeps the copy below inside the component.
        if (juce::ByteOrder::littleEndianInt (bytes) != 0x21324356u || 9 + length > component.getSize())
            return {};

        // The MemoryBlock copies the bytes, so the result may outlive a component passed in as a
        // temporary.
        return { bytes, 9 + length };
    }

    // GoogleTest builds a new fixture for each test, so parameters and layouts changed in one test
    // do not reach the next.
    struct HostedBundle : ::testing::Test
    {
        void SetUp() override
        {
            // A fatal failure in SetUp skips the test body, which is why the tests use instance
            // without checking it again.
            instance = loadBundleInstance();
            ASSERT_NE (instance, nullptr) << "could not load " << bundlePath;
        }

        void TearDown() override
        {
            instance.reset();
        }

        // Declared before instance, so it exists before SetUp loads the bundle and is destroyed
        // after the instance is gone.
        testsupport::ScopedSharedDocuments documents;
        std::unique_ptr<juce::AudioPluginInstance> instance;
    };
}

//==============================================================================
TEST (HostedBundleDescription, NamesTheProductItsMakerVersionAndCategories)
{
    // This test has no fixture, so it makes its own, again before the bundle is touched.
    testsupport::ScopedSharedDocuments documents;
    auto descriptions = describeBundle();
    ASSERT_EQ (descriptions.size(), 1);

    const auto& d = *descriptions[0];
    EXPECT_EQ (d.name, "Kerrow Qam");
    EXPECT_EQ (d.manufacturerName, "Vantrel");
    EXPECT_EQ (d.version, "1.5.3");
    EXPECT_EQ (d.category, "Fx|EQ|Filter|Modulation|Mono|Stereo");
    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);

    // The audio component's class identifier carries the codes 'Orvy' and 'Tevk'.
    juce::uint32 hash = 0;

    // Folds the four words in order, in unsigned arithmetic that wraps at 32 bits. The first word
    // gives 0xABCDEF01; times 31 and plus the second it wraps to 0x5F72EC0A. Swapping words
    // changes the result.
    for (juce::uint32 word : { 0xABCDEF01u, 0x9182FAEBu, 0x4F727679u /* Orvy */, 0x5465766Bu /* Tevk */ })
        hash = hash * 31 + word;

    EXPECT_EQ (d.uniqueId, (int) hash);
}

TEST_F (HostedBundle, ShowsTheTwentySevenParametersThenTheFrameworksBypass)
{
    const auto& parameters = instance->getParameters();
    // Fatal, because the code below indexes the list up to 27.
    ASSERT_EQ (parameters.size(), 28);

    for (int index = 0; index < 27; ++index)
    {
        const auto& expected = hostedParameters[index];
        SCOPED_TRACE (expected.id);

        // The parameter id is offered by the hosted type, not by the base type the list holds.
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[index]);
        ASSERT_NE (hosted, nullptr);

        EXPECT_EQ (hosted->getParameterID(), vst3ParameterId (expected.id));
        EXPECT_EQ (hosted->getName (100), expected.name);
        EXPECT_EQ (hosted->getLabel(), expected.label);
        EXPECT_NEAR (hosted->getDefaultValue(), expected.normalisedDefault, 1.0e-4f);
        EXPECT_EQ (hosted->getText (hosted->getDefaultValue(), 100), expected.defaultText);
        // Nothing has been set on this new instance, so the current value must equal the default.
        EXPECT_NEAR (hosted->getValue(), expected.normalisedDefault, 1.0e-4f);
        EXPECT_FALSE (hosted->isDiscrete()) << "no step count towards the host";
        EXPECT_TRUE (hosted->isAutomatable());
    }

    auto* bypass = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[27]);
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (100), "Bypass");
    EXPECT_EQ (bypass->getParameterID(), juce::String (0x62797073u));    // 'byps'
    EXPECT_EQ (bypass->getDefaultValue(), 0.0f);
    // Compares pointers, not names: the plug-in's own "Bypass#" at index 0 is a different
    // parameter and must not be the one the host is given.
    EXPECT_EQ (instance->getBypassParameter(), bypass);

    // Text typed in the host goes through the plug-in's own reading.
    auto* wetdry = findHostedParameter (*instance, "wetdry");
    ASSERT_NE (wetdry, nullptr);
    EXPECT_NEAR (wetdry->getValueForText ("0.75  "), 0.75f, 1.0e-6f);
    // The trailing spaces are part of the text form: the same digits without them read as 0, and
    // so does "nan" with them.
    EXPECT_EQ (wetdry->getValueForText ("0.75"), 0.0f);
    EXPECT_EQ (wetdry->getValueForText ("nan  "), 0.0f);
    EXPECT_EQ (wetdry->getText (0.5f, 100), "0.50  ");
}

TEST_F (HostedBundle, AcceptsOnlyMatchingMonoOrStereoLayouts)
{
    using Set = juce::AudioChannelSet;

    // One bus each way, which is the shape the instance is asked about below.
    auto layout = [] (Set in, Set out)
    {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    };

    struct Case
    {
        const char* name;
        juce::AudioProcessor::BusesLayout layout;
        bool accepted;
    };

    // Equal sides are not enough: LCR, quad and 5.1 match on both sides and are still refused.
    const Case cases[] {
        { "mono/mono",     layout (Set::mono(), Set::mono()), true },
        { "stereo/stereo", layout (Set::stereo(), Set::stereo()), true },
        { "mono/stereo",   layout (Set::mono(), Set::stereo()), false },
        { "stereo/mono",   layout (Set::stereo(), Set::mono()), false },
        { "LCR/LCR",       layout (Set::createLCR(), Set::createLCR()), false },
        { "quad/quad",     layout (Set::quadraphonic(), Set::quadraphonic()), false },
        { "5.1/5.1",       layout (Set::create5point1(), Set::create5point1()), false },
        { "stereo/LCR",    layout (Set::stereo(), Set::createLCR()), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (instance->checkBusesLayoutSupported (c.layout), c.accepted) << c.name;

    // Asking changes nothing; taking mono does.
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    ASSERT_TRUE (instance->setBusesLayout (layout (Set::mono(), Set::mono())));
    EXPECT_EQ (instance->getTotalNumInputChannels(), 1);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 1);
    // A refused layout must leave the accepted one in place, so the output count stays 1 and does
    // not become 2.
    EXPECT_FALSE (instance->setBusesLayout (layout (Set::mono(), Set::stereo())));
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 1);
}

TEST_F (HostedBundle, StateSavedThroughTheWrapperRestoresIntoAnotherInstance)
{
    // Normalised values, each different from the parameter's default, so a restore that did
    // nothing would be noticed. "pIndex" at 0.012 is saved as 12.0 further down.
    const std::pair<const char*, float> changes[] {
        { "wetdry", 0.5f }, { "pIndex", 0.012f }, { "outvol", 0.7f }, { "ldelay", 0.25f },
        { "abtn", 0.0f }, { "bbtn", 1.0f }, { "lpass", 0.125f }, { "bypass", 1.0f },
    };

    for (const auto& [id, value] : changes)
    {
        auto* parameter = findHostedParameter (*instance, id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (value);
    }

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);

    // The plug-in's part is our state block, followed by the framework's own data.
    const auto block = stateBlockOf (componentState (saved));
    // More than 9 bytes means there is some text, and keeps the offsets and the last index below
    // valid.
    ASSERT_GT (block.getSize(), 9u);
    // Skips the 8 header bytes and leaves out the closing zero: a block of 109 bytes gives 100
    // bytes of text.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KerrowQam><PARAM id=\"1000hz\"")) << text;
    EXPECT_TRUE (text.contains ("<PARAM id=\"wetdry\" value=\"0.5\"/>")) << text;
    EXPECT_TRUE (text.contains ("<PARAM id=\"pIndex\" value=\"12.0\"/>")) << text;
    EXPECT_EQ (static_cast<const char*> (block.getData())[block.getSize() - 1], 0);

    auto other = loadBundleInstance();
    ASSERT_NE (other, nullptr);
    other->setStateInformation (saved.getData(), (int) saved.getSize());

    // The plug-in snapped each value to its grid ("outvol" moves by up to half a step).
    for (int index = 0; index < 27; ++index)
        EXPECT_NEAR (other->getParameters()[index]->getValue(), instance->getParameters()[index]->getValue(), 1.0e-4f)
            << hostedParameters[index].id;

    // The loop compares the two instances with each other and would pass if both had lost a
    // change. These lines pin the values themselves.
    EXPECT_NEAR (findHostedParameter (*other, "wetdry")->getValue(), 0.5f, 1.0e-6f);
    EXPECT_NEAR (findHostedParameter (*other, "pIndex")->getValue(), 0.012f, 1.0e-6f);
    EXPECT_EQ (findHostedParameter (*other, "bbtn")->getValue(), 1.0f);

    // The restored instance saves the same block.
    juce::MemoryBlock again;
    other->getStateInformation (again);
    // Compares the plug-in's block alone; the framework's trailer is left out.
    EXPECT_EQ (stateBlockOf (componentState (again)), block);
}

TEST_F (HostedBundle, AudioPassesThroughUnchangedAtTheDefaults)
{
    // One instance serves both rounds, so it is released at the end of the first before its layout
    // changes.
    for (const auto channels : { 2, 1 })
    {
        SCOPED_TRACE (channels == 2 ? "stereo" : "mono");

        const auto set = channels == 2 ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::mono();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        ASSERT_TRUE (instance->setBusesLayout (layout));

        instance->prepareToPlay (48000.0, 512);

        // Seeded with the channel count, so a failure repeats with the same samples.
        juce::Random random (channels);
        juce::MidiBuffer midi;

        // Uneven sizes, down to a single sample, and none above the 512 prepared for.
        for (const auto blockSize : { 512, 100, 1, 512, 37 })
        {
            juce::AudioBuffer<float> input (channels, blockSize);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < blockSize; ++i)
                    input.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

            // nextFloat stays below 1, so the noise never reaches +1; both full-scale ends are set
            // by hand. In a mono block of one sample both lines hit the same sample and -1
            // remains.
            input.setSample (0, 0, 1.0f);
            input.setSample (channels - 1, blockSize - 1, -1.0f);

            // processBlock works in place, so the input is kept apart for the comparison.
            juce::AudioBuffer<float> buffer (input);
            instance->processBlock (buffer, midi);

            // Compares bits, without tolerance: even a zero that changed sign would fail.
            for (int c = 0; c < channels; ++c)
                EXPECT_EQ (std::memcmp (buffer.getReadPointer (c), input.getReadPointer (c), sizeof (float) * (size_t) blockSize), 0)
                    << "channel " << c << ", block of " << blockSize;
        }

        instance->releaseResources();
    }
}

TEST_F (HostedBundle, TheHostsBypassPassesTheInputThroughWhileTheEffectIsEngaged)
{
    instance->prepareToPlay (48000.0, 256);

    juce::MidiBuffer midi;
    juce::Random random (7);
    juce::AudioBuffer<float> input (2, 256);

    // Sends a block of new noise and returns true when both channels come back bit for bit.
    auto processAndCompare = [&]
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < input.getNumSamples(); ++i)
                input.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

        juce::AudioBuffer<float> buffer (input);
        instance->processBlock (buffer, midi);

        for (int c = 0; c < 2; ++c)
            if (std::memcmp (buffer.getReadPointer (c), input.getReadPointer (c), sizeof (float) * 256) != 0)
                return false;

        return true;
    };

    // Engaged and all wet, the effect changes the sound.
    findHostedParameter (*instance, "bypass")->setValueNotifyingHost (1.0f);
    findHostedParameter (*instance, "wetdry")->setValueNotifyingHost (1.0f);

    bool changed = false;

    // The call stands left of the || so that all four blocks are processed; the other way round,
    // the first change would stop the calls.
    for (int block = 0; block < 4; ++block)
        changed = ! processAndCompare() || changed;

    EXPECT_TRUE (changed);

    instance->getBypassParameter()->setValueNotifyingHost (1.0f);
    // The result is dropped on purpose: this block may still differ from its input. The four after
    // it may not.
    processAndCompare();    // the block that carries the change

    for (int block = 0; block < 4; ++block)
        EXPECT_TRUE (processAndCompare()) << "block " << block;

    instance->releaseResources();
}
