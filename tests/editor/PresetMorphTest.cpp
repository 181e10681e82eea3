// A preset loads as it was saved; the morph blends only from the preset the
// bar stands on; a host's restore supersedes whatever the editor had yet to
// carry out; a restored state plays its own random Q table. The editor is on
// screen: its paint carries out what the bar and the menus ask for.

#include "EditorTestSupport.h"
#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

using namespace editortest;
using namespace presettest;

namespace
{
    using P = GrendalAudioProcessor;

    juce::String morphAt (const char* position)    { return "<PARAM id=\"morphS\" value=\"" + juce::String (position) + "\"/>"; }
    juce::String targetNamed (const char* name)    { return "<EXTRA2 id=\"morphpresetindex\" value=\"" + juce::String (name) + "\"/>"; }
    juce::String randOn()                          { return "<PARAM id=\"abtn\" value=\"0\"/><PARAM id=\"randbtn\" value=\"1\"/>"; }

    // Default, Alpha, Bravo, Charlie (wet/dry 0, 0.1, 0.2, 0.3, each saved with
    // the morph at 0), and the project a user saved: Alpha loaded, Charlie as
    // the target, the morph at 0.3, wet/dry then turned to 0.234.
    class PresetMorph : public ::testing::Test
    {
    protected:
        void SetUp() override    { writePresetsAndProject(); }

        // Also between the cases of a table, which damage or remove presets.
        void writePresetsAndProject()
        {
            const char* names[] = { "Default", "Alpha", "Bravo", "Charlie" };

            for (int i = 0; i < 4; ++i)
                addPreset (names[i], 0.1f * (float) i, morphAt ("0"));

            auto tree = readPreset (file ("Alpha"));
            setValue (*tree, "pIndex", "1");
            setValue (*tree, "morphS", "0.3");
            setValue (*tree, "wetdry", "0.234");
            auto* target = tree->createNewChildElement ("EXTRA2");
            target->setAttribute ("id", "morphpresetindex");
            target->setAttribute ("value", "Charlie");
            StateBlock::writeXml (*tree, project);
        }

        void TearDown() override
        {
            holder.takeOffScreen();
        }

        juce::File file (const juce::String& name) const    { return holder.presetFolder().getChildFile (name + ".Qampreset"); }

        void addPreset (const juce::String& name, float wetDry, const juce::String& extra, float q = 2.0f)
        {
            holder.addPreset (name, presetTree (wetDry, 0, q, extra + "<PRESETNAME id=\"" + name + "\" value=\"0\"/>"));
        }

        static void setValue (juce::XmlElement& tree, const juce::String& id, const juce::String& value)
        {
            for (auto* child : tree.getChildWithTagNameIterator ("PARAM"))
                if (child->getStringAttribute ("id") == id)
                    child->setAttribute ("value", value);
        }

        FilterBankGui& openOnScreen()
        {
            holder.openOnScreen();
            settle();
            return holder.panel();
        }

        void settle()    { holder.settle(); }

        // What the user does: a pick in a menu, reported as the menu reports it.
        void pick (int index)          { holder.panel().presetBar.presetCombo.setSelectedItemIndex (index, juce::sendNotificationAsync); settle(); }
        void pickTarget (int index)    { holder.panel().morphTargetMenu.morphCombo.setSelectedItemIndex (index, juce::sendNotificationAsync); settle(); }
        void drag (double t)           { holder.panel().morphSlider.setValue (t, juce::sendNotificationSync); settle(); }

        float value (const juce::String& id)    { return parameter (holder.proc(), id); }

        void restoreProject()    { holder.proc().setStateInformation (project.getData(), (int) project.getSize()); }

        // The host restores the project on a thread of its own or on the
        // message thread; what it restored is read back before anything else
        // runs, then the editor goes on.
        juce::String restoreProjectAsTheHost (bool onHostThread)
        {
            if (onHostThread)
                std::thread ([this] { restoreProject(); }).join();
            else
                restoreProject();

            const auto restored = testsupport::saveText (holder.proc());
            settle();
            return restored;
        }

        // Alpha loaded, Charlie the target, the morph dragged to 0.3.
        void blendAlphaTowardCharlie()
        {
            pick (1);
            pickTarget (3);
            drag (0.3);
            ASSERT_NEAR (value (P::paramWetDry), 0.16f, 1.0e-6f);
        }

        EditorHolder holder;
        juce::MemoryBlock project;
    };

    // Every PARAM value a preset file stores, as the parameter it sets holds it.
    ::testing::AssertionResult standsAsStored (GrendalAudioProcessor& processor, const juce::File& preset)
    {
        const auto tree = readPreset (preset);

        if (tree == nullptr)
            return ::testing::AssertionFailure() << "no preset in " << preset.getFileName();

        int checked = 0;

        for (auto* child : tree->getChildWithTagNameIterator ("PARAM"))
        {
            const auto id = child->getStringAttribute ("id");
            auto* parameterObject = processor.treeState.getParameter (id);

            if (parameterObject == nullptr)
                continue;

            const auto stored = parameterObject->convertFrom0to1 (parameterObject->convertTo0to1 ((float) child->getDoubleAttribute ("value")));

            if (std::abs (parameter (processor, id) - stored) > 1.0e-6f)
                return ::testing::AssertionFailure() << id << " is " << parameter (processor, id) << ", stored " << stored;

            ++checked;
        }

        return ::testing::AssertionSuccess() << checked << " parameters";
    }
}

