/*
 * Checks, against a temporary preset folder and a real processor, how the morph target menu reads
 * and writes the target kept in the processor's EXTRA2 child. A test puts a target into the state,
 * builds the menu over it, lets messages and timers run, then compares the selection, the
 * morphChanged flag and the state. Opening must leave flag and state alone, while a pick or a
 * repick must store the name and raise the flag. The state has to be prepared before the menu is
 * built, since the opening is what reads it.
 */
#include "EditorTestSupport.h"
#include "Morphing.h"

#include <gtest/gtest.h>

using namespace editortest;
using namespace presettest;

namespace
{
    class MorphTargetMenu : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            folder.createDirectory();

            const char* names[] = { "Default", "Alpha", "Bravo", "Charlie" };
            for (int i = 0; i < 4; ++i)
                writePreset (folder, juce::String (names[i]) + ".Qampreset", presetTree (0.1f * (float) i, 0, 2.0f));

            processor = std::make_unique<GrendalAudioProcessor>();
        }

        void TearDown() override
        {
            // The menu was built on a reference to the processor, so it goes first.
            menu.reset();
            processor.reset();
        }

        // Overwrites both properties of the one child, so each call replaces the target of the
        // call before; the nullptr arguments mean no undo manager.
        void storeTarget (const juce::var& id, const juce::var& name)
        {
            auto child = processor->treeState.state.getOrCreateChildWithName ("EXTRA2", nullptr);
            child.setProperty ("id", id, nullptr).setProperty ("value", name, nullptr);
        }

        void openMenu()
        {
            menu = std::make_unique<Morphing> (*processor);
            menu->setSize (140, 20);

            // Whatever the opening posted has run: it must have stored and
            // flagged nothing.
            ASSERT_TRUE (testsupport::drainMessages (2));
        }

        // Declared first because folder is initialised from it, and so destroyed last, after the
        // processor and the menu.
        testsupport::ScopedSharedDocuments documents;
        const juce::File folder = documents.getPresetFolder();
        std::unique_ptr<GrendalAudioProcessor> processor;
        std::unique_ptr<Morphing> menu;
    };
}

TEST_F (MorphTargetMenu, OpensOnTheStoredNameIgnoringCaseAndLeavesTheStateAsItWas)
{
    // Opening is no edit: the stored target is shown (the first preset when
    // no listed preset has its name), never written back, and the morph is
    // not asked to follow.
    struct Case { const char* id; const char* stored; int selected; const char* name; };
    // The third column is a zero-based position, the last what getMorphPresetName returns: the
    // stored spelling, so "charlie" stays lower case though it selects Charlie at 3.
    const Case cases[] = {
        { "morphpresetindex", "Bravo",   2, "Bravo" },
        { "MorphPresetIndex", "charlie", 3, "charlie" },   // the id and the name ignore case
        { "morphpresetindex", "default", 0, "default" },
        { "morphpresetindex", "Nowhere", 0, "Nowhere" },   // no such preset: the first is shown
        { "otherid",          "Bravo",   0, "Default" },   // another id: "Default"
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        storeTarget (c.id, c.stored);
        openMenu();
        letTheProcessorsTimersRun();

        EXPECT_EQ (menu->morphCombo.getSelectedItemIndex(), c.selected);
        EXPECT_EQ (menu->morphChanged, 0);
        EXPECT_EQ (childProperty (*processor, "EXTRA2", "id"), c.id);
        EXPECT_EQ (childProperty (*processor, "EXTRA2", "value"), c.stored);
        EXPECT_EQ (menu->getMorphPresetName(), c.name);
        menu.reset();
    }

    // No child at all: "Default", and none is made.
    processor->treeState.state.removeChild (processor->treeState.state.getChildWithName ("EXTRA2"), nullptr);
    openMenu();
    letTheProcessorsTimersRun();
    EXPECT_EQ (menu->getMorphPresetName(), "Default");
    EXPECT_EQ (menu->morphCombo.getSelectedItemIndex(), 0);
    // Checked after getMorphPresetName, so reading the name is covered as well as opening.
    EXPECT_FALSE (processor->treeState.state.getChildWithName ("EXTRA2").isValid());
}

TEST_F (MorphTargetMenu, PickAndRepickStoreTheTargetAndFlagTheMorph)
{
    openMenu();
    menu->morphChanged = 0;

    menu->morphCombo.setSelectedItemIndex (2, juce::sendNotificationAsync);
    ASSERT_TRUE (testsupport::pumpUntil ("the menu's report of the pick", [this] { return menu->morphChanged != 0; }));
    EXPECT_EQ (menu->morphChanged, 1);
    EXPECT_EQ (childProperty (*processor, "EXTRA2", "value"), "Bravo");

    // Cleared again so that the 1 expected below can only come from the repick, which stores the
    // same name.
    menu->morphChanged = 0;
    bool ran = false;

    for (juce::PopupMenu::MenuItemIterator it (*menu->morphCombo.getRootMenu()); it.next();)
    {
        if (it.getItem().action == nullptr)
            continue;

        // Only the selected item carries an action; item ids start at 1, so position 2 has id 3.
        EXPECT_EQ (it.getItem().itemID, 3);
        it.getItem().action();
        ran = true;
    }

    EXPECT_TRUE (ran);
    EXPECT_EQ (menu->morphChanged, 1);
    EXPECT_EQ (childProperty (*processor, "EXTRA2", "value"), "Bravo");

    // The menu lists the folder twice on every scan, stamping positions only.
    const auto xml = readPreset (folder.getChildFile ("Charlie.Qampreset"));
    // Charlie is fourth in the list, hence position 3 counted from 0.
    EXPECT_EQ (paramText (*xml, "pIndex").getIntValue(), 3);
}

TEST_F (MorphTargetMenu, AnEmptyFolderShowsNothingAndStoresNothing)
{
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.Qampreset"))
        file.deleteFile();

    storeTarget ("morphpresetindex", "Bravo");
    openMenu();
    letTheProcessorsTimersRun();
    // -1 is the combo box's index for no selection.
    EXPECT_EQ (menu->morphCombo.getSelectedItemIndex(), -1);
    EXPECT_EQ (menu->morphChanged, 0);
    EXPECT_EQ (childProperty (*processor, "EXTRA2", "value"), "Bravo");
    EXPECT_EQ (menu->getTargetFile(), juce::File());
}
