#include "PluginProcessor.h"
#include "StateBlock.h"
#include "LeadingNumber.h"
#include "PluginEditor.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>
#include <thread>

//==============================================================================
const juce::String GrendalAudioProcessor::paramLowPass { "lpass" };
const juce::String GrendalAudioProcessor::paramHighPass { "hpass" };
const juce::String GrendalAudioProcessor::param125Hz { "125hz" };
const juce::String GrendalAudioProcessor::param175Hz { "175hz" };
const juce::String GrendalAudioProcessor::param250Hz { "250hz" };
const juce::String GrendalAudioProcessor::param350Hz { "350hz" };
const juce::String GrendalAudioProcessor::param500Hz { "500hz" };
const juce::String GrendalAudioProcessor::param750Hz { "750hz" };
const juce::String GrendalAudioProcessor::param1000Hz { "1000hz" };
const juce::String GrendalAudioProcessor::param1400Hz { "1400hz" };
const juce::String GrendalAudioProcessor::param2000Hz { "2000hz" };
const juce::String GrendalAudioProcessor::param2800Hz { "2800hz" };
const juce::String GrendalAudioProcessor::param4000Hz { "4000hz" };
const juce::String GrendalAudioProcessor::param5600Hz { "5600hz" };
const juce::String GrendalAudioProcessor::paramToggleButton { "togbtn" };
const juce::String GrendalAudioProcessor::paramWetDry { "wetdry" };
const juce::String GrendalAudioProcessor::paramBypassButton { "bypass" };
const juce::String GrendalAudioProcessor::paramPresetMenuIndexStorer { "pIndex" };
const juce::String GrendalAudioProcessor::paramMorphingSlider { "morphS" };
const juce::String GrendalAudioProcessor::paramAButton { "abtn" };
const juce::String GrendalAudioProcessor::paramBButton { "bbtn" };
const juce::String GrendalAudioProcessor::paramCButton { "cbtn" };
const juce::String GrendalAudioProcessor::paramRandButton { "randbtn" };
const juce::String GrendalAudioProcessor::paramOutputGain { "outvol" };
const juce::String GrendalAudioProcessor::paramLeftDelay { "ldelay" };
const juce::String GrendalAudioProcessor::paramRightDelay { "rdelay" };
const juce::String GrendalAudioProcessor::paramFloorNoise { "noise" };

const std::array<float, GrendalAudioProcessor::numFrequencies> GrendalAudioProcessor::frequencyTable {
    88.0f, 125.0f, 175.0f, 250.0f, 350.0f, 500.0f, 700.0f, 1000.0f,
    1400.0f, 2000.0f, 2800.0f, 4000.0f, 5600.0f, 7600.0f, 28.0f
};

const std::array<float, GrendalAudioProcessor::numPaths> GrendalAudioProcessor::qTableA {
    2.5629156f, 5.1011486f, 4.14822f, 5.7368565f, 5.7368565f, 5.7368565f, 5.7368565f,
    5.7368565f, 5.7368565f, 5.7368565f, 5.7368565f, 5.7368565f, 5.7368565f, 2.5629156f
};

const std::array<float, GrendalAudioProcessor::numPaths> GrendalAudioProcessor::qTableB {
    2.5629156f, 5.1011486f, 4.14822f, 4.00962f, 3.9886f, 3.96228f, 3.85122f,
    3.99975f, 4.13045f, 4.15668f, 3.92228f, 4.03266f, 5.7368565f, 2.5629156f
};

const std::array<float, GrendalAudioProcessor::numPaths> GrendalAudioProcessor::qTableC {
    2.5629156f, 5.1011486f, 4.06311f, 3.82019f, 3.86979f, 4.01238f, 4.00553f,
    3.84822f, 3.99374f, 4.0531f, 3.93452f, 4.00543f, 5.7368565f, 2.5629156f
};

namespace
{
    template <size_t size>
    juce::Array<float> toArray (const std::array<float, size>& table)
    {
        juce::Array<float> result;
        result.addArray (table.data(), (int) size);
        return result;
    }

    enum class FilterKind { lowPass, bandPass, highPass };

    // One second-order section, bilinear transform with the frequency prewarped
    // by the tangent. The mix of single and double precision is deliberate:
    // it fixes every coefficient to the last bit.
    void designSection (GrendalAudioProcessor::BiquadSection& section, FilterKind kind,
                        float frequency, float q, double sampleRate) noexcept
    {
        auto* c = section.state->coefficients.getRawDataPointer();

        // At or above half the sample rate the tangent is no longer a positive
        // finite number and no stable section exists: the section is silent.
        if (! (frequency < sampleRate * 0.5))
        {
            c[0] = c[1] = c[2] = c[3] = c[4] = 0.0f;
            return;
        }

        const float K = std::tan ((float) ((double) (frequency * 3.1415927f) / sampleRate));
        const float w = (float) (1.0 / ((double) q + (double) q));
        const float t = (w + w) * K;
        const float K2 = K * K;
        const float d = (t + 1.0f) + K2;
        const float a1 = ((1.0f - K2) * -2.0f) / d;
        const float a2 = ((1.0f - t) + K2) / d;

        float b0, b1, b2;

        switch (kind)
        {
            case FilterKind::lowPass:   b0 = K2 / d; b1 = b0 + b0; b2 = b0; break;
            case FilterKind::bandPass:  b0 = t / d; b1 = 0.0f; b2 = -b0; break;
            case FilterKind::highPass:
            default:                    b0 = 1.0f / d; b1 = b0 * -2.0f; b2 = b0; break;
        }

        c[0] = b0; c[1] = b1; c[2] = b2; c[3] = a1; c[4] = a2;
    }

}

//==============================================================================
// Work that belongs on the message thread: the queued Q writes into the tree,
// and a new undo transaction now and then so that the history the parameter
// tree records stays bounded even with no editor open.
class GrendalAudioProcessor::MessageThreadWork : private juce::Timer
{
public:
    explicit MessageThreadWork (GrendalAudioProcessor& p) : owner (&p)    { startTimer (100); }
    ~MessageThreadWork() override                                         { stopTimer(); }