//==============================================================================
TEST_F (PresetMorph, APresetSavedWithTheMorphAwayFromZeroLoadsAsSaved)
{
    enum class Save { underANewName, overTheCurrentPreset };

    for (const auto how : { Save::underANewName, Save::overTheCurrentPreset })
    {
        SCOPED_TRACE (how == Save::underANewName ? "save under a new name" : "save over the current preset");
        holder.close();
        auto& panel = openOnScreen();
        blendAlphaTowardCharlie();

        const auto saved = how == Save::underANewName ? file ("T1") : file ("Alpha");

        if (how == Save::underANewName)
        {
            panel.presetBar.buttonClicked (&panel.presetBar.saveAsButton);
            answerSave (*holder.dialogs, saved);
        }
        else
        {
            panel.presetBar.buttonClicked (&panel.presetBar.saveButton);
        }

        settle();
        ASSERT_TRUE (standsAsStored (holder.proc(), saved));

        pick (0);
        pick (panel.presetBar.presetFiles.indexOf (saved));
        holder.letTimersRun();
        ASSERT_EQ (panel.presetBar.presetCombo.getText(), saved.getFileNameWithoutExtension());

        EXPECT_TRUE (standsAsStored (holder.proc(), saved));
        EXPECT_NEAR (value (P::paramWetDry), 0.16f, 1.0e-6f);
        EXPECT_NEAR (value (P::paramMorphingSlider), 0.3f, 1.0e-6f);
        EXPECT_EQ (panel.morphTargetMenu.morphCombo.getText(), "Charlie");
        EXPECT_EQ (panel.presetBar.getRedDotState(), 0);

        // The morph still works from there: the stored blend is its start.
        drag (1.0);
        EXPECT_NEAR (value (P::paramWetDry), 0.3f, 1.0e-6f);
    }
}

TEST_F (PresetMorph, APresetThatStoresNoMorphPositionIsBlendedWhereTheSliderStands)
{
    // No "morphS" in the file: the slider stays, and the new preset is
    // blended there toward the target it names.
    holder.addPreset ("Echo", presetTree (0.15f, 0, 2.0f, targetNamed ("Charlie")));
    auto& panel = openOnScreen();
    pick (1);
    drag (0.5);

    pick (panel.presetBar.presetFiles.indexOf (file ("Echo")));
    holder.letTimersRun();
    EXPECT_NEAR (value (P::paramMorphingSlider), 0.5f, 1.0e-6f);
    EXPECT_NEAR (value (P::paramWetDry), 0.225f, 1.0e-6f);

    // A new target blends too.
    pickTarget (2);
    EXPECT_NEAR (value (P::paramWetDry), 0.175f, 1.0e-6f);
}

// A pick whose preset names the target already chosen is blended there too,
// and the loaded state is in both A/B slots with A active.
TEST_F (PresetMorph, APickThatKeepsTheTargetIsBlendedWhereTheSliderStands)
{
    holder.addPreset ("Echo", presetTree (0.15f, 0, 2.0f, targetNamed ("Charlie")));
    holder.addPreset ("Foxtrot", presetTree (0.05f, 0, 2.0f, targetNamed ("Charlie")));
    auto& panel = openOnScreen();
    pick (panel.presetBar.presetFiles.indexOf (file ("Echo")));
    drag (0.5);
    ASSERT_EQ (panel.morphTargetMenu.morphCombo.getText(), "Charlie");

    pick (panel.presetBar.presetFiles.indexOf (file ("Foxtrot")));
    holder.letTimersRun();
    EXPECT_EQ (panel.morphTargetMenu.morphCombo.getText(), "Charlie");
    EXPECT_NEAR (value (P::paramMorphingSlider), 0.5f, 1.0e-6f);
    EXPECT_NEAR (value (P::paramWetDry), 0.175f, 1.0e-6f);
    EXPECT_NEAR (panel.wetDryKnob.getValue(), 0.175, 1.0e-6);
    EXPECT_EQ (holder.proc().activeStateSlot, 1);
}

//==============================================================================
// The project's preset (Alpha) can no longer be read: gone, too large, or no
// preset at all; before the editor opens or while it is open.
TEST_F (PresetMorph, WithItsPresetUnreadableTheMorphMovesNoKnob)
{
    const char* damages[] = { "gone", "too large", "no preset" };

    for (const auto* damage : damages)
    {
        for (const bool whileOpen : { false, true })
        {
            SCOPED_TRACE (juce::String (damage) + (whileOpen ? ", while open" : ", before opening"));
            writePresetsAndProject();
            holder.close();
            auto& processor = holder.makeProcessor();
            restoreProject();

            const auto damageAlpha = [&]
            {
                if (juce::String (damage) == "gone")
                    file ("Alpha").deleteFile();
                else if (juce::String (damage) == "too large")
                    writeBytes (file ("Alpha"), paddedBlock (presetTree (0.1f, 1, 2.0f), PresetManager::maxPresetFileSize + 1));
                else
                    file ("Alpha").replaceWithText ("not a state block");
            };

            if (! whileOpen)
                damageAlpha();

            auto& panel = openOnScreen();

            if (whileOpen)
                damageAlpha();

            const auto knobValues = [&processor]
            {
                juce::Array<float> values;

                for (const auto* id : { &P::paramLowPass, &P::paramHighPass, &P::paramWetDry, &P::paramOutputGain,
                                        &P::paramLeftDelay, &P::paramRightDelay })
                    values.add (parameter (processor, *id));

                for (const auto* id : P::bandParameterIds)
                    values.add (parameter (processor, *id));

                return values;
            };

            const auto before = knobValues();
            const auto wetDryKnob = panel.wetDryKnob.getValue();

            panel.morphSlider.setValue (0.6, juce::sendNotificationSync);
            EXPECT_EQ (panel.wetDryKnob.getValue(), wetDryKnob);
            settle();
            holder.letTimersRun();

            EXPECT_NEAR (value (P::paramMorphingSlider), 0.6f, 1.0e-6f);
            EXPECT_EQ (knobValues(), before);
            EXPECT_EQ (panel.presetBar.presetCombo.getText(), "Alpha");
        }
    }
}

