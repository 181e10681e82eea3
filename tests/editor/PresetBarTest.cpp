#include "EditorTestSupport.h"
#include "PresetFileAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>
#include <vector>

using namespace editortest;
using namespace presettest;

namespace
{
    // A preset folder, a processor that lists it and a preset bar on both.
    class PresetBar : public ::testing::Test
    {
    protected:
        void SetUp() override    { folder.createDirectory(); }

        void TearDown() override
        {
            bar.reset();
            processor.reset();
        }

        juce::File addPreset (const juce::String& name, float wetDry, float q, const juce::String& extra = {})
        {
            return writePreset (folder, name + ".Qampreset", presetTree (wetDry, 0, q, extra));
        }

        // Default, Alpha, Bravo, Charlie, Delta: wet/dry 0.1 apart, Q tables 0.1 apart.
        void addFivePresets()
        {
            const char* names[] = { "Default", "Alpha", "Bravo", "Charlie", "Delta" };

            for (int i = 0; i < 5; ++i)
                addPreset (names[i], 0.1f * (float) i, 2.0f + 0.1f * (float) i);
        }

        void makeProcessor()    { processor = std::make_unique<GrendalAudioProcessor>(); }

        void openBar (int width = 200, int height = 23)
        {
            bar = std::make_unique<PresetManagerGui> (*processor);
            bar->setDialogs (std::make_unique<FakeDialogs> (dialogs));
            bar->stopTimer();   // the test ticks it
            bar->setSize (width, height);
            runPosted();
        }

        // The bar's own timer is stopped: what is left to run was posted (a
        // menu's report, the one a step posts, what a load sets off), and
        // runs in turn, after what was posted before it.
        static void runPosted()    { ASSERT_TRUE (testsupport::drainMessages (2)); }

        // A pick in the popup list: the selection changes, its report follows.
        void pick (int index)
        {
            bar->presetCombo.setSelectedItemIndex (index, juce::sendNotificationAsync);
            runPosted();
        }

        // Picking the item that is already selected runs its action.
        void repickSelected()
        {
            const auto id = bar->presetCombo.getSelectedId();
            bool ran = false;

            for (juce::PopupMenu::MenuItemIterator it (*bar->presetCombo.getRootMenu()); it.next();)
                if (it.getItem().itemID == id && it.getItem().action != nullptr)
                {
                    it.getItem().action();
                    ran = true;
                }

            ASSERT_TRUE (ran);
            runPosted();
        }

        void click (juce::Button& button)
        {
            bar->buttonClicked (&button);
            runPosted();
        }

        juce::StringArray menuTexts() const
        {
            juce::StringArray texts;

            for (int i = 0; i < bar->presetCombo.getNumItems(); ++i)
                texts.add (bar->presetCombo.getItemText (i));

            return texts;
        }

        float wetDry() const    { return parameter (*processor, "wetdry"); }
        int storedPosition() const    { return (int) processor->currentPresetIndex.load(); }

        testsupport::ScopedSharedDocuments documents;
        const juce::File folder = documents.getPresetFolder();
        std::unique_ptr<GrendalAudioProcessor> processor;
        std::unique_ptr<PresetManagerGui> bar;
        std::shared_ptr<DialogRecord> dialogs = std::make_shared<DialogRecord>();
    };

    void restoreFile (GrendalAudioProcessor& processor, const juce::File& file)
    {
        const auto bytes = readBytes (file);
        processor.setStateInformation (bytes.getData(), (int) bytes.getSize());
    }
}

//==============================================================================
TEST_F (PresetBar, OpensOnTheStoredPositionWithoutTouchingTheParameters)
{
    addFivePresets();
    makeProcessor();

    // As a host restores a project in which "Bravo" was loaded and then edited.
    restoreFile (*processor, folder.getChildFile ("Bravo.Qampreset"));
    setParameter (*processor, "wetdry", 0.77f);
    ASSERT_EQ (storedPosition(), 2);
    const auto before = allParameters (*processor);

    openBar();
    letTheProcessorsTimersRun();

    EXPECT_EQ (menuTexts().joinIntoString ("|"), "Default|Alpha|Bravo|Charlie|Delta");
    EXPECT_EQ (bar->presetCombo.getSelectedItemIndex(), 2);
    EXPECT_EQ (bar->comboChangeCount, 1);
    EXPECT_EQ (bar->savedFlag, 0);
    EXPECT_EQ (allParameters (*processor), before);
    EXPECT_EQ (bar->presetIndexSlider.getValue(), 2.0);

    // The listing stamped every file with its position and name.
    for (int i = 0; i < bar->presetFiles.size(); ++i)
    {
        const auto xml = readPreset (bar->presetFiles[i]);
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (paramText (*xml, "pIndex").getIntValue(), i);
        EXPECT_EQ (text (presetNames (*xml)), bar->presetFiles[i].getFileNameWithoutExtension());
    }
}