    // Called by the processor's destructor, on whatever thread the host
    // destroys it: waits for a tick in progress, and no later tick touches the
    // processor. JUCE's stopTimer alone would not wait.
    void detach()
    {
        const juce::ScopedLock lock (ownerLock);
        owner = nullptr;
        stopTimer();
    }

private:
    void timerCallback() override
    {
        const juce::ScopedLock lock (ownerLock);

        if (owner == nullptr)
            return;

        // A host may save or restore on another thread meanwhile; the undo
        // manager is no more thread-safe than the tree.
        const juce::ScopedLock stateLock (owner->stateLock);

        owner->serviceLiveTree();

        if (++ticks % 10 == 0)
            owner->undoManager.beginNewTransaction();
    }

    juce::CriticalSection ownerLock;
    GrendalAudioProcessor* owner;
    int ticks = 0;
};

//==============================================================================
GrendalAudioProcessor::GrendalAudioProcessor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      treeState (*this, &undoManager, juce::Identifier ("KerrowQam"), createParameterLayout()),
      qValuesRand (toArray (qTableB)),
      leftRightDelay (std::make_unique<Delay<double, 2>>()),
      dspMixer (std::make_unique<DSPMixer>()),
      frequencies (toArray (frequencyTable)),
      qValuesActive (toArray (qTableB)),
      qValuesA (toArray (qTableA)),
      qValuesB (toArray (qTableB)),
      qValuesC (toArray (qTableC)),
      masterGain (std::make_unique<MasterGain>()),
      floorNoise (std::make_unique<WhiteNoise>())
{
    pendingDrawServed = pendingDraw.version();

    setLatencySamples (0);

    leftRightDelay->reset();
    leftRightDelay->setMaxDelaySeconds (2.0);
    leftRightDelay->setDelaySeconds (0, (double) valueLeftDelay.load());
    leftRightDelay->setDelaySeconds (1, (double) valueRightDelay.load());
    leftRightDelay->setFeedback ((double) 0.1f);
    leftRightDelay->setWetGain (1.0);

    for (auto* id : { &paramLowPass, &paramHighPass })
        treeState.addParameterListener (*id, this);

    for (auto* id : bandParameterIds)
        treeState.addParameterListener (*id, this);

    for (auto* id : { &paramToggleButton, &paramWetDry, &paramBypassButton,
                      &paramPresetMenuIndexStorer, &paramAButton, &paramBButton, &paramCButton, &paramRandButton,
                      &paramOutputGain, &paramLeftDelay, &paramRightDelay, &paramFloorNoise, &paramMorphingSlider })
        treeState.addParameterListener (*id, this);

    for (int band = 0; band < 12; ++band)
        bandChains.add (new PathChain());

    messageThreadWork = std::make_unique<MessageThreadWork> (*this);

    // A partial Q table is completed from table B beyond its last value (see
    // selectQTable), and in the gaps before it that no earlier read filled.
    presetManager.qValuesForGaps = toArray (qTableB);

    loadStartupPreset();
}

namespace
{
    // A message thread that runs its loop comes to the hold as soon as the
    // callback in hand returns, far within this even on a loaded machine; one
    // that waits for the destroying thread never comes, and costs a teardown
    // this much once.
    constexpr int teardownHoldTimeoutMs = 500;
}

GrendalAudioProcessor::~GrendalAudioProcessor()
{
    // The timers tick on the message thread and read what a stop writes: the
    // parameter tree's tick, when it has nothing to write, starts its timer
    // again from the interval it reads, unguarded. So they are stopped once
    // the message thread is held between two callbacks, with no tick on its
    // way.
    auto stopTimers = [this]
    {
        messageThreadWork->detach();
        ((juce::Timer&) treeState).stopTimer();
    };

    const bool held = teardownHold.acquire (teardownHoldTimeoutMs);
    stopTimers();

    // A message thread that did not come in time is blocked elsewhere, not
    // inside a tick, or merely slow: stopped now, the timers start no tick,
    // and one that began meanwhile is waited out and its restart stopped.
    if (! held)
    {
        (void) teardownHold.acquire (teardownHoldTimeoutMs);
        stopTimers();
    }

    // Off the message thread a tick may still be on its way out of the timer
    // object: let the message thread delete it.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && ! juce::MessageManager::existsAndIsCurrentThread())
    {
        std::shared_ptr<MessageThreadWork> work (std::move (messageThreadWork));
        juce::MessageManager::callAsync ([work] {});
    }

    messageThreadWork.reset();
}

juce::AudioProcessorValueTreeState::ParameterLayout GrendalAudioProcessor::createParameterLayout()
{
    struct Row
    {
        const juce::String& id;
        const char* name;
        const char* label;
        float min, max, interval, skew;
        std::atomic<float>& mirror;
    };

    // In the order the host lists them: bypass, the two passes, the bands,
    // then the rest.
    const Row head[] {
        { paramBypassButton,          "Bypass#",     " ",   0.0f, 1.0f,    1.0f,    1.0f, valueBypassButton },
        { paramLowPass,               "Low Pass",    "  ",  0.0f, 1.0f,    0.001f,  1.0f, valueLowPass },
        { paramHighPass,              "High Pass",   "   ", 0.0f, 1.0f,    0.001f,  1.0f, valueHighPass },
    };

    const Row tail[] {
        { paramToggleButton,          "Odd/Even",    " ",   0.0f, 1.0f,    0.001f,  1.0f, valueToggleButton },
        { paramWetDry,                "Wet/Dry",     " ",   0.0f, 1.0f,    0.001f,  1.0f, valueWetDry },
        { paramPresetMenuIndexStorer, "Preset #",    " ",   0.0f, 1000.0f, 1.0f,    1.0f, currentPresetIndex },
        { paramAButton,               "A",           " ",   0.0f, 1.0f,    1.0f,    1.0f, valueAButton },
        { paramBButton,               "B",           " ",   0.0f, 1.0f,    1.0f,    1.0f, valueBButton },
        { paramCButton,               "C",           " ",   0.0f, 1.0f,    1.0f,    1.0f, valueCButton },
        { paramRandButton,            "Rand",        " ",   0.0f, 1.0f,    1.0f,    1.0f, valueRandButton },
        { paramOutputGain,            "Output Gain", " ",   0.25118864f, 3.9810719f, 0.001f, 0.4f, valueOutputGain },
        { paramLeftDelay,             "Left Delay",  " ",   0.001f, 0.099f, 0.0001f, 1.0f, valueLeftDelay },
        { paramRightDelay,            "Right Delay", " ",   0.001f, 0.099f, 0.0001f, 1.0f, valueRightDelay },
        { paramFloorNoise,            "Floor Noise", " ",   0.0f, 1.0f,    1.0f,    1.0f, valueFloorNoise },
        { paramMorphingSlider,        "Morphing",    " ",   0.0f, 1.0f,    0.001f,  1.0f, valueMorphingSlider },
    };

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    auto add = [&layout] (const Row& row)
    {
        const auto attributes = juce::AudioParameterFloatAttributes()
                                    .withLabel (row.label)
                                    .withCategory (juce::AudioProcessorParameter::genericParameter)
                                    .withStringFromValueFunction (&GrendalAudioProcessor::valueToText)
                                    .withValueFromStringFunction (&GrendalAudioProcessor::textToValue);

        auto parameter = std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { row.id, 0 },
                                                                      juce::translate (row.name),
                                                                      juce::NormalisableRange<float> (row.min, row.max, row.interval, row.skew),
                                                                      row.mirror.load(),
                                                                      attributes);

        // The parameter puts its default on its grid and within its range
        // ("outvol" 0.5 becomes 0.50018865, a delay's 0 becomes 0.001), and a
        // restore of that value is no change that reaches the listener: the
        // mirror starts where the parameter stands, so that the engine plays
        // what the host sees from the first block, by every road.
        const auto& asParameter = static_cast<const juce::AudioProcessorParameter&> (*parameter);
        row.mirror.store (parameter->convertFrom0to1 (asParameter.getDefaultValue()));

        layout.add (std::move (parameter));
    };

    for (const auto& row : head)
        add (row);

    // A band is named after its path's frequency: "750hz" shows as "700 Hz".
    for (int band = 0; band < numBands; ++band)
    {
        const auto name = juce::String (juce::roundToInt (frequencyTable[(size_t) band + 1])) + " Hz";
        add ({ *bandParameterIds[(size_t) band], name.toRawUTF8(), " ", 0.0f, 1.0f, 0.001f, 1.0f, getLevelMirror (band + 1) });
    }

    for (const auto& row : tail)
        add (row);

    return layout;
}