TEST_F (PresetMorph, StepsGoOnFromThePlaceOfAPresetWhoseFileHasGone)
{
    struct Case { int direction; const char* lands; float wetDry; };

    for (const auto c : { Case { 1, "Bravo", 0.2f }, Case { -1, "Default", 0.0f } })
    {
        SCOPED_TRACE (c.lands);
        writePresetsAndProject();
        holder.close();
        holder.makeProcessor();
        restoreProject();
        file ("Alpha").deleteFile();

        auto& panel = openOnScreen();
        ASSERT_EQ (panel.presetBar.presetCombo.getText(), "Alpha");
        ASSERT_EQ (panel.presetBar.presetCombo.getSelectedItemIndex(), -1);

        panel.presetBar.buttonClicked (c.direction > 0 ? &panel.presetBar.nextButton : &panel.presetBar.previousButton);
        settle();

        EXPECT_EQ (panel.presetBar.presetCombo.getText(), c.lands);
        EXPECT_NEAR (value (P::paramWetDry), c.wetDry, 1.0e-6f);
    }
}

//==============================================================================
// A host restore that lands after a pick, before the paint and the reports
// that carry the pick out, on the host's thread or on the message thread.
TEST_F (PresetMorph, AHostRestoreSupersedesWhatAPickLeftUndone)
{
    enum class Pick { preset, target };

    for (const auto what : { Pick::preset, Pick::target })
    {
        for (const bool onHostThread : { true, false })
        {
            SCOPED_TRACE (juce::String (what == Pick::preset ? "preset pick" : "target pick")
                          + (onHostThread ? ", host thread" : ", message thread"));
            holder.close();
            auto& panel = openOnScreen();
            auto& processor = holder.proc();
            blendAlphaTowardCharlie();

            // Bravo: the preset loads at once and leaves its morph to the next
            // paint; the target posts its report.
            if (what == Pick::preset)
                panel.presetBar.presetCombo.setSelectedItemIndex (2, juce::sendNotificationSync);
            else
                panel.morphTargetMenu.morphCombo.setSelectedItemIndex (2, juce::sendNotificationAsync);

            const auto restored = restoreProjectAsTheHost (onHostThread);
            holder.letTimersRun();

            EXPECT_EQ (testsupport::saveText (processor), restored);
            EXPECT_NEAR (value (P::paramWetDry), 0.234f, 1.0e-6f);
            EXPECT_EQ (childProperty (processor, "EXTRA2", "value"), "Charlie");
            EXPECT_EQ (panel.presetBar.presetCombo.getText(), "Alpha");
            EXPECT_EQ (panel.morphTargetMenu.morphCombo.getText(), "Charlie");

            // What the user does after the restore works as before.
            drag (1.0);
            EXPECT_NEAR (value (P::paramWetDry), 0.3f, 1.0e-6f);
        }
    }
}

TEST_F (PresetMorph, AMorphMoveNotYetCarriedOutIsSupersededByAHostRestore)
{
    for (const bool onHostThread : { true, false })
    {
        SCOPED_TRACE (onHostThread ? "host thread" : "message thread");
        holder.close();
        auto& panel = openOnScreen();
        auto& processor = holder.proc();
        blendAlphaTowardCharlie();

        // The morph moves the knobs at once, their parameters a moment later;
        // the host restores in between.
        panel.morphSlider.setValue (0.8, juce::sendNotificationSync);
        panel.followMorph();
        ASSERT_NEAR (panel.wetDryKnob.getValue(), 0.26, 1.0e-6);

        const auto restored = restoreProjectAsTheHost (onHostThread);
        holder.letTimersRun();

        EXPECT_EQ (testsupport::saveText (processor), restored);
        EXPECT_NEAR (value (P::paramWetDry), 0.234f, 1.0e-6f);
        EXPECT_NEAR (panel.wetDryKnob.getValue(), 0.234, 1.0e-6);

        drag (0.0);
        EXPECT_NEAR (value (P::paramWetDry), 0.1f, 1.0e-6f);
    }
}

//==============================================================================
// The editor's own restores bring their random Q tables: a pick, and the A/B
// switch between slots that hold different ones. Rand is pressed by no restore.
TEST_F (PresetMorph, PickedPresetsAndABSlotsPlayTheirOwnRandomTables)
{
    addPreset ("Rand1", 0.4f, randOn(), 2.5f);
    addPreset ("Rand2", 0.5f, randOn(), 3.5f);
    auto& panel = openOnScreen();
    auto& processor = holder.proc();
    processor.editorReady = 1;

    const auto& files = panel.presetBar.presetFiles;

    for (const auto* name : { "Rand1", "Rand2" })
    {
        SCOPED_TRACE (name);
        pick (files.indexOf (file (name)));

        // Rand is lit and the editor ready: nothing draws later either.
        holder.letTimersRun();
        const auto table = qTableFor (juce::String (name) == "Rand1" ? 2.5f : 3.5f);
        EXPECT_EQ (processor.getActiveQTable(), table);
        EXPECT_EQ (processor.qValuesRand.toArray(), table);
        EXPECT_TRUE (testsupport::saveText (processor).contains ("QVALUES13"));
    }

    // Slot B holds Rand1's state, slot A (active) Rand2's.
    juce::MemoryBlock rand1;
    PresetManager::readPresetFile (file ("Rand1"), rand1);
    processor.stateSlotB = rand1;

    for (const auto [toA, q] : { std::pair { false, 2.5f }, std::pair { true, 3.5f }, std::pair { false, 2.5f } })
    {
        panel.abToggle.setToggleState (toA, juce::dontSendNotification);
        panel.buttonClicked (&panel.abToggle);
        settle();
        holder.letTimersRun();
        EXPECT_EQ (processor.getActiveQTable(), qTableFor (q)) << (toA ? "A" : "B");
        EXPECT_EQ (processor.qValuesRand.toArray(), qTableFor (q)) << (toA ? "A" : "B");
    }
}

