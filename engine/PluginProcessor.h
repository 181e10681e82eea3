#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "ArrivalOrder.h"
#include "Crossfader.h"
#include "Delay.h"
#include "LatestValue.h"
#include "MasterGain.h"
#include "MessageThreadHold.h"
#include "MixUtil.h"
#include "PathBank.h"
#include "SectionPair.h"
#include "PresetManager.h"
#include "QTable.h"
#include "WhiteNoise.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

class GrendalAudioProcessor : public juce::AudioProcessor,
                              public juce::AudioProcessorValueTreeState::Listener
{
    // Declared first, so that it goes last: the destructor takes it where the
    // host tears the instance down on a thread of its own, and the message
    // thread then stays out of the parameter tree's timer until every member
    // has gone.
    MessageThreadHold teardownHold;

public:
    using BiquadSection = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;
    using PathChain = juce::dsp::ProcessorChain<juce::dsp::Gain<float>, BiquadSection, BiquadSection>;
    using OutputChain = juce::dsp::ProcessorChain<BiquadSection, BiquadSection, juce::dsp::Gain<float>>;

    static constexpr int numPaths = 14;

    // Far beyond what any host uses; a preparation outside them is refused.
    static constexpr double maximumSampleRate = 3072000.0;
    static constexpr int maximumBlockSize = 1 << 20;
    static constexpr int numFrequencies = 15;

    // Parameter identifiers: stored states and preset files carry these.
    static const juce::String paramLowPass, paramHighPass,
                              param125Hz, param175Hz, param250Hz, param350Hz, param500Hz, param750Hz,
                              param1000Hz, param1400Hz, param2000Hz, param2800Hz, param4000Hz, param5600Hz,
                              paramToggleButton, paramWetDry, paramBypassButton, paramPresetMenuIndexStorer,
                              paramMorphingSlider, paramAButton, paramBButton, paramCButton, paramRandButton,
                              paramOutputGain, paramLeftDelay, paramRightDelay, paramFloorNoise;

    // The twelve band IDs in band order, 125 Hz to 5600 Hz (paths 1 to 12):
    // every list of the bands iterates this one. Constant-initialised, so it
    // is whole before any other unit's static initialisers read it.
    static constexpr int numBands = 12;
    static constexpr std::array<const juce::String*, numBands> bandParameterIds {
        &param125Hz, &param175Hz, &param250Hz, &param350Hz, &param500Hz, &param750Hz,
        &param1000Hz, &param1400Hz, &param2000Hz, &param2800Hz, &param4000Hz, &param5600Hz
    };

    // Filter frequencies (index 0 to 13 the paths, 14 the output high-pass) and the fixed Q tables.
    static const std::array<float, numFrequencies> frequencyTable;
    static const std::array<float, numPaths> qTableA, qTableB, qTableC;

    GrendalAudioProcessor();
    ~GrendalAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // A whole-state restore that the editor makes itself (a preset load, an
    // A/B switch): the same as the host's, but it supersedes nothing that the
    // editor has asked for before it.
    void restoreFromEditor (const void* data, int sizeInBytes);

    // The editor's restore of the state it has just saved (its A/B slots
    // reset after a load or a save): it brings back what stands, so it takes
    // no place in the order of morph moves and restores and voids nothing
    // the editor asked for before it.
    void restoreAsItStandsFromEditor (const void* data, int sizeInBytes);

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==============================================================================
    // Asks for a new design of all thirty filter sections from the active Q
    // table. Safe on any thread, the audio thread included: the design is made
    // and takes effect, with every filter state cleared, between two blocks.
    // Before the first preparation no block comes to make it, so it is made
    // at once, for the stored figures.
    void updateCoefficients (double sampleRate, int blockSize);

    // The second-section Q table in use, always 14 entries.
    juce::Array<float> getActiveQTable() const    { return qValuesActive.toArray(); }

    // The lock that the state calls hold while they save or restore the tree:
    // whoever edits the live tree elsewhere takes it too. Never on the audio thread.
    juce::CriticalSection& getStateLock() noexcept    { return stateLock; }

    // The text conversions every parameter uses.
    static juce::String valueToText (float value, int maximumStringLength);
    static float textToValue (const juce::String& text);

    //==============================================================================
    std::atomic<int> changeCounter { 0 };
    int numPrograms = 1;

    std::atomic<float> currentPresetIndex { 0.0f };
    std::atomic<float> valueLowPass { 1.0f }, valueHighPass { 1.0f };
    std::atomic<float> value125Hz { 1.0f }, value175Hz { 1.0f }, value250Hz { 1.0f }, value350Hz { 1.0f },
                       value500Hz { 1.0f }, value750Hz { 1.0f }, value1000Hz { 1.0f }, value1400Hz { 1.0f },
                       value2000Hz { 1.0f }, value2800Hz { 1.0f }, value4000Hz { 1.0f }, value5600Hz { 1.0f };
    std::atomic<float> valueToggleButton { 0.0f };
    std::atomic<float> valueWetDry { 0.0f };
    std::atomic<float> valueBypassButton { 0.0f };
    std::atomic<float> valueAButton { 1.0f };
    std::atomic<float> valueBButton { 0.0f }, valueCButton { 0.0f }, valueRandButton { 0.0f };
    std::atomic<float> valueOutputGain { 0.5f };
    std::atomic<float> valueLeftDelay { 0.0f }, valueRightDelay { 0.0f };
    std::atomic<float> valueFloorNoise { 0.0f };
    std::atomic<float> valueMorphingSlider { 0.0f };

    juce::UndoManager undoManager;
    juce::AudioProcessorValueTreeState treeState;

    SharedQTable qValuesRand;
    std::atomic<int> editorReady { 0 };

    PresetManager presetManager;
    juce::Array<juce::File> presetFiles;

    std::unique_ptr<Delay<double, 2>> leftRightDelay;

    std::atomic<float> rmsLeft { 0.0f }, peakLeft { 0.0f }, peakRight { 0.0f }, rmsRight { 0.0f };

    juce::MemoryBlock stateSlotA, stateSlotB;
    int activeStateSlot = 0;

    // Morph moves and whole-state restores in the order they arrive: the
    // editor carries out the latest of them. Its counts of restores begun and
    // ended also tell the panel when a restore is under way.
    ArrivalOrder arrivals;

    // The host's restores (neither the editor's nor the start-up load's),
    // counted as they begin, and as far as the message thread has come to
    // them: each one that ends posts its count into the message thread's
    // queue. A menu's report that the queue delivers while the announced count
    // lags behind was made before such a restore, which supersedes it.
    std::atomic<uint32_t> hostRestoresBegun { 0 };

    // True while the message thread has yet to come to the host's last restore.
    bool hostRestoreOutstanding() const noexcept    { return hostRestoresBegun.load() != announcedHostRestores->load(); }

    std::atomic<float> previousBypass { 0.0f };

    std::array<juce::AudioBuffer<float>, numPaths> pathBuffers;
    juce::AudioBuffer<float> wetBuffer;

    PathChain lowPassChain;
    juce::OwnedArray<PathChain> bandChains;
    PathChain highPassChain;
    OutputChain outputChain;

    std::unique_ptr<DSPMixer> dspMixer;

    juce::Array<float> frequencies;
    SharedQTable qValuesActive;
    juce::Array<float> qValuesA, qValuesB, qValuesC;

    std::atomic<double> storedSampleRate { 44100.0 };
    std::atomic<int> storedBlockSize { 512 };

    std::unique_ptr<MasterGain> masterGain;
    std::unique_ptr<WhiteNoise> floorNoise;

    const float firstSectionQ = 0.70710677f;
    const float qLow = 1.9318516f;
    const float qHigh = 5.7368565f;

    // Test seam: called, when set, at the points of a preparation where it has
    // read what another thread may be changing and not yet written what it
    // derived from it. Never set in the plug-in.
    enum class PreparationStep { qTableChosen, filtersDesigned, mixerPrepared, outputGainRead };
    std::function<void (PreparationStep)> preparationProbe;

private:
    //==============================================================================
    juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    void loadStartupPreset();

    void processWet (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;

    void prepareFilterChains (const juce::dsp::ProcessSpec& spec);
    void designFilters (double sampleRate) noexcept;
    void applyRequestedDesign() noexcept;
    void designBeforePreparation();
    void probe (PreparationStep step)    { if (preparationProbe) preparationProbe (step); }

    // Makes the first button above 0.5 in the order A, B, C, Rand decide the
    // active table, as a preparation chooses, whatever road the buttons took;
    // with none lit, table A. Chooses again when a button changed meanwhile,
    // so the last choice made is always from the latest mirrors. Lock-free:
    // any thread, the audio thread included.
    void selectQTableFromButtons (bool fromPreparation = false) noexcept;

    // Copies a Q table into the active one, completing a short table from table B.
    void selectQTable (const QTableValues& table) noexcept;
    static QTableValues completedFromTableB (QTableValues table) noexcept;
    void drawRandomQTable() noexcept;

    enum class RestoreOrigin { host, editor, editorAsItStands, startUp };

    // The thread whose restore is replacing the tree: its own changes of the
    // parameters arrive synchronously on it, and turning Rand on is then no
    // press of the button. (Restores are serialised by stateLock.)
    std::atomic<std::thread::id> restoringThread {};

    // The morph as the restore under way last wrote it, NaN while it wrote
    // none: its put-back corrects that value and no other.
    std::atomic<float> morphWrittenByRestore { 0.0f };
    void restoreState (const void* data, int sizeInBytes, RestoreOrigin origin);
    void putBackMorphMovesSince (uint64_t restoreStamp);

    // After a restore the buttons decide the table as a preparation would: a
    // restored random table is heard at once when they select Rand. Asks for
    // a redesign only when the table changed, since a redesign clears the
    // filters.
    void settleQTableAfterRestore();

    // Posts `count` into the message thread's queue, behind everything the
    // restore may have overtaken.
    void announceHostRestore (uint32_t count);
    const std::shared_ptr<std::atomic<uint32_t>> announcedHostRestores = std::make_shared<std::atomic<uint32_t>> (0u);

    // Readies a restored tree for the parameter tree: holds back the children
    // that may not bind a parameter and appends the missing PARAM children
    // (returning the first of them).
    juce::ValueTree prepareTreeForRestore (juce::ValueTree& tree, juce::Array<std::pair<int, juce::ValueTree>>& heldBack);

    PathChain& getPathChain (int path) noexcept;
    std::atomic<float>& getLevelMirror (int path) noexcept;

    //==============================================================================
    // Redesign requests: counted on any thread, served by the audio thread (or
    // by the preparation, or before the first one by the asking thread). A
    // request names no rate unless a caller gave one: the design takes the
    // stored rate when it is made, so a preparation in between is never undone.
    std::atomic<uint32_t> designRequests { 0 };
    std::atomic<double> requestedDesignRate { 0.0 };
    uint32_t designRequestsServed = 0;

    // Held by a preparation and by a design made before the first one: they
    // write the same chains.
    std::atomic<bool> designBusy { false };

    // Counts the button changes, each after its mirror is stored: a choice of
    // table that saw the count move while it read the mirrors is made again.
    std::atomic<uint32_t> qSelectionRequests { 0 };

    // Set when "wetdry" changes and by a preparation; the audio thread then
    // hands the mirror's value, as it stands, to the mixer.
    std::atomic<bool> wetDryChanged { false };

    std::atomic<bool> isPrepared { false };
    int preparedChannels = 0, preparedBlockSize = 0, sectionSize = 0;

    // The paths' filtering, lane by lane (audio thread; designed with the chains).
    PathBank pathBank;

    // The output high-pass pair's filtering (audio thread; designed with outputChain).
    SectionPair outputSections;

    // A copy of the input for the block in which the engage switch moves.
    juce::AudioBuffer<float> fadeBuffer;

    // Per-block readings and level sums of the wet road (audio thread only).
    float blockFloorNoise = 0.0f, blockOutputGain = 0.5f, blockSignalPresent = 0.0f;
    struct LevelSums
    {
        double sumOfSquares = 0.0;
        float peak = 0.0f;
        int numSamples = 0;
    };
    std::array<LevelSums, 2> levelSums;

    // A random Q draw waiting to be written into the parameter tree on the
    // message thread (a save elsewhere writes it into its copy), never inside
    // a restore.
    struct PendingQDraw
    {
        QTableValues values;
        uint64_t treeGeneration = 0;
    };
    LatestValue<PendingQDraw> pendingDraw;
    uint64_t pendingDrawServed = 0;
    std::atomic<uint64_t> treeGeneration { 0 };

    // What a restore adds to the tree after the parameter tree took it over:
    // the children held back from binding, back at their places, and a Q draw
    // the restore caused, before the PARAM children appended for parameters the
    // block does not name. Written into the live tree on the message thread;
    // until then a save writes it into its copy. Guarded by stateLock.
    //
    // The random table that Rand plays after the restore goes into the tree
    // too, wherever the block lacks it or holds another value (no table, or a
    // partial one completed from earlier reads): a save then brings back the
    // table heard, in any instance. A processor with no table drawn or brought
    // writes none.
    struct RestoreExtras
    {
        juce::Array<std::pair<int, juce::ValueTree>> heldBack;
        int firstAppendedIndex = -1;
        bool restoreDrew = false;
        std::optional<QTableValues> playedRandomTable;
        bool pending = false;
    };
    RestoreExtras restoreExtras;

    // The live tree belongs to the message thread (JUCE's parameter tree writes
    // it there on a timer): what this plug-in adds to it is written there too,
    // and a save on another thread writes the same into the copy it saves.
    static bool ownsLiveTree();
    void serviceLiveTree();
    void completeRestore (juce::ValueTree root, bool live);
    bool takePendingDraw (PendingQDraw& draw, bool consume);
    static void writeQDraw (juce::ValueTree root, const PendingQDraw& draw, int insertIndex, juce::UndoManager* undo);
    static void writeMissingQValues (juce::ValueTree root, const QTableValues& table, int insertIndex);

    // Serialises this plug-in's own whole-tree work (saves, restores and the
    // queued Q writes). Never taken on the audio thread.
    juce::CriticalSection stateLock;

    class MessageThreadWork;
    std::unique_ptr<MessageThreadWork> messageThreadWork;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrendalAudioProcessor)
};