juce::String GrendalAudioProcessor::valueToText (float value, int)
{
    return juce::String (value, 2) + "  ";
}

float GrendalAudioProcessor::textToValue (const juce::String& text)
{
    const auto value = text.dropLastCharacters (2).getFloatValue();

    // "nan" and "inf" read as numbers; a value that is not finite never reaches the engine.
    return std::isfinite (value) ? value : 0.0f;
}

//==============================================================================
const juce::String GrendalAudioProcessor::getName() const    { return "KerrowQam"; }
void GrendalAudioProcessor::releaseResources()              {}
double GrendalAudioProcessor::getTailLengthSeconds() const  { return 0.0; }
bool GrendalAudioProcessor::acceptsMidi() const             { return false; }
bool GrendalAudioProcessor::producesMidi() const            { return false; }
bool GrendalAudioProcessor::isMidiEffect() const            { return false; }

juce::AudioProcessorEditor* GrendalAudioProcessor::createEditor()    { return new GrendalAudioProcessorEditor (*this); }
bool GrendalAudioProcessor::hasEditor() const                       { return true; }

int GrendalAudioProcessor::getNumPrograms()                                   { return numPrograms; }
int GrendalAudioProcessor::getCurrentProgram()                                { return 0; }
void GrendalAudioProcessor::setCurrentProgram (int)                           {}
void GrendalAudioProcessor::changeProgramName (int, const juce::String&)      {}

// VST3 hosts and conformance checks require every listed program to be named.
const juce::String GrendalAudioProcessor::getProgramName (int)    { return "Default"; }

bool GrendalAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

//==============================================================================
GrendalAudioProcessor::PathChain& GrendalAudioProcessor::getPathChain (int path) noexcept
{
    if (path == 0)
        return lowPassChain;

    if (path == numPaths - 1)
        return highPassChain;

    return *bandChains.getUnchecked (path - 1);
}

std::atomic<float>& GrendalAudioProcessor::getLevelMirror (int path) noexcept
{
    std::atomic<float>* const mirrors[numPaths] { &valueLowPass, &value125Hz, &value175Hz, &value250Hz, &value350Hz,
                                                  &value500Hz, &value750Hz, &value1000Hz, &value1400Hz, &value2000Hz,
                                                  &value2800Hz, &value4000Hz, &value5600Hz, &valueHighPass };
    return *mirrors[path];
}