//==============================================================================
// The host moves the morph just before or just after its own restore, with the
// window open, before the message thread has run: the slider then shows only
// the latest position. A move after the restore began is carried out (the
// knobs follow it); one before it is superseded by the restored state.
TEST_F (PresetMorph, AHostMorphMoveAfterItsRestoreIsCarriedOutAndOneBeforeItIsSuperseded)
{
    enum class Thread { hosts, message };

    struct Case { bool moveAfterRestore; Thread restoreOn, moveOn; float morph, wetDry; };

    // Alpha (0.1) toward Charlie (0.3); the project: the morph at 0.3, wet/dry 0.234.
    const Case cases[] {
        { true,  Thread::hosts,   Thread::hosts,   1.0f, 0.3f },
        { true,  Thread::hosts,   Thread::message, 1.0f, 0.3f },
        { true,  Thread::message, Thread::hosts,   1.0f, 0.3f },
        { true,  Thread::message, Thread::message, 1.0f, 0.3f },
        { false, Thread::hosts,   Thread::hosts,   0.3f, 0.234f },
        { false, Thread::message, Thread::hosts,   0.3f, 0.234f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.moveAfterRestore ? "move after" : "move before")
                      + (c.restoreOn == Thread::hosts ? ", restore on the host's thread" : ", restore on the message thread")
                      + (c.moveOn == Thread::hosts ? ", move on the host's thread" : ", move on the message thread"));
        holder.close();
        auto& panel = openOnScreen();
        blendAlphaTowardCharlie();
        drag (0.5);
        ASSERT_NEAR (value (P::paramWetDry), 0.2f, 1.0e-6f);

        const auto restore = [&]
        {
            if (c.restoreOn == Thread::hosts)
                std::thread ([this] { restoreProject(); }).join();
            else
                restoreProject();
        };

        const auto move = [&]
        {
            const auto to = c.moveAfterRestore ? 1.0f : 0.8f;

            if (c.moveOn == Thread::hosts)
                std::thread ([this, to] { setParameter (holder.proc(), P::paramMorphingSlider, to); }).join();
            else
                setParameter (holder.proc(), P::paramMorphingSlider, to);
        };

        if (c.moveAfterRestore)
        {
            restore();
            move();
        }
        else
        {
            move();
            restore();
        }

        settle();
        holder.letTimersRun();

        EXPECT_NEAR (value (P::paramMorphingSlider), c.morph, 1.0e-6f);
        EXPECT_NEAR (panel.morphSlider.getValue(), (double) c.morph, 1.0e-6);
        EXPECT_NEAR (value (P::paramWetDry), c.wetDry, 1.0e-6f);
        EXPECT_NEAR (panel.wetDryKnob.getValue(), (double) c.wetDry, 1.0e-6);
        EXPECT_EQ (panel.presetBar.presetCombo.getText(), "Alpha");
        EXPECT_EQ (panel.morphTargetMenu.morphCombo.getText(), "Charlie");

        // And the morph goes on from there.
        drag (0.0);
        EXPECT_NEAR (value (P::paramWetDry), 0.1f, 1.0e-6f);
    }
}

//==============================================================================
// Moves and restores in every order, with the window on screen: once no
// restore is under way, the knobs stand where the latest of them puts them.
// Alpha (wet/dry 0.1) blends toward Charlie (0.3); the project restores the
// morph at 0.3 with wet/dry 0.234.
namespace
{
    // Holds a restore on its own thread partway, at its change of wet/dry
    // (before it sets the morph, the last parameter), until released.
    struct RestoreHeld : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String&, float) override
        {
            if (std::this_thread::get_id() != restorer.load())
                return;

            reached.signal();
            release.wait (10000);
        }

        std::atomic<std::thread::id> restorer {};
        juce::WaitableEvent reached, release;
    };
}