TEST_F (PresetBar, OpeningStandsOnTheStatesPresetByNameAndLoadsNothing)
{
    // The state names Delta while its stored position holds Bravo (the folder
    // changed since it was saved): the bar stands on Delta and stores Delta's
    // position; the state itself stays as it is.
    addFivePresets();
    makeProcessor();
    restoreFile (*processor, folder.getChildFile ("Bravo.Qampreset"));
    processor->treeState.state.getChildWithName ("PRESETNAME").setProperty ("id", "Delta", nullptr);
    setParameter (*processor, "wetdry", 0.77f);

    openBar();
    letTheProcessorsTimersRun();

    EXPECT_EQ (bar->presetCombo.getSelectedItemIndex(), 4);
    EXPECT_NEAR (wetDry(), 0.77f, 1.0e-6f);
    EXPECT_EQ (storedPosition(), 4);
    EXPECT_EQ (bar->presetIndexSlider.getValue(), 4.0);
    EXPECT_EQ (bar->savedFlag, 0);
    EXPECT_EQ (bar->comboChangeCount, 1);
    EXPECT_EQ (childProperty (*processor, "PRESETNAME", "id"), "Delta");

    // A name that no listed preset has is shown alone; the position stays.
    bar.reset();
    processor->treeState.state.getChildWithName ("PRESETNAME").setProperty ("id", "Gone", nullptr);
    openBar();
    letTheProcessorsTimersRun();
    EXPECT_EQ (bar->presetCombo.getSelectedItemIndex(), -1);
    EXPECT_EQ (bar->presetCombo.getText(), "Gone");
    EXPECT_EQ (storedPosition(), 4);
    EXPECT_NEAR (wetDry(), 0.77f, 1.0e-6f);
}

TEST_F (PresetBar, PickLoadsWithItsQValuesAndRepickDropsEdits)
{
    addFivePresets();
    makeProcessor();
    openBar();
    ASSERT_EQ (bar->presetCombo.getSelectedItemIndex(), 0);

    pick (3);
    letTheProcessorsTimersRun();
    EXPECT_NEAR (wetDry(), 0.3f, 1.0e-6f);
    EXPECT_EQ (processor->qValuesRand.toArray(), qTableFor (2.3f));
    EXPECT_EQ (storedPosition(), 3);
    EXPECT_EQ (bar->presetIndexSlider.getValue(), 3.0);
    EXPECT_EQ (bar->savedFlag, 1);
    EXPECT_EQ (bar->morphRescanRequest, 1);
    EXPECT_EQ (bar->suppressRedDot, 1);
    EXPECT_EQ (bar->getRedDotState(), 0);
    EXPECT_EQ (childProperty (*processor, "PRESETNAME", "id"), "Charlie");

    bar->savedFlag = 0;
    setParameter (*processor, "wetdry", 0.9f);
    repickSelected();
    EXPECT_NEAR (wetDry(), 0.3f, 1.0e-6f);
    EXPECT_EQ (bar->savedFlag, 1);
    EXPECT_EQ (bar->presetCombo.getSelectedItemIndex(), 3);
}

TEST_F (PresetBar, QValuesComeFromTheBytesLoadedNotFromAPositionReadBack)
{
    addFivePresets();

    // A preset the listing may not stamp keeps a foreign position (4, Delta's).
    const auto charlie = addPreset ("Charlie", 0.3f, 2.3f);
    writeBytes (charlie, blockFromXml (presetTree (0.3f, 4, 2.3f)));
    charlie.setReadOnly (true);

    makeProcessor();
    openBar();
    pick (3);

    EXPECT_NEAR (wetDry(), 0.3f, 1.0e-6f);
    EXPECT_EQ (processor->qValuesRand.toArray(), qTableFor (2.3f));
    EXPECT_EQ (storedPosition(), 3);
    EXPECT_EQ (bar->presetCombo.getSelectedItemIndex(), 3);
    charlie.setReadOnly (false);
}

TEST_F (PresetBar, PreviousAndNextStopAtTheEnds)
{
    addFivePresets();
    makeProcessor();
    openBar();

    click (bar->previousButton);
    EXPECT_EQ (bar->presetCombo.getSelectedItemIndex(), 0);
    EXPECT_EQ (bar->comboChangeCount, 1);   // nothing happened

    click (bar->nextButton);
    EXPECT_EQ (bar->presetCombo.getSelectedItemIndex(), 1);
    EXPECT_NEAR (wetDry(), 0.1f, 1.0e-6f);
    EXPECT_EQ (storedPosition(), 1);

    pick (4);
    const auto count = bar->comboChangeCount;
    click (bar->nextButton);
    EXPECT_EQ (bar->presetCombo.getSelectedItemIndex(), 4);
    EXPECT_EQ (bar->comboChangeCount, count);

    click (bar->previousButton);
    EXPECT_EQ (bar->presetCombo.getSelectedItemIndex(), 3);
    EXPECT_NEAR (wetDry(), 0.3f, 1.0e-6f);
}