void GrendalAudioProcessor::prepareFilterChains (const juce::dsp::ProcessSpec& spec)
{
    // Every section keeps one coefficient object for its life; designs are
    // written into it in place, so the audio thread never frees or allocates.
    auto ensureBiquadLayout = [] (BiquadSection& section)
    {
        if (section.state == nullptr || section.state->coefficients.size() != 5)
            section.state = new juce::dsp::IIR::Coefficients<float> (0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    };

    for (int path = 0; path < numPaths; ++path)
    {
        auto& chain = getPathChain (path);
        ensureBiquadLayout (chain.get<1>());
        ensureBiquadLayout (chain.get<2>());
        chain.prepare (spec);
    }

    ensureBiquadLayout (outputChain.get<0>());
    ensureBiquadLayout (outputChain.get<1>());
    outputChain.prepare (spec);
}

void GrendalAudioProcessor::designFilters (double sampleRate) noexcept
{
    const auto active = qValuesActive.load();

    for (int path = 0; path < numPaths; ++path)
    {
        const auto kind = path == 0 ? FilterKind::lowPass
                                    : (path == numPaths - 1 ? FilterKind::highPass : FilterKind::bandPass);
        auto& chain = getPathChain (path);

        // A preset can hold any Q: one that is not finite or too small to give
        // a usable section takes table B's value for that path.
        auto q = path < active.size ? active.values[(size_t) path] : qTableB[(size_t) path];

        if (! std::isfinite (q) || q < 0.1f)
            q = qTableB[(size_t) path];

        chain.get<0>().setGainLinear (getLevelMirror (path).load());
        designSection (chain.get<1>(), kind, frequencies.getUnchecked (path), firstSectionQ, sampleRate);
        designSection (chain.get<2>(), kind, frequencies.getUnchecked (path), q, sampleRate);
        chain.reset();

        pathBank.setSection (path, 0, chain.get<1>().state->getRawCoefficients());
        pathBank.setSection (path, 1, chain.get<2>().state->getRawCoefficients());
    }

    pathBank.reset();

    designSection (outputChain.get<0>(), FilterKind::highPass, frequencies.getUnchecked (14), firstSectionQ, sampleRate);
    designSection (outputChain.get<1>(), FilterKind::highPass, frequencies.getUnchecked (14), qLow, sampleRate);
    outputChain.get<2>().setGainLinear (1.0f);
    outputChain.reset();

    outputSections.setSection (0, outputChain.get<0>().state->getRawCoefficients());
    outputSections.setSection (1, outputChain.get<1>().state->getRawCoefficients());
    outputSections.setGain (outputChain.get<2>().getGainLinear());
    outputSections.reset();
}

void GrendalAudioProcessor::updateCoefficients (double sampleRate, int)
{
    // The design itself runs on the audio thread at the start of its next
    // block (or in the next preparation), so it never meets a block half way.
    // The chains keep the block size of their last preparation. A rate that
    // is no usable rate leaves the design to the stored one.
    requestedDesignRate.store (sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 0.0);
    designRequests.fetch_add (1);

    if (! isPrepared.load())
        designBeforePreparation();
}

void GrendalAudioProcessor::designBeforePreparation()
{
    // Whoever holds the design lets go and then looks for requests that came
    // in meanwhile: a request that finds it busy is never left unserved.
    for (;;)
    {
        if (designBusy.exchange (true))
            return;

        auto served = designRequestsServed;

        if (! isPrepared.load())
        {
            served = designRequests.load();

            if (served != designRequestsServed)
            {
                designRequestsServed = served;

                const auto explicitRate = requestedDesignRate.load();
                const auto rate = explicitRate > 0.0 ? explicitRate : storedSampleRate.load();

                prepareFilterChains ({ rate, (juce::uint32) storedBlockSize.load(), (juce::uint32) getTotalNumOutputChannels() });
                designFilters (rate);
            }
        }

        const auto prepared = isPrepared.load();
        designBusy.store (false);

        if (prepared || designRequests.load() == served)
            return;
    }
}

void GrendalAudioProcessor::applyRequestedDesign() noexcept
{
    const auto requests = designRequests.load();

    if (requests != designRequestsServed)
    {
        designRequestsServed = requests;

        const auto explicitRate = requestedDesignRate.load();
        designFilters (explicitRate > 0.0 ? explicitRate : storedSampleRate.load());
    }
}

QTableValues GrendalAudioProcessor::completedFromTableB (QTableValues table) noexcept
{
    for (int i = table.size; i < QTableValues::capacity; ++i)
        table.values[(size_t) i] = qTableB[(size_t) i];

    table.size = QTableValues::capacity;
    return table;
}

void GrendalAudioProcessor::selectQTable (const QTableValues& table) noexcept
{
    qValuesActive.store (completedFromTableB (table));
}

//==============================================================================
void GrendalAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // Hosts don't send these; if one does, keep the preparation that stands
    // rather than size two-second delay lines and the work buffers for it.
    if (! (sampleRate > 0.0 && sampleRate <= maximumSampleRate) || samplesPerBlock < 1 || samplesPerBlock > maximumBlockSize)
        return;

    previousBypass.store (valueBypassButton.load());

    leftRightDelay->prepare ({ sampleRate, (juce::uint32) samplesPerBlock, 0 });

    // A design made before the first preparation writes the same chains.
    while (designBusy.exchange (true))
        std::this_thread::yield();

    selectQTableFromButtons (true);

    const auto numInputs = getTotalNumInputChannels();

    // A request counted from here on is served at the next block, with the
    // rate stored below.
    requestedDesignRate.store (0.0);
    designRequestsServed = designRequests.load();

    prepareFilterChains ({ sampleRate, (juce::uint32) samplesPerBlock, (juce::uint32) getTotalNumOutputChannels() });
    designFilters (sampleRate);
    probe (PreparationStep::filtersDesigned);

    storedSampleRate.store (sampleRate);
    storedBlockSize.store (samplesPerBlock);

    // A "wetdry" change made before this call is one the preparation settles
    // on; the audio thread hands the mixer the mirror's value at its next
    // block, however the two calls overlapped.
    if (wetDryChanged.exchange (false))
        dspMixer->setWetProportion (valueWetDry.load());

    dspMixer->prepare ({ sampleRate, (juce::uint32) samplesPerBlock, (juce::uint32) juce::jmax (1, numInputs) });
    probe (PreparationStep::mixerPrepared);
    wetDryChanged.store (true);

    for (auto& buffer : pathBuffers)
        buffer.setSize (numInputs, samplesPerBlock, false, false, false);

    wetBuffer.setSize (numInputs, samplesPerBlock, false, false, false);

    for (auto& buffer : pathBuffers)
        buffer.clear();

    wetBuffer.clear();

    // The wet road runs in sections of at most 4096 samples: JUCE's gain takes
    // stack space per sample.
    sectionSize = juce::jmin (samplesPerBlock, 4096);
    fadeBuffer.setSize (numInputs, sectionSize, false, true, false);

    const auto outputGain = valueOutputGain.load();
    probe (PreparationStep::outputGainRead);
    masterGain->setCurrentAndTarget (outputGain);

    // An "outvol" change that came after the reading above sets its target
    // after this point too; one whose target was overwritten here is restored.
    if (const auto latest = valueOutputGain.load(); latest != outputGain)
        masterGain->setTarget (latest);

    preparedChannels = juce::jmin (numInputs, getTotalNumOutputChannels());
    preparedBlockSize = samplesPerBlock;
    isPrepared.store (true);
    designBusy.store (false);
}

void GrendalAudioProcessor::selectQTableFromButtons (bool fromPreparation) noexcept
{
    // Every button change stores its mirror before it counts itself, and then
    // chooses too. A choice that saw no count move while it read the mirrors
    // saw every change counted before it; a change counted later chooses (and
    // stores) after it. So the last table stored is always chosen from the
    // latest mirrors, with no waiting on any thread.
    for (;;)
    {
        const auto requests = qSelectionRequests.load();

        // With none lit (a host's own controls can turn the lit one off) table
        // A plays, the pattern a new instance starts with: what a state plays
        // never depends on which table was chosen before it.
        const auto chosen = valueAButton.load() > 0.5f    ? QTableValues::fromArray (qValuesA)
                          : valueBButton.load() > 0.5f    ? QTableValues::fromArray (qValuesB)
                          : valueCButton.load() > 0.5f    ? QTableValues::fromArray (qValuesC)
                          : valueRandButton.load() > 0.5f ? qValuesRand.load()
                                                          : QTableValues::fromArray (qValuesA);

        if (fromPreparation)
            probe (PreparationStep::qTableChosen);

        selectQTable (chosen);

        if (qSelectionRequests.load() == requests)
            return;
    }
}

void GrendalAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const auto numSamples = buffer.getNumSamples();

    for (auto channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        if (channel < buffer.getNumChannels())
            buffer.clear (channel, 0, numSamples);

    const auto engage = valueBypassButton.load();
    const auto previous = previousBypass.load();

    if (! isPrepared.load())
    {
        previousBypass.store (engage);
        return;
    }

    applyRequestedDesign();

    if (wetDryChanged.exchange (false))
        dspMixer->setWetProportion (valueWetDry.load());

    enum class Mode { bypassed, engaged, engaging, releasing };
    const auto mode = (engage > 0.5f && previous > 0.5f) ? Mode::engaged
                    : (engage > 0.5f && previous < 0.5f) ? Mode::engaging
                    : (engage < 0.5f && previous > 0.5f) ? Mode::releasing
                                                         : Mode::bypassed;

    if (mode != Mode::bypassed)
    {
        // More channels than prepared would reach past the work buffers and the
        // per-channel filters; they pass untouched.
        const auto numChannels = juce::jmin (getTotalNumInputChannels(), buffer.getNumChannels(), preparedChannels);

        blockFloorNoise = valueFloorNoise.load();
        blockOutputGain = valueOutputGain.load();

        // Whether the block carries signal is one answer for the whole block,
        // however many sections the wet road takes.
        blockSignalPresent = numChannels > 0 && buffer.getMagnitude (0, 0, numSamples) > 1e-6f ? 1.0f : 0.0f;
        levelSums = {};
        masterGain->beginBlock (numSamples);
        Crossfader::Ramp ramp (numSamples);

        // A block longer than prepared runs the wet road in sections; the
        // engage fade, the output-gain glide and the levels span the whole block.
        int start = 0;

        do
        {
            const auto length = juce::jmin (sectionSize, numSamples - start);
            juce::AudioBuffer<float> section (buffer.getArrayOfWritePointers(), numChannels, start, length);

            if (mode == Mode::engaged)
            {
                processWet (section, numChannels, length);
            }
            else
            {
                juce::AudioBuffer<float> fadeCopy (fadeBuffer.getArrayOfWritePointers(), numChannels, 0, length);

                for (int channel = 0; channel < numChannels; ++channel)
                    fadeCopy.copyFrom (channel, 0, section, channel, 0, length);

                if (mode == Mode::engaging)
                    processWet (section, numChannels, length);
                else
                    processWet (fadeCopy, numChannels, length);

                Crossfader::processSection (fadeCopy, section, ramp);
            }

            start += length;
        }
        while (start < numSamples);

        masterGain->endBlock();

        auto toDecibels = [] (const LevelSums& sums, bool rms)
        {
            const auto level = rms ? (sums.numSamples > 0 ? (float) std::sqrt (sums.sumOfSquares / sums.numSamples) : 0.0f)
                                   : sums.peak;
            return juce::Decibels::gainToDecibels (level);
        };

        rmsLeft.store (toDecibels (levelSums[0], true));
        peakLeft.store (toDecibels (levelSums[0], false));

        if (getTotalNumInputChannels() >= 2)
        {
            rmsRight.store (toDecibels (levelSums[1], true));
            peakRight.store (toDecibels (levelSums[1], false));
        }
    }

    previousBypass.store (engage);
}

void GrendalAudioProcessor::processWet (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    const auto signalPresent = blockSignalPresent;

    // The fourteen paths run side by side in the bank's lanes, from the block
    // straight into the path buffers: the same arithmetic as the chains,
    // which keep the design and the levels.
    const auto numBlockChannels = buffer.getNumChannels();
    jassert (numBlockChannels <= PathBank::maxChannels);

    const float* inputs[PathBank::maxChannels] {};
    PathBank::Outputs outputs {};

    for (int channel = 0; channel < juce::jmin (numBlockChannels, (int) PathBank::maxChannels); ++channel)
        inputs[channel] = buffer.getReadPointer (channel);

    for (int path = 0; path < numPaths; ++path)
    {
        auto& pathBuffer = pathBuffers[(size_t) path];
        pathBuffer.setSize (numBlockChannels, buffer.getNumSamples(), false, false, true);

        for (int channel = 0; channel < juce::jmin (numBlockChannels, (int) PathBank::maxChannels); ++channel)
            outputs[path][channel] = pathBuffer.getWritePointer (channel);

        for (int channel = PathBank::maxChannels; channel < numBlockChannels; ++channel)
            pathBuffer.clear (channel, 0, pathBuffer.getNumSamples());

        const auto level = getLevelMirror (path).load();
        getPathChain (path).get<0>().setGainLinear (level);
        pathBank.setGain (path, level);
    }

    pathBank.process (inputs, outputs, numBlockChannels, buffer.getNumSamples());

    auto add = [this, numSamples] (int channel, int to, int from)
    {
        pathBuffers[(size_t) to].addFrom (channel, 0, pathBuffers[(size_t) from].getReadPointer (channel), numSamples, 1.0f);
    };

    if (numChannels == 2 && valueToggleButton.load() < 0.5f)
    {
        // Odd bands to the left, even bands to the right, low- and high-pass on
        // both; each side then passes its own delay.
        add (0, 1, 0);
        for (int path = 3; path <= 11; path += 2)
            add (0, path, path - 2);
        add (0, 13, 11);
        leftRightDelay->processChannel (0, pathBuffers[13].getWritePointer (0), (size_t) pathBuffers[13].getNumSamples());

        add (1, 2, 0);
        for (int path = 4; path <= 12; path += 2)
            add (1, path, path - 2);
        add (1, 13, 12);
        leftRightDelay->processChannel (1, pathBuffers[13].getWritePointer (1), (size_t) pathBuffers[13].getNumSamples());
    }
    else
    {
        for (int channel = 0; channel < numChannels; ++channel)
            for (int path = 1; path < numPaths; ++path)
                add (channel, path, path - 1);
    }

    wetBuffer.makeCopyOf (pathBuffers[13], true);

    jassert (wetBuffer.getNumChannels() <= SectionPair::maxChannels);
    outputSections.process (wetBuffer.getArrayOfWritePointers(), wetBuffer.getNumChannels(), wetBuffer.getNumSamples());

    if (blockFloorNoise != 0.0f)
    {
        const auto scaled = (float) ((double) signalPresent * 0.09999999999999998 * (double) blockOutputGain * 0.10000000149011612);
        floorNoise->process (wetBuffer, scaled + scaled);
    }

    masterGain->processSection (wetBuffer);
    dspMixer->process (buffer, wetBuffer);

    for (int channel = 0; channel < juce::jmin (2, buffer.getNumChannels()); ++channel)
    {
        auto& sums = levelSums[(size_t) channel];
        const auto* samples = buffer.getReadPointer (channel);

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto sample = samples[i];
            sums.sumOfSquares += sample * sample;
            sums.peak = juce::jmax (sums.peak, std::abs (sample));
        }

        sums.numSamples += buffer.getNumSamples();
    }
}

