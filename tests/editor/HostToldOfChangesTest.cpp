// The host saves more of the plug-in than its parameters: the preset's name,
// the red dot, the morph target. It hears of a parameter's change from the
// parameter; of the rest only when the plug-in tells it, which a user's own
// action in the editor does when it changed them. Opening the window, a
// restore, a folder that changed and a paint tell it nothing, so a project
// reopened stays unmodified.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace editortest;
using namespace presettest;

namespace
{
    // What a host listens for: the VST3 wrapper passes it on as "dirty".
    struct NonParameterChanges : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            if (details.nonParameterStateChanged)
                ++count;
        }

        std::atomic<int> count { 0 };
    };

    juce::String targetNamed (const char* name)    { return "<EXTRA2 id=\"morphpresetindex\" value=\"" + juce::String (name) + "\"/>"; }
    juce::String namedPreset (const char* name)    { return "<PRESETNAME id=\"" + juce::String (name) + "\" value=\"0\"/>"; }

    // Default, Alpha, Bravo, Charlie: wet/dry 0.1 apart, each naming itself
    // and Default as its target.
    class HostToldOfChanges : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            const char* names[] = { "Default", "Alpha", "Bravo", "Charlie" };

            for (int i = 0; i < 4; ++i)
                holder.addPreset (names[i], presetTree (0.1f * (float) i, i, 2.0f, namedPreset (names[i]) + targetNamed ("Default")));
        }

        void TearDown() override
        {
            if (holder.processor != nullptr)
                holder.proc().removeListener (&changes);

            holder.takeOffScreen();
        }

        FilterBankGui& openOnScreen()
        {
            holder.openOnScreen();
            settle();
            return holder.panel();
        }

        void settle()    { holder.settle(); }

        juce::File file (const juce::String& name) const    { return holder.presetFolder().getChildFile (name + ".Qampreset"); }

        void restoreFile (const juce::String& name, bool onHostThread = false)
        {
            juce::MemoryBlock bytes;
            ASSERT_TRUE (file (name).loadFileAsData (bytes));
            const auto restore = [&] { holder.proc().setStateInformation (bytes.getData(), (int) bytes.getSize()); };

            if (onHostThread)
                std::thread (restore).join();
            else
                restore();
        }

        void pickTarget (int index)
        {
            holder.panel().morphTargetMenu.morphCombo.setSelectedItemIndex (index, juce::sendNotificationAsync);
            settle();
        }

        // Picking the item that is already selected runs its action.
        static void repickSelected (juce::ComboBox& combo)
        {
            bool ran = false;

            for (juce::PopupMenu::MenuItemIterator it (*combo.getRootMenu()); it.next();)
                if (it.getItem().itemID == combo.getSelectedId() && it.getItem().action != nullptr)
                {
                    it.getItem().action();
                    ran = true;
                }

            ASSERT_TRUE (ran);
        }

        EditorHolder holder;
        NonParameterChanges changes;
    };
}

//==============================================================================
TEST_F (HostToldOfChanges, AUsersActionThatChangesWhatTheStateHoldsBeyondTheParametersTellsTheHost)
{
    struct Case
    {
        const char* name;
        std::function<void (FilterBankGui&)> prepare, act;
        bool tells;
    };

    const auto nothing = [] (FilterBankGui&) {};

    const Case cases[] {
        { "a target chosen", nothing,
          [this] (FilterBankGui&) { pickTarget (2); }, true },
        { "the shown target chosen again", nothing,
          [] (FilterBankGui& panel) { repickSelected (panel.morphTargetMenu.morphCombo); }, false },
        { "a preset chosen", nothing,
          [] (FilterBankGui& panel) { panel.presetBar.presetCombo.setSelectedItemIndex (2, juce::sendNotificationAsync); }, true },
        { "the next preset", nothing,
          [] (FilterBankGui& panel) { panel.presetBar.buttonClicked (&panel.presetBar.nextButton); }, true },
        { "saved into its preset with the red dot shown",
          [] (FilterBankGui& panel) { panel.presetBar.setRedDotState (1); },
          [] (FilterBankGui& panel) { panel.presetBar.buttonClicked (&panel.presetBar.saveButton); }, true },
        { "saved under a new name", nothing,
          [this] (FilterBankGui& panel)
          {
              panel.presetBar.buttonClicked (&panel.presetBar.saveAsButton);
              answerSave (*holder.dialogs, holder.presetFolder().getChildFile ("Echo.Qampreset"));
          }, true },
        { "A/B switched to a slot with another target",
          [this] (FilterBankGui& panel)
          {
              pickTarget (1);
              panel.abCopyButton.triggerClick();
              settle();
              pickTarget (3);
          },
          [] (FilterBankGui& panel) { panel.abToggle.triggerClick(); }, true },
        { "A/B copied", nothing,
          [] (FilterBankGui& panel) { panel.abCopyButton.triggerClick(); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        holder.close();
        holder.makeProcessor();
        auto& panel = openOnScreen();
        c.prepare (panel);
        settle();

        holder.proc().addListener (&changes);
        changes.count = 0;
        c.act (panel);
        settle();

        if (c.tells)
        {
            EXPECT_GE (changes.count.load(), 1);
        }
        else
        {
            // Not even late: past the bar's tick, the flash and every other
            // timer that runs after a user's action have had their turn (the
            // panel's own first tick is waited past below, after an opening).
            holder.letTimersRun (EditorHolder::presetBarTickMs);
            EXPECT_EQ (changes.count.load(), 0);
        }

        holder.proc().removeListener (&changes);
    }
}

TEST_F (HostToldOfChanges, OpeningRestoringShowingAgainAndPaintingTellTheHostNothing)
{
    auto& processor = holder.makeProcessor();
    processor.addListener (&changes);

    // A project reopened: its state restored, then the window opened.
    restoreFile ("Alpha");
    auto& panel = openOnScreen();

    // The host restores into the open window, on its own thread and on the
    // message thread.
    restoreFile ("Bravo", true);
    settle();
    restoreFile ("Charlie");
    settle();

    // The user turns a knob: the host hears of the parameter, and the next
    // paint lights the red dot, which is no news for it.
    panel.wetDryKnob.setValue (0.77, juce::sendNotificationSync);
    settle();
    ASSERT_EQ (panel.presetBar.getRedDotState(), 1);

    // Hidden, a preset added meanwhile, and shown again: the menus list it.
    holder.editor->setVisible (false);

    // The panel's poll has looked at the window while it was hidden.
    ASSERT_TRUE (testsupport::pumpPastTimers (EditorHolder::panelPollMs));
    holder.addPreset ("Aardvark", presetTree (0.5f, 0, 2.0f, namedPreset ("Aardvark")));
    holder.editor->setVisible (true);

    ASSERT_TRUE (testsupport::pumpUntil ("the window shown again to list the preset added meanwhile",
                                         [&] { return panel.presetBar.presetCombo.getNumItems() == 5; }));
    settle();

    // Closed and opened again.
    holder.takeOffScreen();
    holder.close();
    openOnScreen();

    // Past a whole period of every timer of the opened editor, the panel's
    // own tick the longest of them, and what they posted.
    holder.letTimersRun (EditorHolder::panelTickMs);
    settle();

    EXPECT_EQ (changes.count.load(), 0);

    // The host does hear this listener: the user chooses a target.
    pickTarget (2);
    EXPECT_GE (changes.count.load(), 1);
}