TEST_F (PresetBar, NextWithNothingSelectedPicksTheFirstAndTheFirstPickLoads)
{
    addFivePresets();
    makeProcessor();
    setParameter (*processor, "wetdry", 0.9f);

    // A state that names no preset stands on its stored position, here beyond
    // the list: nothing selected.
    processor->treeState.state.removeChild (processor->treeState.state.getChildWithName ("PRESETNAME"), nullptr);
    processor->currentPresetIndex.store (7.0f);
    openBar();
    letTheProcessorsTimersRun();
    ASSERT_EQ (bar->presetCombo.getSelectedItemIndex(), -1);
    EXPECT_NEAR (wetDry(), 0.9f, 1.0e-6f);

    click (bar->nextButton);
    EXPECT_EQ (bar->presetCombo.getSelectedItemIndex(), 0);
    EXPECT_NEAR (wetDry(), 0.0f, 1.0e-6f);   // the user's first pick loads
    EXPECT_EQ (bar->savedFlag, 1);
}

TEST_F (PresetBar, SaveWritesTheSelectedPresetWithItsNameAndALoweredDot)
{
    addFivePresets();
    makeProcessor();
    openBar();
    pick (2);
    bar->savedFlag = 0;

    setParameter (*processor, "wetdry", 0.66f);
    bar->timerCallback();
    setParameter (*processor, "wetdry", 0.65f);
    (void) bar->createComponentSnapshot (bar->getLocalBounds());
    ASSERT_EQ (bar->getRedDotState(), 1);

    const auto others = readBytes (folder.getChildFile ("Charlie.Qampreset"));
    click (bar->saveButton);
    letTheProcessorsTimersRun();

    const auto xml = readPreset (folder.getChildFile ("Bravo.Qampreset"));
    ASSERT_NE (xml, nullptr);
    EXPECT_NEAR (paramText (*xml, "wetdry").getFloatValue(), 0.65f, 1.0e-6f);
    EXPECT_EQ (text (presetNames (*xml)), "Bravo");
    EXPECT_EQ (xml->getChildByName ("EXTRA")->getStringAttribute ("value"), "0");
    EXPECT_EQ (readBytes (folder.getChildFile ("Charlie.Qampreset")), others);
    EXPECT_EQ (bar->getRedDotState(), 0);
    EXPECT_EQ (processor->changeCounter.load(), 0);
    EXPECT_EQ (bar->savedFlag, 1);
    EXPECT_EQ (bar->suppressRedDot, 0);   // a plain save does not suspend the dot
    EXPECT_TRUE (dialogs->warnings.isEmpty());

    // Nothing but the presets and the lock file is left in the folder.
    EXPECT_EQ (text (folderContents (folder)),
               ".KerrowQam-presets.lock|Alpha.Qampreset|Bravo.Qampreset|Charlie.Qampreset|Default.Qampreset|Delta.Qampreset");
}

TEST_F (PresetBar, SaveWithNothingSelectedWritesAndClaimsNothing)
{
    makeProcessor();   // an empty folder
    openBar();
    ASSERT_EQ (bar->presetCombo.getNumItems(), 0);

    processor->treeState.state.getOrCreateChildWithName ("EXTRA", nullptr).setProperty ("id", "reddotstate", nullptr)
                                                                          .setProperty ("value", 1, nullptr);
    processor->changeCounter = 5;
    click (bar->saveButton);
    letTheProcessorsTimersRun();

    EXPECT_EQ (bar->savedFlag, 0);
    EXPECT_EQ (bar->getRedDotState(), 1);
    EXPECT_EQ (processor->changeCounter.load(), 5);
    EXPECT_FALSE (processor->treeState.state.getChildWithName ("PRESETNAME").isValid());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*.Qampreset"), 0);
}

TEST_F (PresetBar, AFailedSaveWarnsAndChangesNothing)
{
    addFivePresets();
    makeProcessor();
    openBar();
    pick (1);
    bar->timerCallback();
    bar->savedFlag = 0;

    setParameter (*processor, "wetdry", 0.55f);
    (void) bar->createComponentSnapshot (bar->getLocalBounds());
    ASSERT_EQ (bar->getRedDotState(), 1);
    const auto counter = processor->changeCounter.load();

    const auto alpha = folder.getChildFile ("Alpha.Qampreset");
    const auto bytes = readBytes (alpha);
    alpha.setReadOnly (true);
    click (bar->saveButton);
    alpha.setReadOnly (false);
    letTheProcessorsTimersRun();

    EXPECT_EQ (dialogs->warnings.joinIntoString ("\n"), "Error whilst saving|Couldn't write to the specified file!");
    EXPECT_EQ (readBytes (alpha), bytes);
    EXPECT_EQ (bar->getRedDotState(), 1);
    EXPECT_EQ (processor->changeCounter.load(), counter);
    EXPECT_EQ (bar->savedFlag, 0);
    EXPECT_EQ (childProperty (*processor, "PRESETNAME", "id"), "Alpha");
}