//==============================================================================
void GrendalAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // Nothing that is not a number ever reaches a mirror or the engine.
    if (! std::isfinite (newValue))
        return;

    const auto counted = changeCounter.load();
    changeCounter.store (counted < 250 ? counted + 1 : 250);

    auto countAgain = [this] { changeCounter.store (changeCounter.load() + 1); };

    if (parameterID == paramLowPass)         { valueLowPass.exchange (newValue); return; }
    if (parameterID == paramHighPass)        { valueHighPass.exchange (newValue); return; }

    for (int band = 0; band < numBands; ++band)
    {
        if (parameterID == *bandParameterIds[(size_t) band])
        {
            // The path gain follows its mirror from the next block on.
            getLevelMirror (band + 1).exchange (newValue);
            return;
        }
    }

    if (parameterID == paramToggleButton)
    {
        countAgain();
        valueToggleButton.exchange (newValue);
    }
    else if (parameterID == paramWetDry)
    {
        // The mixer takes the mirror as it stands at the next block, so a
        // preparation running meanwhile can never hand it an older value.
        valueWetDry.exchange (newValue);
        wetDryChanged.store (true);
    }
    else if (parameterID == paramBypassButton)
    {
        countAgain();
        valueBypassButton.exchange (newValue);
    }
    else if (parameterID == paramPresetMenuIndexStorer)
    {
        countAgain();
        currentPresetIndex.exchange (newValue);
    }
    else if (parameterID == paramAButton || parameterID == paramBButton
             || parameterID == paramCButton || parameterID == paramRandButton)
    {
        // A restore brings its own table (or keeps the one in use): it draws none.
        if (parameterID == paramRandButton && restoringThread.load() != std::this_thread::get_id())
            drawRandomQTable();

        countAgain();

        auto& mirror = parameterID == paramAButton ? valueAButton
                     : parameterID == paramBButton ? valueBButton
                     : parameterID == paramCButton ? valueCButton
                                                   : valueRandButton;
        mirror.exchange (newValue);

        // Host controls and automation lanes can light two buttons: the state
        // then plays what a preparation would choose for it, not whichever
        // button happened to change last.
        qSelectionRequests.fetch_add (1);
        selectQTableFromButtons();

        // No rate goes with the request: the design takes the stored one when
        // it is made.
        updateCoefficients (0.0, 0);
    }
    else if (parameterID == paramOutputGain)
    {
        countAgain();
        valueOutputGain.exchange (newValue);
        masterGain->setTarget (newValue);
    }
    else if (parameterID == paramLeftDelay)
    {
        countAgain();
        valueLeftDelay.exchange (newValue);
        leftRightDelay->setDelaySeconds (0, (double) newValue);
    }
    else if (parameterID == paramRightDelay)
    {
        countAgain();
        valueRightDelay.exchange (newValue);
        leftRightDelay->setDelaySeconds (1, (double) newValue);
    }
    else if (parameterID == paramFloorNoise)
    {
        countAgain();
        valueFloorNoise.exchange (newValue);
    }
    else if (parameterID == paramMorphingSlider)
    {
        countAgain();
        valueMorphingSlider.exchange (newValue);

        // The restore's own change of the morph is part of the restore.
        if (restoringThread.load() != std::this_thread::get_id())
            arrivals.moveArrived (newValue);
        else
            morphWrittenByRestore.store (newValue);
    }
}

void GrendalAudioProcessor::drawRandomQTable() noexcept
{
    if (editorReady.load() == 0)
        return;

    const auto seconds = (uint32_t) std::time (nullptr);
    const auto count = qValuesActive.load().size;

    if (count == 0)
        return;

    // Park and Miller's minimal standard generator, multiplier 48271.
    constexpr uint64_t modulus = 2147483647;
    uint64_t x = seconds % modulus;

    if (x == 0)
        x = 1;

    auto table = qValuesRand.load();
    const auto range = qHigh - qLow;

    for (int k = 0; k < count; ++k)
    {
        x = (48271 * x) % modulus;
        const auto u = (float) (x - 1) * 4.656612873077393e-10f;
        const auto scaled = u * range;
        const auto q = scaled + qLow;

        table.values[(size_t) k] = q;
        table.size = juce::jmax (table.size, k + 1);
    }

    qValuesRand.store (table);

    // The tree is written later on the message thread: building its children
    // allocates, and a restore may be walking them right now.
    PendingQDraw draw;
    draw.values = table;
    draw.values.size = count;
    draw.treeGeneration = treeGeneration.load();
    pendingDraw.store (draw);
}

bool GrendalAudioProcessor::ownsLiveTree()
{
    // With no message manager there is no message thread to share it with.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr || messageManager->isThisTheMessageThread();
}

bool GrendalAudioProcessor::takePendingDraw (PendingQDraw& draw, bool consume)
{
    uint64_t version = 0;

    if (pendingDraw.version() == pendingDrawServed || ! pendingDraw.load (draw, version))
        return false;

    if (consume)
        pendingDrawServed = version;

    // A draw made for a tree that a restore has since replaced is dropped.
    return draw.treeGeneration == treeGeneration.load();
}

namespace
{
    // The child that a reader of the saved block takes for position k: the
    // last child of the tag, compared ignoring case (invalid when none). What
    // the plug-in writes for k goes there, or a save would not play it.
    juce::ValueTree findQValueHolder (const juce::ValueTree& root, int k)
    {
        const auto tag = "QVALUES" + juce::String (k);
        juce::ValueTree holder;

        for (const auto& child : root)
            if (StateBlock::equalsIgnoringCase (child.getType().toString(), tag))
                holder = child;

        return holder;
    }
}