TEST_F (PresetMorph, TheLatestMoveOrRestoreDecidesWhereTheKnobsStand)
{
    auto hostMove = [this] (float to) { std::thread ([this, to] { setParameter (holder.proc(), P::paramMorphingSlider, to); }).join(); };
    auto messageMove = [this] (float to) { setParameter (holder.proc(), P::paramMorphingSlider, to); };
    auto hostRestore = [this] { std::thread ([this] { restoreProject(); }).join(); };

    // A restore on the host's thread that stops partway; `meanwhile` runs on
    // this thread before it goes on. The restore then sets the morph after the
    // move, which still came after the restore began: the move stands.
    auto restoreWith = [this] (const std::function<void()>& meanwhile)
    {
        RestoreHeld held;
        auto& state = holder.proc().treeState;
        state.addParameterListener (P::paramWetDry, &held);

        std::thread host ([&] { held.restorer = std::this_thread::get_id(); restoreProject(); });
        const bool reached = held.reached.wait (10000);
        EXPECT_TRUE (reached);
        EXPECT_TRUE (holder.proc().arrivals.restoreUnderWay());

        meanwhile();
        held.release.signal();
        host.join();
        state.removeParameterListener (P::paramWetDry, &held);
    };

    // Slot B: a state that holds the morph at 0.9 with wet/dry 0.05 of its own.
    auto slotAtNinety = [this]
    {
        auto tree = readPreset (file ("Alpha"));
        setValue (*tree, "pIndex", "1");
        setValue (*tree, "morphS", "0.9");
        setValue (*tree, "wetdry", "0.05");
        juce::MemoryBlock slot;
        StateBlock::writeXml (*tree, slot);
        holder.proc().stateSlotB = slot;
    };

    auto switchToB = [this]
    {
        auto& panel = holder.panel();
        panel.abToggle.setToggleState (false, juce::dontSendNotification);
        panel.buttonClicked (&panel.abToggle);
    };

    struct Case { const char* order; std::function<void()> events; float morph, wetDry; };

    const Case cases[] {
        { "the user drags while a host restore is under way",
          [&] { restoreWith ([&] { holder.panel().morphSlider.setValue (0.9, juce::sendNotificationSync); }); }, 0.9f, 0.28f },
        { "the host automates while its restore is under way",
          [&] { restoreWith ([&] { hostMove (0.9f); }); }, 0.9f, 0.28f },
        { "a host restore, then away and back to its position on the host's thread",
          [&] { hostRestore(); hostMove (1.0f); hostMove (0.3f); }, 0.3f, 0.16f },
        { "a host restore, then away and back on the host's thread",
          [&] { hostRestore(); hostMove (0.7f); hostMove (0.2f); hostMove (0.7f); }, 0.7f, 0.24f },
        { "a restore on the message thread, then two moves in one turn",
          [&] { restoreProject(); messageMove (1.0f); messageMove (0.3f); }, 0.3f, 0.16f },
        { "a restore on the message thread, then away and back in one turn",
          [&] { restoreProject(); messageMove (0.7f); messageMove (0.2f); messageMove (0.7f); }, 0.7f, 0.24f },
        { "an A/B switch after a host move not yet carried out",
          [&] { hostRestore(); settle(); slotAtNinety(); hostMove (0.9f); switchToB(); }, 0.9f, 0.05f },
        { "a pick after a host move not yet carried out",
          [&] { hostMove (0.9f); holder.panel().presetBar.presetCombo.setSelectedItemIndex (2, juce::sendNotificationSync); }, 0.0f, 0.2f },
        { "two restores with a move between",
          [&] { hostRestore(); hostMove (0.9f); hostRestore(); }, 0.3f, 0.234f },
        { "a restore that holds the moved position",
          [&] { hostMove (0.3f); hostRestore(); }, 0.3f, 0.234f },
        { "a move before and one after the same restore",
          [&] { hostMove (0.8f); hostRestore(); hostMove (1.0f); }, 1.0f, 0.3f },
        { "a move with the window closed, then opened",
          [&] { holder.takeOffScreen(); holder.close(); hostMove (0.9f); openOnScreen(); }, 0.9f, 0.2f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.order);
        writePresetsAndProject();
        holder.close();
        auto& opened = openOnScreen();
        juce::ignoreUnused (opened);
        blendAlphaTowardCharlie();
        drag (0.5);
        ASSERT_NEAR (value (P::paramWetDry), 0.2f, 1.0e-6f);

        c.events();
        settle();
        holder.letTimersRun();

        auto& panel = holder.panel();
        EXPECT_NEAR (value (P::paramMorphingSlider), c.morph, 1.0e-6f);
        EXPECT_NEAR (panel.morphSlider.getValue(), (double) c.morph, 1.0e-6);
        EXPECT_NEAR (value (P::paramWetDry), c.wetDry, 1.0e-6f);
        EXPECT_NEAR (panel.wetDryKnob.getValue(), (double) c.wetDry, 1.0e-6);

        // And the morph goes on from there.
        drag (0.0);
        EXPECT_NEAR (value (P::paramWetDry), panel.presetBar.presetCombo.getText() == "Bravo" ? 0.2f : 0.1f, 1.0e-6f);
    }
}

// The host automates the morph many times on a thread of its own while
// restores arrive on another and the message thread runs: the knobs end at the
// blend of the last position, which comes after the last restore.
TEST_F (PresetMorph, AutomationRacingRestoresEndsAtTheBlendOfItsLastPosition)
{
    openOnScreen();
    blendAlphaTowardCharlie();

    std::atomic<bool> restoring { true };
    std::thread restores ([&]
    {
        for (int i = 0; i < 20; ++i)
        {
            restoreProject();
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
        }

        restoring = false;
    });

    std::thread automation ([&]
    {
        juce::Random random (7);

        while (restoring.load())
            setParameter (holder.proc(), P::paramMorphingSlider, (float) random.nextInt (1001) / 1000.0f);
    });

    // The restores wait on the message thread now and then.
    EXPECT_TRUE (testsupport::pumpUntil ("the restores to end", [&] { return ! restoring.load(); }));

    restores.join();
    automation.join();

    // What the restores posted is handled before the last moves, so that a
    // busy machine cannot leave it queued behind the settling below.
    ASSERT_TRUE (testsupport::pumpUntil ("the restores' reports to be handled",
                                         [this] { return ! holder.proc().hostRestoreOutstanding(); }));

    // Two, so that the last is a change whatever position the race left.
    std::thread ([this]
    {
        setParameter (holder.proc(), P::paramMorphingSlider, 0.123f);
        setParameter (holder.proc(), P::paramMorphingSlider, 0.7f);
    }).join();
    settle();
    settle();
    holder.letTimersRun();

    EXPECT_NEAR (value (P::paramMorphingSlider), 0.7f, 1.0e-6f);
    EXPECT_NEAR (value (P::paramWetDry), 0.24f, 1.0e-6f);
    EXPECT_NEAR (holder.panel().wetDryKnob.getValue(), 0.24, 1.0e-6);
}