TEST_F (PresetBar, SaveUnderANewNameThatSortsFirstSelectsItAndMovesTheCurrentOneDown)
{
    addFivePresets();
    makeProcessor();
    openBar();
    pick (3);   // Charlie
    setParameter (*processor, "wetdry", 0.123f);
    bar->savedFlag = 0;

    click (bar->saveAsButton);
    ASSERT_EQ (dialogs->saveTitles.joinIntoString ("|"), "Save current state");
    EXPECT_EQ (dialogs->saveFolders[0], folder);
    EXPECT_EQ (dialogs->savePatterns[0], "*.Qampreset");

    answerSave (*dialogs, folder.getChildFile ("Aardvark"));   // the extension is added
    runPosted();
    letTheProcessorsTimersRun();

    const auto file = folder.getChildFile ("Aardvark.Qampreset");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (menuTexts().joinIntoString ("|"), "Default|Aardvark|Alpha|Bravo|Charlie|Delta");
    EXPECT_EQ (bar->presetCombo.getSelectedItemIndex(), 1);
    EXPECT_EQ (storedPosition(), 1);
    EXPECT_EQ (bar->presetIndexSlider.getValue(), 1.0);
    EXPECT_NEAR (wetDry(), 0.123f, 1.0e-6f);
    EXPECT_EQ (bar->savedFlag, 1);
    EXPECT_EQ (bar->suppressRedDot, 1);
    EXPECT_EQ (bar->getRedDotState(), 0);
    EXPECT_EQ (childProperty (*processor, "PRESETNAME", "id"), "Aardvark");

    const auto xml = readPreset (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (paramText (*xml, "pIndex").getIntValue(), 1);
    EXPECT_EQ (text (presetNames (*xml)), "Aardvark");
    EXPECT_EQ (paramText (*readPreset (folder.getChildFile ("Charlie.Qampreset")), "pIndex").getIntValue(), 4);
}

TEST_F (PresetBar, SaveUnderAnExistingNameAsksFirstWhenTheExtensionWasAdded)
{
    addFivePresets();
    makeProcessor();
    openBar();
    pick (1);
    setParameter (*processor, "wetdry", 0.5f);
    const auto bravo = folder.getChildFile ("Bravo.Qampreset");
    const auto bytes = readBytes (bravo);

    // Declined: nothing written.
    click (bar->saveAsButton);
    answerSave (*dialogs, folder.getChildFile ("Bravo"));
    ASSERT_EQ (dialogs->questions.size(), 1);
    answerQuestion (*dialogs, false);
    runPosted();
    letTheProcessorsTimersRun();
    EXPECT_EQ (readBytes (bravo), bytes);
    EXPECT_EQ (bar->presetCombo.getSelectedItemIndex(), 1);

    // Confirmed: replaced, found again by its file and loaded.
    click (bar->saveAsButton);
    answerSave (*dialogs, folder.getChildFile ("Bravo"));
    answerQuestion (*dialogs, true);
    runPosted();
    EXPECT_NEAR (paramText (*readPreset (bravo), "wetdry").getFloatValue(), 0.5f, 1.0e-6f);
    EXPECT_EQ (bar->presetCombo.getSelectedItemIndex(), 2);
    EXPECT_EQ (storedPosition(), 2);

    // A name typed with the extension, in any case, was asked about by the panel itself.
    click (bar->saveAsButton);
    answerSave (*dialogs, folder.getChildFile ("Delta.QAMPRESET"));
    runPosted();
    EXPECT_EQ (dialogs->questions.size(), 2);
    EXPECT_TRUE (folder.getChildFile ("Delta.QAMPRESET").existsAsFile());
    EXPECT_EQ (menuTexts().joinIntoString ("|"), "Default|Alpha|Bravo|Charlie|Delta|Delta");
    EXPECT_EQ (bar->presetCombo.getSelectedItemIndex(),
               bar->presetFiles.indexOf (folder.getChildFile ("Delta.QAMPRESET")));
}

TEST_F (PresetBar, SaveUnderANewNameOutsideTheFolderLoadsNothing)
{
    addFivePresets();
    makeProcessor();
    openBar();
    pick (2);
    setParameter (*processor, "wetdry", 0.42f);
    bar->savedFlag = 0;

    // The same file name as a preset of the folder, in another folder.
    const auto elsewhere = documents.folder.getChildFile ("elsewhere");
    elsewhere.createDirectory();
    click (bar->saveAsButton);
    answerSave (*dialogs, elsewhere.getChildFile ("Delta.Qampreset"));
    runPosted();
    letTheProcessorsTimersRun();

    EXPECT_TRUE (elsewhere.getChildFile ("Delta.Qampreset").existsAsFile());
    EXPECT_NEAR (wetDry(), 0.42f, 1.0e-6f);
    EXPECT_EQ (bar->presetCombo.getSelectedItemIndex(), 2);
    EXPECT_EQ (storedPosition(), 2);
    EXPECT_EQ (bar->savedFlag, 0);
    EXPECT_TRUE (dialogs->warnings.isEmpty());
}

TEST_F (PresetBar, CancelledOrFailedSaveUnderANewNameChangesNothing)
{
    addFivePresets();
    makeProcessor();
    openBar();
    pick (1);
    bar->timerCallback();
    setParameter (*processor, "wetdry", 0.33f);
    (void) bar->createComponentSnapshot (bar->getLocalBounds());
    const auto contents = folderContents (folder);

    click (bar->saveAsButton);
    answerSave (*dialogs, {});
    runPosted();
    letTheProcessorsTimersRun();
    EXPECT_EQ (folderContents (folder), contents);
    EXPECT_EQ (bar->getRedDotState(), 1);
    EXPECT_EQ (childProperty (*processor, "PRESETNAME", "id"), "Alpha");

    const auto locked = documents.folder.getChildFile ("locked");
    locked.createDirectory();
    locked.setReadOnly (true);
    click (bar->saveAsButton);
    answerSave (*dialogs, locked.getChildFile ("New.Qampreset"));
    runPosted();
    locked.setReadOnly (false);
    letTheProcessorsTimersRun();

    EXPECT_EQ (dialogs->warnings.joinIntoString ("\n"), "Error whilst saving|Couldn't write to the specified file!");
    EXPECT_FALSE (locked.getChildFile ("New.Qampreset").exists());
    EXPECT_EQ (bar->getRedDotState(), 1);
    EXPECT_EQ (childProperty (*processor, "PRESETNAME", "id"), "Alpha");
    EXPECT_NEAR (wetDry(), 0.33f, 1.0e-6f);
}

TEST_F (PresetBar, AnswersAfterTheBarIsGoneDoNothing)
{
    addFivePresets();
    makeProcessor();
    openBar();
    setParameter (*processor, "wetdry", 0.2f);

    click (bar->saveAsButton);
    bar.reset();

    const auto contents = folderContents (folder);
    answerSave (*dialogs, folder.getChildFile ("Late"));
    runPosted();
    letTheProcessorsTimersRun();
    EXPECT_EQ (folderContents (folder), contents);
}

TEST_F (PresetBar, PresetsAddedOrRemovedBehindTheMenuAreFoundByFile)
{
    addFivePresets();
    makeProcessor();
    openBar();

    // Another instance adds a preset that sorts before Charlie.
    addPreset ("Bravissimo", 0.25f, 2.25f);
    pick (3);   // the menu still shows Charlie there
    EXPECT_NEAR (wetDry(), 0.3f, 1.0e-6f);
    EXPECT_EQ (menuTexts().joinIntoString ("|"), "Default|Alpha|Bravissimo|Bravo|Charlie|Delta");
    EXPECT_EQ (bar->presetCombo.getSelectedItemIndex(), 4);
    EXPECT_EQ (storedPosition(), 4);

    // ... and removes one: picking it loads nothing, the menu goes back to Charlie.
    folder.getChildFile ("Bravissimo.Qampreset").deleteFile();
    setParameter (*processor, "wetdry", 0.77f);
    pick (2);
    letTheProcessorsTimersRun();
    EXPECT_NEAR (wetDry(), 0.77f, 1.0e-6f);
    EXPECT_EQ (menuTexts().joinIntoString ("|"), "Default|Alpha|Bravo|Charlie|Delta");
    EXPECT_EQ (bar->presetCombo.getSelectedItemIndex(), 3);
    EXPECT_EQ (storedPosition(), 3);

    // A save after another addition writes the selected item's own file only.
    addPreset ("Aaa", 0.9f, 2.9f);
    const auto added = readBytes (folder.getChildFile ("Aaa.Qampreset"));
    click (bar->saveButton);
    letTheProcessorsTimersRun();
    EXPECT_NEAR (paramText (*readPreset (folder.getChildFile ("Charlie.Qampreset")), "wetdry").getFloatValue(), 0.77f, 1.0e-6f);
    EXPECT_NEAR (paramText (*readPreset (folder.getChildFile ("Aaa.Qampreset")), "wetdry").getFloatValue(), 0.9f, 1.0e-6f);
    EXPECT_EQ (bar->presetCombo.getText(), "Charlie");
    EXPECT_EQ (bar->presetCombo.getSelectedItemIndex(), 4);
    EXPECT_EQ (storedPosition(), 4);
}

// A pick of a file that loads nothing (one too large to read, one that holds
// no state block, one of another tree type) changes nothing: parameters, Q
// table, slots, dot and morph stay, and the menu shows the loaded preset.
namespace
{
    // Files under a preset's name that load nothing.
    struct Unloadable { const char* kind; juce::MemoryBlock bytes; };

    std::vector<Unloadable> unloadables()
    {
        return {
            { "above the size cap", paddedBlock (presetTree (0.2f, 0, 2.2f), PresetManager::maxPresetFileSize + 1) },
            { "no state block", [] { juce::MemoryBlock b; b.append ("not a preset", 12); return b; }() },
            { "another tree type", blockFromXml (presetXml ("2", {}, "Other")) },
        };
    }
}

TEST_F (PresetBar, APickThatLoadsNothingChangesNothing)
{
    // In a folder that stayed as the menu shows it, and in one where another
    // instance added a preset before Alpha between the load and the pick.
    for (const auto& bravo : unloadables())
    {
        for (const bool folderChanged : { false, true })
        {
            SCOPED_TRACE (juce::String (bravo.kind) + (folderChanged ? ", the folder changed" : ""));
            bar.reset();
            processor.reset();

            for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.Qampreset"))
                file.deleteFile();

            addFivePresets();
            writeBytes (folder.getChildFile ("Bravo.Qampreset"), bravo.bytes);
            makeProcessor();
            openBar();

            // Alpha loaded, then edited after the dot's quiet second: the dot is lit.
            pick (1);
            bar->timerCallback();
            setParameter (*processor, "wetdry", 0.9f);
            (void) bar->createComponentSnapshot (bar->getLocalBounds());
            ASSERT_EQ (bar->getRedDotState(), 1);
            bar->savedFlag = 0;
            bar->morphRescanRequest = 0;

            const auto allButPosition = [this] { return allParametersButPosition (*processor); };
            const auto parameters = allButPosition();
            const auto qTable = processor->qValuesRand.toArray();
            const auto slotA = processor->stateSlotA, slotB = processor->stateSlotB;
            const auto changes = processor->changeCounter.load();
            const auto reports = bar->comboChangeCount;
            const auto bravoBytes = readBytes (folder.getChildFile ("Bravo.Qampreset"));

            if (folderChanged)
                addPreset ("Aardvark", 0.05f, 2.05f);

            const auto alphaAt = folderChanged ? 2 : 1;

            auto expectNothingChanged = [&]
            {
                EXPECT_EQ (allButPosition(), parameters);
                EXPECT_EQ (processor->qValuesRand.toArray(), qTable);
                EXPECT_TRUE (processor->stateSlotA == slotA && processor->stateSlotB == slotB);
                EXPECT_EQ (processor->changeCounter.load(), changes);

                EXPECT_EQ (bar->getRedDotState(), 1);
                EXPECT_EQ (bar->savedFlag, 0);
                EXPECT_EQ (bar->morphRescanRequest, 0);
                EXPECT_EQ (bar->comboChangeCount, reports);
                EXPECT_EQ (bar->presetCombo.getSelectedItemIndex(), alphaAt);
                EXPECT_EQ (bar->presetCombo.getText(), "Alpha");
                EXPECT_EQ (bar->presetFiles[alphaAt], folder.getChildFile ("Alpha.Qampreset"));
                EXPECT_EQ (storedPosition(), alphaAt);
            };

            // Bravo as the menu shows it, one below Alpha.
            pick (2);
            letTheProcessorsTimersRun();
            expectNothingChanged();

            // Save writes the preset that is loaded, never the one picked.
            click (bar->saveButton);
            letTheProcessorsTimersRun();
            EXPECT_EQ (readBytes (folder.getChildFile ("Bravo.Qampreset")), bravoBytes);
            EXPECT_NEAR (paramText (*readPreset (folder.getChildFile ("Alpha.Qampreset")), "wetdry").getFloatValue(), 0.9f, 1.0e-6f);

            // The item that shows is Alpha's: picking it again reloads Alpha.
            setParameter (*processor, "wetdry", 0.5f);
            repickSelected();
            letTheProcessorsTimersRun();
            EXPECT_NEAR (wetDry(), 0.9f, 1.0e-6f);
            EXPECT_EQ (bar->getRedDotState(), 0);

            // And a readable pick still loads.
            pick (alphaAt + 2);
            EXPECT_NEAR (wetDry(), 0.3f, 1.0e-6f);
            EXPECT_EQ (bar->presetCombo.getText(), "Charlie");
            EXPECT_EQ (storedPosition(), alphaAt + 2);
        }
    }
}

TEST_F (PresetBar, PreviousAndNextStepOverFilesThatLoadNothing)
{
    for (const auto& bravo : unloadables())
    {
        SCOPED_TRACE (bravo.kind);
        bar.reset();
        processor.reset();

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.Qampreset"))
            file.deleteFile();

        addPreset ("Default", 0.0f, 2.0f);
        addPreset ("Alpha", 0.1f, 2.1f);
        writeBytes (folder.getChildFile ("Bravo.Qampreset"), bravo.bytes);
        addPreset ("Charlie", 0.3f, 2.3f);
        makeProcessor();
        openBar();

        // Each step loads the nearest preset beyond Bravo, and the report the
        // step posted (run by click) lands on it too.
        pick (1);
        click (bar->nextButton);
        EXPECT_EQ (bar->presetCombo.getSelectedItemIndex(), 3);
        EXPECT_NEAR (wetDry(), 0.3f, 1.0e-6f);
        EXPECT_EQ (storedPosition(), 3);

        click (bar->previousButton);
        EXPECT_EQ (bar->presetCombo.getSelectedItemIndex(), 1);
        EXPECT_NEAR (wetDry(), 0.1f, 1.0e-6f);
        EXPECT_EQ (storedPosition(), 1);

        // With nothing that loads before the end, a step changes nothing, and
        // its report does not reload the preset shown over the edits.
        folder.getChildFile ("Charlie.Qampreset").deleteFile();
        click (bar->nextButton);   // relists: Default, Alpha, Bravo
        setParameter (*processor, "wetdry", 0.8f);
        const auto parameters = allParameters (*processor);
        bar->savedFlag = 0;

        click (bar->nextButton);
        letTheProcessorsTimersRun();
        EXPECT_EQ (bar->presetCombo.getSelectedItemIndex(), 1);
        EXPECT_EQ (allParameters (*processor), parameters);
        EXPECT_EQ (bar->savedFlag, 0);

        // The list does not wrap: previous from Default does nothing either.
        pick (0);
        setParameter (*processor, "wetdry", 0.7f);
        click (bar->previousButton);
        letTheProcessorsTimersRun();
        EXPECT_EQ (bar->presetCombo.getSelectedItemIndex(), 0);
        EXPECT_NEAR (wetDry(), 0.7f, 1.0e-6f);
    }
}

TEST_F (PresetBar, AFileNamedOnlyByTheExtensionKeepsMenuAndListInStep)
{
    addPreset ("Default", 0.0f, 2.0f);
    addPreset ("", 0.6f, 2.6f);
    addPreset ("Alpha", 0.1f, 2.1f);
    makeProcessor();
    openBar();

    EXPECT_EQ (menuTexts().joinIntoString ("|"), "Default|.Qampreset|Alpha");

    pick (2);
    EXPECT_NEAR (wetDry(), 0.1f, 1.0e-6f);
    pick (1);
    EXPECT_NEAR (wetDry(), 0.6f, 1.0e-6f);
    EXPECT_EQ (bar->presetCombo.getSelectedItemIndex(), 1);
    EXPECT_EQ (storedPosition(), 1);
}

TEST_F (PresetBar, RedDotTimeline)
{
    addFivePresets();
    makeProcessor();
    openBar();
    auto paintBar = [this] { (void) bar->createComponentSnapshot (bar->getLocalBounds()); };

    // Opening: changes before the first tick never light the dot.
    setParameter (*processor, "wetdry", 0.5f);
    paintBar();
    letTheProcessorsTimersRun();
    EXPECT_EQ (bar->getRedDotState(), 0);

    bar->timerCallback();
    EXPECT_EQ (processor->changeCounter.load(), 0);
    paintBar();
    letTheProcessorsTimersRun();
    EXPECT_EQ (bar->getRedDotState(), 0);
    setParameter (*processor, "wetdry", 0.4f);
    paintBar();
    EXPECT_EQ (bar->getRedDotState(), 1);

    // A load lowers it and suspends it until the next tick.
    pick (2);
    EXPECT_EQ (bar->getRedDotState(), 0);
    setParameter (*processor, "wetdry", 0.3f);
    paintBar();
    letTheProcessorsTimersRun();
    EXPECT_EQ (bar->getRedDotState(), 0);
    bar->timerCallback();
    bar->timerCallback();   // a second tick does nothing more
    setParameter (*processor, "wetdry", 0.35f);
    paintBar();
    EXPECT_EQ (bar->getRedDotState(), 1);

    // A save lowers it without suspending it.
    click (bar->saveButton);
    paintBar();
    letTheProcessorsTimersRun();
    EXPECT_EQ (bar->getRedDotState(), 0);
    setParameter (*processor, "wetdry", 0.45f);
    paintBar();
    EXPECT_EQ (bar->getRedDotState(), 1);

    // The dot is what the tree says: another id, in capitals, or no child.
    auto extra = processor->treeState.state.getChildWithName ("EXTRA");
    extra.setProperty ("id", "REDDOTSTATE", nullptr).setProperty ("value", "0", nullptr);
    EXPECT_EQ (bar->getRedDotState(), 0);
    extra.setProperty ("value", "99999999999999999999", nullptr);
    EXPECT_EQ (bar->getRedDotState(), INT_MAX);
    extra.setProperty ("value", "x", nullptr);
    EXPECT_EQ (bar->getRedDotState(), 0);
    extra.setProperty ("id", "other", nullptr);
    EXPECT_EQ (bar->getRedDotState(), 9);
    processor->treeState.state.removeChild (extra, nullptr);
    EXPECT_EQ (bar->getRedDotState(), 9);
}

TEST_F (PresetBar, TreeEditsDoNotRaceTheHostsStateCalls)
{
    addFivePresets();
    makeProcessor();
    openBar();

    juce::MemoryBlock preset = readBytes (folder.getChildFile ("Alpha.Qampreset"));
    std::atomic<bool> stop { false };

    std::thread host ([&]
    {
        juce::MemoryBlock block;

        while (! stop.load())
        {
            processor->getStateInformation (block);
            processor->setStateInformation (preset.getData(), (int) preset.getSize());
        }
    });

    for (int i = 0; i < 400; ++i)
    {
        bar->setRedDotState (i % 2);
        bar->setPresetNameIntoParameters ("Name " + juce::String (i));
        (void) bar->getRedDotState();
    }

    stop = true;
    host.join();
    EXPECT_TRUE (processor->treeState.state.getChildWithName ("EXTRA").isValid());
}

//==============================================================================
// The factory presets in a real editor at its design size

namespace
{
    // An editor on a fresh instance whose preset folder holds the factory
    // presets as the installer puts them there.
    class FactoryPresetsInTheBar : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const auto factory = juce::File (KERROW_QAM_SOURCE_DIR).getChildFile ("resources/presets");

            for (const auto& file : factory.findChildFiles (juce::File::findFiles, false, "*.Qampreset"))
                ASSERT_TRUE (file.copyFileTo (holder.presetFolder().getChildFile (file.getFileName())));

            holder.makeProcessor();
            holder.open (960, 600);
            bar().stopTimer();   // the test ticks it

            // What opening posted, and the panel's short timers (the morph's
            // look, the meter), have run: none of it may light the dot.
            ASSERT_TRUE (testsupport::pumpPastTimers (60));
        }

        PresetManagerGui& bar()    { return holder.panel().presetBar; }

        // Pixels of the red dot's corner that are the dot's red, as the bar
        // shows them inside the panel.
        int redPixelsInTheDotsCorner()
        {
            const auto image = bar().createComponentSnapshot (bar().getLocalBounds(), true, 1.0f);
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
            const auto d = bar().getWidth() / 40;
            int red = 0;

            for (int y = 0; y < d; ++y)
                for (int x = 0; x < d; ++x)
                {
                    const auto c = pixels.getPixelColour (x, y);
                    red += (c.getRed() > 120 && c.getRed() > 2 * c.getGreen() && c.getRed() > 2 * c.getBlue()) ? 1 : 0;
                }

            return red;
        }

        EditorHolder holder;
    };
}