void GrendalAudioProcessor::writeQDraw (juce::ValueTree root, const PendingQDraw& draw, int insertIndex, juce::UndoManager* undo)
{
    for (int k = 0; k < draw.values.size; ++k)
    {
        auto child = findQValueHolder (root, k);

        if (! child.isValid())
        {
            child = juce::ValueTree (juce::Identifier ("QVALUES" + juce::String (k)));
            root.addChild (child, insertIndex, nullptr);

            if (insertIndex >= 0)
                ++insertIndex;
        }

        child.setProperty ("id", "q" + juce::String (k), undo);
        child.setProperty ("value", (double) draw.values.values[(size_t) k], nullptr);
    }
}

void GrendalAudioProcessor::writeMissingQValues (juce::ValueTree root, const QTableValues& table, int insertIndex)
{
    static const juce::Identifier valueProperty ("value");

    for (int k = 0; k < table.size; ++k)
    {
        auto holder = findQValueHolder (root, k);
        const auto wanted = table.values[(size_t) k];

        if (holder.isValid())
        {
            // Read as the preset reader reads it: a value the block gave in
            // its own words stays as it was written.
            const auto text = holder.getProperty (valueProperty).toString().trim();

            if (LeadingNumber::read (text.toRawUTF8(), text.getNumBytesAsUTF8()) == wanted)
                continue;
        }
        else
        {
            holder = juce::ValueTree (juce::Identifier ("QVALUES" + juce::String (k)));
            holder.setProperty ("id", "q" + juce::String (k), nullptr);
            root.addChild (holder, insertIndex, nullptr);

            if (insertIndex >= 0)
                ++insertIndex;
        }

        holder.setProperty (valueProperty, (double) wanted, nullptr);
    }
}

void GrendalAudioProcessor::completeRestore (juce::ValueTree root, bool live)
{
    const auto& extras = restoreExtras;
    auto firstAppended = juce::isPositiveAndBelow (extras.firstAppendedIndex, root.getNumChildren())
                             ? root.getChild (extras.firstAppendedIndex) : juce::ValueTree();

    for (const auto& [index, child] : extras.heldBack)
        root.addChild (live ? child : child.createCopy(), index, nullptr);

    // What the restore adds of the Q values goes where the parameter tree's
    // own walk would have put it: after the block's children, before the
    // PARAM children appended for parameters the block does not name.
    const auto afterBlock = [&] { return firstAppended.isValid() ? root.indexOf (firstAppended) : -1; };

    if (extras.playedRandomTable.has_value())
        writeMissingQValues (root, *extras.playedRandomTable, afterBlock());

    // A draw since the restore began is newer than the table above. A later
    // draw writes the same children, so it may take the restore's place.
    PendingQDraw draw;

    if (takePendingDraw (draw, live))
        writeQDraw (root, draw, extras.restoreDrew ? afterBlock() : -1,
                    live && juce::MessageManager::existsAndIsCurrentThread() ? &undoManager : nullptr);

    if (live)
    {
        restoreExtras = {};

        // Every successful restore leaves an empty history, also after what
        // it wrote itself.
        undoManager.clearUndoHistory();
    }
}

void GrendalAudioProcessor::serviceLiveTree()
{
    const juce::ScopedLock lock (stateLock);

    if (restoreExtras.pending)
    {
        completeRestore (treeState.state, true);
        return;
    }

    PendingQDraw draw;

    if (takePendingDraw (draw, true))
        writeQDraw (treeState.state, draw, -1, juce::MessageManager::existsAndIsCurrentThread() ? &undoManager : nullptr);
}

//==============================================================================
void GrendalAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (stateLock);

    juce::ValueTree copy;

    if (ownsLiveTree())
    {
        serviceLiveTree();
        copy = treeState.copyState();
    }
    else
    {
        // The live tree stays as it is; what the message thread has yet to
        // write goes into the copy, in the places it will take there.
        copy = treeState.copyState();

        if (restoreExtras.pending)
        {
            completeRestore (copy, false);
        }
        else
        {
            PendingQDraw draw;

            if (takePendingDraw (draw, false))
                writeQDraw (copy, draw, -1, nullptr);
        }
    }

    if (auto xml = copy.createXml())
        StateBlock::writeXml (*xml, destData);
}

juce::ValueTree GrendalAudioProcessor::prepareTreeForRestore (juce::ValueTree& tree, juce::Array<std::pair<int, juce::ValueTree>>& heldBack)
{
    static const juce::Identifier paramType ("PARAM"), idProperty ("id"), valueProperty ("value");

    auto namesParameter = [this] (const juce::var& id)
    {
        return id.isString() && treeState.getParameter (id.toString()) != nullptr;
    };

    juce::StringArray named;

    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        auto child = tree.getChild (i);

        if (! child.hasType (paramType))
        {
            // The parameter tree would bind any child by its "id"; only PARAM
            // children may. The others rejoin the tree once it is in place.
            if (namesParameter (child.getProperty (idProperty)))
                heldBack.add ({ i, child });

            continue;
        }

        // A value that is not finite as a float counts as absent.
        if (auto* value = child.getPropertyPointer (valueProperty))
            if (! StateBlock::finiteValue (*value))
                child.removeProperty (valueProperty, nullptr);

        if (namesParameter (child.getProperty (idProperty)))
            named.add (child.getProperty (idProperty).toString());
    }

    for (int i = heldBack.size(); --i >= 0;)
        tree.removeChild (heldBack.getReference (i).first, nullptr);

    // A parameter that the block does not name keeps its current value (left
    // alone, the parameter tree would give it its default).
    juce::StringArray missing;

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (! named.contains (ranged->paramID))
                missing.add (ranged->paramID);

    std::sort (missing.begin(), missing.end(), [] (const juce::String& a, const juce::String& b)
               { return a.getCharPointer().compare (b.getCharPointer()) < 0; });

    juce::ValueTree firstAppended;

    for (const auto& id : missing)
    {
        juce::ValueTree child (paramType);
        child.setProperty (idProperty, id, nullptr);
        child.setProperty (valueProperty, (double) treeState.getRawParameterValue (id)->load(), nullptr);
        tree.appendChild (child, nullptr);

        if (! firstAppended.isValid())
            firstAppended = child;
    }

    return firstAppended;
}

void GrendalAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes, RestoreOrigin::host);
}

void GrendalAudioProcessor::restoreFromEditor (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes, RestoreOrigin::editor);
}