//==============================================================================
// The host restores on a thread of its own while its automation moves the
// morph to 0.9 during the restore and to 0.5 as it ends, round after round,
// the second move swept at random across the moment the restore puts back
// the first. The put-back is part of the restore: in every round the order
// numbers only the restore and the host's two moves, and the knobs stand at
// the blend of what the slider shows. JUCE stores a parameter's value before
// its listeners hear of it and hands them the value it holds then, so a move
// stored just as the restore puts back the one before can still be lost, to
// the parameter and to the order alike: the rounds report how often.
namespace
{
    // Stops the restore at its change of wet/dry until the host's move during
    // it is in, and says when the restore has set the morph, its last
    // parameter. Given a parameter to watch, it also holds the restore in its
    // own notice of the morph (not a put-back's, which comes on the same
    // thread) until that parameter holds `heldUntil`.
    struct RestoreAim : juce::AudioProcessorValueTreeState::Listener
    {
        void parameterChanged (const juce::String& id, float) override
        {
            if (std::this_thread::get_id() != restorer.load())
                return;

            if (id == P::paramWetDry)
            {
                reachedWetDry = true;

                while (! movedDuring.load())
                    std::this_thread::yield();
            }
            else if (id == P::paramMorphingSlider && ! setMorph.exchange (true) && watched != nullptr)
            {
                while (watched->convertFrom0to1 (watched->getValue()) != heldUntil)
                    std::this_thread::yield();
            }
        }

        void reset()    { reachedWetDry = movedDuring = setMorph = false; restorer = std::thread::id(); }

        juce::RangedAudioParameter* watched = nullptr;
        float heldUntil = 0.0f;
        std::atomic<std::thread::id> restorer {};
        std::atomic<bool> reachedWetDry { false }, movedDuring { false }, setMorph { false };
    };

    // One aimed round: `restore` on a thread of its own, held at its change of
    // wet/dry until the host has moved the morph to 0.9; then `lastMove`, on
    // the host's thread, waits for its moment and moves again. Checked in
    // every round: the restore and the host's two moves took a number each
    // (JUCE may swallow a move's notice when the value it would hand on is
    // already the one last handed on), the put-back, part of the restore,
    // none; the last number is a move's; and the knobs stand at the blend of
    // what the slider shows. Gives the latest move.
    ArrivalOrder::Move restoreAgainstTheHost (GrendalAudioProcessor& processor, FilterBankGui& panel, RestoreAim& aim,
                                              int round, const std::function<void()>& restore,
                                              const std::function<void()>& lastMove)
    {
        // Each restore changes wet/dry and the morph, so that both are heard.
        setParameter (processor, P::paramWetDry, 0.0f);
        aim.reset();
        const auto before = processor.arrivals.latestStamp();

        std::thread restorer ([&] { aim.restorer = std::this_thread::get_id(); restore(); });
        std::thread automation ([&]
        {
            while (! aim.reachedWetDry.load())
                std::this_thread::yield();

            setParameter (processor, P::paramMorphingSlider, 0.9f);
            aim.movedDuring = true;
            lastMove();
        });

        automation.join();
        restorer.join();

        const auto latest = processor.arrivals.latestMove();
        EXPECT_LE (processor.arrivals.latestStamp(), before + 3) << "round " << round;
        EXPECT_EQ (latest.stamp, processor.arrivals.latestStamp()) << "round " << round;

        const auto shown = parameter (processor, P::paramMorphingSlider);
        panel.followMorph();
        EXPECT_NEAR (panel.wetDryKnob.getValue(), 0.1 + 0.2 * (double) shown, 1.0e-6) << "round " << round << ", morph " << shown;
        return latest;
    }
}

TEST_F (PresetMorph, ARestorePutsBackNoMoveOlderThanTheHostsLast)
{
    auto& panel = openOnScreen();
    auto& processor = holder.proc();
    blendAlphaTowardCharlie();

    RestoreAim aim;
    processor.treeState.addParameterListener (P::paramWetDry, &aim);
    processor.treeState.addParameterListener (P::paramMorphingSlider, &aim);

    constexpr int maxRounds = 4000, spinRange = 4000;
    const auto deadline = juce::Time::getMillisecondCounter() + 5000;
    int rounds = 0, orderLost = 0, parameterLost = 0;

    std::vector<int> delays;
    juce::Random random (1);

    for (int i = 0; i < maxRounds; ++i)
        delays.push_back (random.nextInt (spinRange));

    for (; rounds < maxRounds && juce::Time::getMillisecondCounter() < deadline; ++rounds)
    {
        const auto latest = restoreAgainstTheHost (processor, panel, aim, rounds, [this] { restoreProject(); }, [&]
        {
            while (! aim.setMorph.load())
            {
            }

            // Swept at random across the restore's end.
            for (volatile int spin = 0; spin < delays[(size_t) rounds]; ++spin)
            {
            }

            setParameter (processor, P::paramMorphingSlider, 0.5f);
        });

        orderLost += latest.position != 0.5f ? 1 : 0;
        parameterLost += value (P::paramMorphingSlider) != 0.5f ? 1 : 0;

        // What the rounds posted is handled now and then, not left to pile up.
        if (rounds % 64 == 0)
        {
            EXPECT_TRUE (testsupport::drainMessages());
        }
    }

    processor.treeState.removeParameterListener (P::paramWetDry, &aim);
    processor.treeState.removeParameterListener (P::paramMorphingSlider, &aim);

    std::printf ("[ rounds   ] %d aimed restores: the order lost the host's last move in %d, the parameter in %d\n",
                 rounds, orderLost, parameterLost);
    EXPECT_GT (rounds, 0);
    settle();
}