TEST_F (FactoryPresetsInTheBar, AFreshInstanceOpensWithoutTheRedDotAndAChangeStillLightsIt)
{
    ASSERT_EQ (bar().getWidth(), 200);
    ASSERT_GE (bar().presetCombo.getNumItems(), 6);
    EXPECT_EQ (bar().presetCombo.getText(), "Default");

    // The panel's timers and the processor's do not light it later either;
    // the bar's tick, which ends its quiet time, is the test's.
    holder.letTimersRun (EditorHolder::presetBarTickMs);
    EXPECT_EQ (bar().getRedDotState(), 0);
    EXPECT_EQ (redPixelsInTheDotsCorner(), 0);

    // What opening brought about is dropped at the tick; a change after it counts.
    bar().timerCallback();
    setParameter (holder.proc(), "wetdry", 0.3f);
    EXPECT_GT (redPixelsInTheDotsCorner(), 5);
    EXPECT_EQ (bar().getRedDotState(), 1);
}

TEST_F (FactoryPresetsInTheBar, EveryNameShowsWholeInTheMenu)
{
    auto& combo = bar().presetCombo;
    juce::Label* label = nullptr;

    for (auto* child : combo.getChildren())
        if (auto* l = dynamic_cast<juce::Label*> (child))
            label = l;

    ASSERT_NE (label, nullptr);

    for (int i = 0; i < combo.getNumItems(); ++i)
    {
        combo.setSelectedItemIndex (i, juce::dontSendNotification);
        const auto name = combo.getItemText (i);
        SCOPED_TRACE (name.toStdString());

        // Shown as it is: neither squeezed nor cut to an ellipsis.
        const auto textArea = label->getBorderSize().subtractedFrom (label->getLocalBounds());
        EXPECT_EQ (label->getText(), name);
        EXPECT_LE (label->getFont().getStringWidthFloat (name), (float) textArea.getWidth());

        keepPicture (bar().createComponentSnapshot (bar().getLocalBounds(), true, 1.0f),
                     "factory_preset_" + juce::String (i), true);
    }
}