void GrendalAudioProcessor::restoreAsItStandsFromEditor (const void* data, int sizeInBytes)
{
    restoreState (data, sizeInBytes, RestoreOrigin::editorAsItStands);
}

void GrendalAudioProcessor::putBackMorphMovesSince (uint64_t restoreStamp)
{
    // A morph move that arrived once the restore had begun is the latest word,
    // also where the restore set the morph after it: its position stands.
    // Putting it back is part of the restore (the caller still counts as the
    // restoring thread), no move of its own. Only what the restore itself
    // wrote is put right: any other value in the parameter is a newer move
    // still on its way to the order, and stands. The latest move is read
    // again after each write, so that a newer one that can be seen is put
    // back over an older; a few rounds at most, so that automation that never
    // pauses cannot hold the restore.
    //
    // What the parameter holds is judged by the parameter itself: the tree's
    // copy (getRawParameterValue) follows only once a move's notice gets past
    // the parameter's listener lock, which the restore's own notice of the
    // morph may be holding just then, so a newer move would still read as the
    // restore's value there. It is read as the tree's listeners are handed
    // it, so that it compares exactly with what the restore wrote.
    auto* morph = treeState.getParameter (paramMorphingSlider);

    if (morph == nullptr)
        return;

    auto written = morphWrittenByRestore.load();
    uint64_t putBack = 0;

    for (int round = 0; round < 4; ++round)
    {
        const auto move = arrivals.latestMove();

        if (move.stamp <= restoreStamp || move.stamp == putBack)
            return;

        // Read at the last moment: a move stored between this read and the
        // write below is lost to the write, and JUCE hands its listeners the
        // value the parameter holds then.
        const auto normalised = morph->convertTo0to1 (move.position);
        const auto held = morph->convertFrom0to1 (morph->getValue());

        if (held == move.position || held != written)
            return;

        morph->setValueNotifyingHost (normalised);
        written = morph->convertFrom0to1 (normalised);
        putBack = move.stamp;
    }
}

void GrendalAudioProcessor::restoreState (const void* data, int sizeInBytes, RestoreOrigin origin)
{
    auto xml = StateBlock::readXml (data, sizeInBytes);

    if (xml == nullptr)
        return;

    auto tree = juce::ValueTree::fromXml (*xml);

    if (! tree.isValid())
        return;

    const juce::ScopedLock lock (stateLock);

    // Another restore may be swapping the tree (and so its type) right now.
    if (! StateBlock::equalsIgnoringCase (xml->getTagName(), treeState.state.getType().toString()))
        return;

    juce::Array<std::pair<int, juce::ValueTree>> heldBack;
    const auto firstAppended = prepareTreeForRestore (tree, heldBack);
    const auto firstAppendedIndex = tree.indexOf (firstAppended);

    // Q draws made from here on belong to the new tree; older ones are dropped,
    // and so is what an earlier restore had yet to write.
    treeGeneration.fetch_add (1);

    const auto hostRestore = origin == RestoreOrigin::host ? hostRestoresBegun.fetch_add (1) + 1 : 0u;

    // The random table is part of the state: it is in place before the
    // parameters arrive, so that turning Rand on selects it.
    const auto restoredTable = presetManager.takeQValuesFrom (*xml);

    if (restoredTable.has_value())
        qValuesRand.store (QTableValues::fromArray (*restoredTable));

    const auto restoreStamp = origin == RestoreOrigin::editorAsItStands ? arrivals.restoreAsItStandsBegins()
                                                                        : arrivals.restoreBegins();

    morphWrittenByRestore.store (std::numeric_limits<float>::quiet_NaN());
    restoringThread.store (std::this_thread::get_id());
    treeState.replaceState (tree);
    putBackMorphMovesSince (restoreStamp);
    restoringThread.store ({});

    arrivals.restoreEnds();

    settleQTableAfterRestore();

    restoreExtras.heldBack = std::move (heldBack);
    restoreExtras.firstAppendedIndex = firstAppendedIndex;
    restoreExtras.playedRandomTable.reset();

    if (const auto randomTable = qValuesRand.load(); randomTable.size > 0)
        restoreExtras.playedRandomTable = completedFromTableB (randomTable);

    restoreExtras.pending = true;

    PendingQDraw draw;
    restoreExtras.restoreDrew = takePendingDraw (draw, false);

    // JUCE's own swap takes the tree's lock, which its flush timer takes too;
    // what is added here is the message thread's to write.
    if (ownsLiveTree())
        completeRestore (treeState.state, true);

    if (origin == RestoreOrigin::host)
        announceHostRestore (hostRestore);
}

// Read by parameterChanged on the audio thread.
static_assert (std::atomic<std::thread::id>::is_always_lock_free);

void GrendalAudioProcessor::settleQTableAfterRestore()
{
    // Buttons that the restore left as they were told the engine nothing: Rand
    // on before and after, with a new table in qValuesRand.
    const auto before = qValuesActive.load();
    selectQTableFromButtons();

    if (before.values != qValuesActive.load().values)
        updateCoefficients (0.0, 0);
}

void GrendalAudioProcessor::announceHostRestore (uint32_t count)
{
    // The queue keeps its order: a request that it delivers before this
    // message was made before the restore ended. Restores are serialised, so
    // the counts arrive in order.
    auto announce = [announced = announcedHostRestores, count] { announced->store (count); };

    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr || ! juce::MessageManager::callAsync (announce))
        announce();
}

//==============================================================================
void GrendalAudioProcessor::loadStartupPreset()
{
    const auto index = (int) currentPresetIndex.load();
    juce::MemoryBlock block;

    {
        // Other instances and processes stamp the same folder: list, stamp and
        // read the start-up preset as one step.
        const PresetManager::ScopedFolderLock folderLock (presetManager.presetFolder);

        presetFiles = presetManager.stampPositionsAndNames (presetManager.listPresets());

        if (juce::isPositiveAndBelow (index, presetFiles.size()))
            PresetManager::readPresetFile (presetFiles.getReference (index), block);
    }

    // Until a preset brings a table, none has been drawn or brought: Rand
    // plays table B, and the state holds no table. The restore takes the Q
    // values of the bytes it restores, whatever position they name (the file
    // may have been replaced since the lock was released).
    qValuesRand = juce::Array<float>();
    restoreState (block.getData(), (int) block.getSize(), RestoreOrigin::startUp);

    getStateInformation (stateSlotA);
    getStateInformation (stateSlotB);
    activeStateSlot = 1;
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new GrendalAudioProcessor();
}