//==============================================================================
// The host's move stored while the restore's own notice of its morph write is
// still being handed out: the parameter holds the move, but the parameter
// tree's copy and the order hear of it only once that notice has let go of
// the parameter's listener lock, just as the restore goes on to its put-back.
// Every parameter is named and the morph comes last, so nothing else is
// restored in between. The put-back judges by what the parameter holds and
// writes nothing: the host's move stands, in every round.
namespace
{
    // The processor's state with wet/dry at `wetDry` and the morph, last of
    // the parameters, at `morph`.
    juce::MemoryBlock stateWithTheMorphLast (GrendalAudioProcessor& processor, float wetDry, float morph)
    {
        juce::MemoryBlock saved, block;
        processor.getStateInformation (saved);
        auto tree = StateBlock::readXml (saved.getData(), (int) saved.getSize());

        if (tree == nullptr)
            return {};

        if (auto* old = tree->getChildByAttribute ("id", P::paramMorphingSlider))
            tree->removeChildElement (old, true);

        int lastParameter = -1;

        for (int i = 0; i < tree->getNumChildElements(); ++i)
        {
            auto* child = tree->getChildElement (i);

            if (child->hasTagName ("PARAM"))
                lastParameter = i;

            if (child->getStringAttribute ("id") == P::paramWetDry)
                child->setAttribute ("value", (double) wetDry);
        }

        auto* morphChild = new juce::XmlElement ("PARAM");
        morphChild->setAttribute ("id", P::paramMorphingSlider);
        morphChild->setAttribute ("value", (double) morph);
        tree->insertChildElement (morphChild, lastParameter + 1);
        StateBlock::writeXml (*tree, block);
        return block;
    }
}

TEST_F (PresetMorph, ARestorePutsBackNothingOverAMoveTheParameterAlreadyHolds)
{
    auto& panel = openOnScreen();
    auto& processor = holder.proc();
    blendAlphaTowardCharlie();

    const auto restored = stateWithTheMorphLast (processor, 0.234f, 0.3f);
    ASSERT_GT (restored.getSize(), 0u);

    RestoreAim aim;
    aim.watched = processor.treeState.getParameter (P::paramMorphingSlider);
    aim.heldUntil = 0.5f;
    processor.treeState.addParameterListener (P::paramWetDry, &aim);
    processor.treeState.addParameterListener (P::paramMorphingSlider, &aim);

    constexpr int rounds = 500;
    int lost = 0;

    for (int round = 0; round < rounds; ++round)
    {
        const auto restore = [&] { processor.setStateInformation (restored.getData(), (int) restored.getSize()); };

        // Made while the restore is held in its own notice of the morph.
        const auto latest = restoreAgainstTheHost (processor, panel, aim, round, restore, [&]
        {
            while (! aim.setMorph.load())
                std::this_thread::yield();

            setParameter (processor, P::paramMorphingSlider, aim.heldUntil);
        });

        lost += (value (P::paramMorphingSlider) != aim.heldUntil || latest.position != aim.heldUntil) ? 1 : 0;

        // What the rounds posted is handled now and then, not left to pile up.
        if (round % 16 == 0)
        {
            EXPECT_TRUE (testsupport::drainMessages());
        }
    }

    processor.treeState.removeParameterListener (P::paramWetDry, &aim);
    processor.treeState.removeParameterListener (P::paramMorphingSlider, &aim);
    EXPECT_EQ (lost, 0) << "the host's last move was lost in " << lost << " of " << rounds << " rounds";
    settle();
}

//==============================================================================
// A window the host hides is closed to the user, by either road a host takes:
// the editor itself hidden, or the host's own window around it unmapped (so
// Ardour hides a plug-in's window when the user closes it). Alpha (wet/dry
// 0.1) toward Charlie (0.3), the morph at 0.3.
namespace
{
    // A window of the host's own, on a connection of its own, that the editor
    // is put into.
    class HostWindow
    {
    public:
        HostWindow()
        {
            connection = xcb_connect (nullptr, nullptr);
            const auto* screen = xcb_setup_roots_iterator (xcb_get_setup (connection)).data;
            window = xcb_generate_id (connection);
            xcb_create_window (connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 960, 600, 0,
                               XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
            map (true);
        }

        ~HostWindow()
        {
            xcb_destroy_window (connection, window);
            roundTrip();
            xcb_disconnect (connection);
        }

        void* handle() const    { return (void*) (juce::pointer_sized_uint) window; }

        // Done once the server has carried it out.
        void map (bool shouldBeMapped)
        {
            if (shouldBeMapped)
                xcb_map_window (connection, window);
            else
                xcb_unmap_window (connection, window);

            roundTrip();
        }

    private:
        void roundTrip()    { std::free (xcb_get_input_focus_reply (connection, xcb_get_input_focus (connection), nullptr)); }

        xcb_connection_t* connection = nullptr;
        xcb_window_t window = 0;
    };

    // What a host hears of the plug-in, but for the morph's own moves: a knob
    // the morph writes, or the project marked changed.
    struct HostHearsBeyondTheMorph : juce::AudioProcessorListener
    {
        explicit HostHearsBeyondTheMorph (int index) : morphIndex (index) {}

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            if (index != morphIndex)
                ++count;
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.nonParameterStateChanged)
                ++count;
        }

        const int morphIndex;
        std::atomic<int> count { 0 };
    };
}

TEST_F (PresetMorph, AWindowTheHostHidesIsClosedToTheMorph)
{
    enum class Road { editorHidden, hostWindowUnmapped };

    for (const auto road : { Road::editorHidden, Road::hostWindowUnmapped })
    {
        SCOPED_TRACE (road == Road::editorHidden ? "the editor hidden" : "the host's window unmapped");
        holder.close();
        std::unique_ptr<HostWindow> hostWindow;

        if (road == Road::editorHidden)
        {
            openOnScreen();
        }
        else
        {
            hostWindow = std::make_unique<HostWindow>();
            auto& window = holder.open();
            window.addToDesktop (0, hostWindow->handle());
            window.setVisible (true);
            holder.seenByThePanel();
            settle();
        }

        auto& processor = holder.proc();
        auto& panel = holder.panel();
        blendAlphaTowardCharlie();

        const auto show = [&] (bool shown)
        {
            if (road == Road::editorHidden)
                holder.editor->setVisible (shown);
            else
                hostWindow->map (shown);

            // The panel's answer from the X server may be one poll old: its
            // next poll, once the server shows the window as it now stands,
            // sees it so.
            testsupport::sendWindowRequests();
            ASSERT_TRUE (testsupport::pumpUntil ("the X server to show the window as it now stands",
                                                 [&] { return viewableOnServer (*holder.editor) == shown; }));
            ASSERT_TRUE (testsupport::pumpPastTimers (EditorHolder::panelPollMs));

            // However late a busy machine runs the panel's timers, it has
            // looked at the window as it now stands.
            panel.followMorph();
            settle();
        };

        const auto hostMove = [this] (float to)
        {
            std::thread ([this, to] { setParameter (holder.proc(), P::paramMorphingSlider, to); }).join();
            settle();
        };

        HostHearsBeyondTheMorph hears (processor.getParameters().indexOf (processor.treeState.getParameter (P::paramMorphingSlider)));
        processor.addListener (&hears);

        // Hidden: the host's moves move only the morph.
        show (false);
        hostMove (0.9f);
        hostMove (1.0f);
        holder.letTimersRun();
        EXPECT_NEAR (value (P::paramMorphingSlider), 1.0f, 1.0e-6f);
        EXPECT_NEAR (value (P::paramWetDry), 0.16f, 1.0e-6f);
        EXPECT_NEAR (panel.wetDryKnob.getValue(), 0.16, 1.0e-6);

        // Shown again: nothing from before is carried out, and the host is
        // told nothing, not even once the editor's timers have run.
        show (true);
        holder.letTimersRun();
        EXPECT_NEAR (value (P::paramWetDry), 0.16f, 1.0e-6f);
        EXPECT_NEAR (panel.wetDryKnob.getValue(), 0.16, 1.0e-6);
        EXPECT_EQ (hears.count.load(), 0);
        processor.removeListener (&hears);

        // The next move blends.
        hostMove (0.5f);
        EXPECT_NEAR (value (P::paramWetDry), 0.2f, 1.0e-6f);
        EXPECT_NEAR (panel.wetDryKnob.getValue(), 0.2, 1.0e-6);

        holder.takeOffScreen();
    }
}

//==============================================================================
// The host moves the morph to 0.9 and the panel's look carries it out: the
// knobs show the blend, and their parameters' writes are on their way. The
// user's click is dispatched before those writes: whatever the click restores
// stands, and the knobs show it. Alpha (0.1) toward Charlie (0.3).
TEST_F (PresetMorph, AnEditorRestoreBetweenTheLookAndItsWritesStands)
{
    struct Case { const char* click; std::function<void (FilterBankGui&)> restore; float wetDry; };

    const Case cases[] {
        { "a pick of Bravo", [] (FilterBankGui& panel) { panel.presetBar.presetCombo.setSelectedItemIndex (2, juce::sendNotificationSync); }, 0.2f },
        { "next, to Bravo", [] (FilterBankGui& panel) { panel.presetBar.buttonClicked (&panel.presetBar.nextButton); }, 0.2f },
        { "an A/B switch to a slot at 0.9 with wet/dry 0.05",
          [] (FilterBankGui& panel) { panel.abToggle.setToggleState (false, juce::dontSendNotification); panel.buttonClicked (&panel.abToggle); }, 0.05f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.click);
        holder.close();
        auto& panel = openOnScreen();
        blendAlphaTowardCharlie();

        // Slot B: Alpha's state with the morph at 0.9 and wet/dry 0.05.
        auto tree = readPreset (file ("Alpha"));
        setValue (*tree, "pIndex", "1");
        setValue (*tree, "morphS", "0.9");
        setValue (*tree, "wetdry", "0.05");
        StateBlock::writeXml (*tree, holder.proc().stateSlotB);

        std::thread ([this] { setParameter (holder.proc(), P::paramMorphingSlider, 0.9f); }).join();
        panel.followMorph();
        ASSERT_NEAR (panel.wetDryKnob.getValue(), 0.28, 1.0e-6);
        ASSERT_NEAR (value (P::paramWetDry), 0.16f, 1.0e-6f);

        c.restore (panel);
        settle();
        holder.letTimersRun();

        EXPECT_NEAR (value (P::paramWetDry), c.wetDry, 1.0e-6f);
        EXPECT_NEAR (panel.wetDryKnob.getValue(), (double) c.wetDry, 1.0e-6);

        // And the morph goes on from there.
        drag (0.0);
        EXPECT_NEAR (value (P::paramWetDry), panel.presetBar.presetCombo.getText() == "Bravo" ? 0.2f : 0.1f, 1.0e-6f);
    }
}
