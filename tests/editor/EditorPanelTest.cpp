#include "ArgumentListOpener.h"
#include "EditorTestSupport.h"
#include "PanelLayout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace editortest;
using namespace skintest;

namespace
{
    class EditorPanel : public ::testing::Test
    {
    protected:
        FilterBankGui& open()
        {
            holder.open();
            return holder.panel();
        }

        float wetDry()    { return parameter (holder.proc(), GrendalAudioProcessor::paramWetDry); }
        void setWetDry (float v)    { setParameter (holder.proc(), GrendalAudioProcessor::paramWetDry, v); }

        // A click on the A/B toggle as the framework delivers it: the state
        // flips first, then the listener hears of it.
        void clickToggle (FilterBankGui& panel)
        {
            panel.abToggle.setToggleState (! panel.abToggle.getToggleState(), juce::dontSendNotification);
            panel.buttonClicked (&panel.abToggle);
        }

        void paint()    { holder.snapshot(); }

        EditorHolder holder;
    };
}

//==============================================================================
// A/B compare and copy

TEST_F (EditorPanel, TheToggleKeepsEachSlotsOwnEdits)
{
    auto& panel = open();
    auto& p = holder.proc();
    ASSERT_EQ (p.activeStateSlot, 1);
    EXPECT_TRUE (panel.abToggle.getToggleState());
    EXPECT_EQ (panel.abCopySkin.copyDirection, 0);

    setWetDry (0.3f);
    clickToggle (panel);   // to B: the construction state comes back
    EXPECT_EQ (p.activeStateSlot, 0);
    EXPECT_EQ (panel.abCopySkin.copyDirection, 1);
    EXPECT_FLOAT_EQ (wetDry(), 0.0f);

    setWetDry (0.7f);
    clickToggle (panel);   // to A
    EXPECT_NEAR (wetDry(), 0.3f, 1.0e-6f);
    EXPECT_EQ (p.activeStateSlot, 1);

    clickToggle (panel);   // to B again
    EXPECT_NEAR (wetDry(), 0.7f, 1.0e-6f);

    // The slots are real state blocks: B's holds what A sounded like.
    GrendalAudioProcessor other;
    other.setStateInformation (p.stateSlotA.getData(), (int) p.stateSlotA.getSize());
    EXPECT_NEAR (parameter (other, GrendalAudioProcessor::paramWetDry), 0.3f, 1.0e-6f);
}

TEST_F (EditorPanel, CopyOverwritesTheInactiveSlotAndFlashesSeventeenTicks)
{
    auto& panel = open();
    auto& p = holder.proc();
    EXPECT_EQ (panel.getTimerInterval(), 3000);
    EXPECT_EQ (p.editorReady.load(), 0);

    setWetDry (0.4f);
    panel.buttonClicked (&panel.abCopyButton);
    EXPECT_EQ (panel.abCopySkin.blinkRequested, 1);
    EXPECT_EQ (panel.copyBlinkCounter, 1);
    EXPECT_EQ (panel.getTimerInterval(), 30);

    juce::MemoryBlock current;
    p.getStateInformation (current);
    EXPECT_EQ (p.stateSlotB, current);

    for (int tick = 1; tick <= 16; ++tick)
    {
        panel.timerCallback();
        EXPECT_EQ (panel.copyBlinkCounter, 1 + tick);
        EXPECT_TRUE (panel.isTimerRunning()) << tick;
    }

    EXPECT_EQ (p.editorReady.load(), 1);

    panel.timerCallback();   // the 17th stops it
    EXPECT_EQ (panel.copyBlinkCounter, 17);
    EXPECT_FALSE (panel.isTimerRunning());
    EXPECT_EQ (p.editorReady.load(), 1);

    // A second copy starts again at 1.
    panel.buttonClicked (&panel.abCopyButton);
    EXPECT_EQ (panel.copyBlinkCounter, 1);
    EXPECT_EQ (panel.getTimerInterval(), 30);

    // Switching now changes nothing audible; while B is active a copy goes to A.
    clickToggle (panel);
    EXPECT_NEAR (wetDry(), 0.4f, 1.0e-6f);
    setWetDry (0.9f);
    panel.buttonClicked (&panel.abCopyButton);
    p.getStateInformation (current);
    EXPECT_EQ (p.stateSlotA, current);
}

TEST_F (EditorPanel, TheRealTimerRunsTheFlashAndStops)
{
    auto& panel = open();
    panel.buttonClicked (&panel.abCopyButton);
    ASSERT_TRUE (testsupport::pumpUntil ("the flash's timer to stop", [&] { return ! panel.isTimerRunning(); }));
    EXPECT_EQ (panel.copyBlinkCounter, 17);
    EXPECT_FALSE (panel.isTimerRunning());
    EXPECT_EQ (holder.proc().editorReady.load(), 1);
}

TEST_F (EditorPanel, ReopeningKeepsTheSlotsAndTheActiveOneWithoutSwapping)
{
    auto& panel = open();
    setWetDry (0.3f);
    clickToggle (panel);   // to B
    setWetDry (0.6f);
    const auto slotA = holder.proc().stateSlotA;
    holder.close();

    const auto before = allParameters (holder.proc());
    auto& reopened = open();

    // It swaps and changes nothing, not even once its timers have run.
    holder.letTimersRun (EditorHolder::presetBarTickMs);
    EXPECT_FALSE (reopened.abToggle.getToggleState());
    EXPECT_EQ (reopened.abCopySkin.copyDirection, 1);
    EXPECT_EQ (holder.proc().activeStateSlot, 0);
    EXPECT_EQ (allParameters (holder.proc()), before);
    EXPECT_EQ (holder.proc().stateSlotA, slotA);

    clickToggle (reopened);   // back to A
    EXPECT_NEAR (wetDry(), 0.3f, 1.0e-6f);
}

TEST_F (EditorPanel, ALoadOrSaveResetsBothSlotsAtTheNextPaintOnce)
{
    auto& panel = open();
    auto& p = holder.proc();
    clickToggle (panel);   // B active
    setWetDry (0.55f);

    panel.presetBar.savedFlag = 1;
    paint();
    EXPECT_EQ (panel.presetBar.savedFlag, 0);
    EXPECT_EQ (p.activeStateSlot, 1);
    EXPECT_TRUE (panel.abToggle.getToggleState());
    EXPECT_EQ (panel.abCopySkin.copyDirection, 0);
    EXPECT_EQ (p.stateSlotA, p.stateSlotB);
    EXPECT_NEAR (wetDry(), 0.55f, 1.0e-6f);

    // Nothing more happens at later paints.
    setWetDry (0.2f);
    paint();
    EXPECT_NE (p.stateSlotA.getSize(), 0u);
    EXPECT_NEAR (wetDry(), 0.2f, 1.0e-6f);
}

//==============================================================================
// Menu: help and about

TEST_F (EditorPanel, HelpOpensTheManualThroughTheOpenerOrWarnsWhenItIsMissing)
{
    auto& panel = open();
    juce::StringArray launched;
    const ArgumentListOpener::ScopedLauncher stub ([&] (const juce::StringArray& args) { launched = args; return true; });
    const juce::File opener ("/somewhere/bin/xdg-open");
    const ArgumentListOpener::ScopedLookup lookup ([&] { return opener; });

    const auto manual = holder.documents.folder.getChildFile ("Vantrel/Kerrow Qam/User Guide/Kerrow Qam User Manual.pdf");
    EXPECT_EQ (panel.manualFile, manual.getFullPathName());
    ASSERT_TRUE (manual.getParentDirectory().createDirectory());

    // Nothing but a regular file is a manual: whatever else stands at its
    // path is never handed to the opener (a FIFO would hang it).
    struct NoManual { const char* what; std::function<void()> make; };
    const NoManual cases[] = {
        { "missing", [] {} },
        { "folder", [&] { ASSERT_TRUE (manual.createDirectory()); } },
        { "FIFO", [&] { ASSERT_EQ (::mkfifo (manual.getFullPathName().toRawUTF8(), 0644), 0); } },
        { "link to a folder", [&] { ASSERT_TRUE (manual.getParentDirectory().createSymbolicLink (manual, true)); } },
    };

    for (const auto& c : cases)
    {
        holder.dialogs->warnings.clear();
        c.make();
        panel.menuItemChosen (1);
        holder.letTimersRun (EditorHolder::openerPollMs);   // nor later, from the opener's poll
        EXPECT_TRUE (launched.isEmpty()) << c.what;
        EXPECT_EQ (holder.dialogs->warnings.joinIntoString ("\n"), "Warning|Help file does not exist!") << c.what;
        ::unlink (manual.getFullPathName().toRawUTF8());
        ::rmdir (manual.getFullPathName().toRawUTF8());
        ASSERT_FALSE (manual.exists()) << c.what;
    }

    // A regular file, and a link to one, open with the opener found, by its
    // absolute path, and nothing is said.
    holder.dialogs->warnings.clear();
    ASSERT_TRUE (manual.replaceWithText ("%PDF-1.4"));
    panel.menuItemChosen (1);
    holder.letTimersRun (EditorHolder::openerPollMs);
    EXPECT_EQ (launched, juce::StringArray (opener.getFullPathName(), manual.getFullPathName()));
    EXPECT_TRUE (holder.dialogs->warnings.isEmpty());

    const auto real = manual.getSiblingFile ("real.pdf");
    ASSERT_TRUE (manual.moveFileTo (real));
    ASSERT_TRUE (real.createSymbolicLink (manual, true));
    launched.clear();
    panel.menuItemChosen (1);
    holder.letTimersRun (EditorHolder::openerPollMs);
    EXPECT_EQ (launched, juce::StringArray (opener.getFullPathName(), manual.getFullPathName()));
    EXPECT_TRUE (holder.dialogs->warnings.isEmpty());

    launched.clear();
    panel.menuItemChosen (0);   // dismissed: nothing
    holder.letTimersRun (EditorHolder::openerPollMs);
    EXPECT_TRUE (launched.isEmpty());
    EXPECT_TRUE (holder.dialogs->warnings.isEmpty());
}

TEST_F (EditorPanel, HelpWithoutAnOpenerSaysSoAndWhereTheManualIs)
{
    auto& panel = open();
    bool launched = false;
    const ArgumentListOpener::ScopedLauncher stub ([&] (const juce::StringArray&) { launched = true; return true; });
    const ArgumentListOpener::ScopedLookup lookup ([] { return juce::File(); });

    const juce::File manual (panel.manualFile);
    ASSERT_TRUE (manual.getParentDirectory().createDirectory());
    ASSERT_TRUE (manual.replaceWithText ("%PDF-1.4"));
    panel.menuItemChosen (1);
    holder.letTimersRun (EditorHolder::openerPollMs);

    EXPECT_FALSE (launched);
    ASSERT_EQ (holder.dialogs->warnings.size(), 1);
    EXPECT_EQ (holder.dialogs->warnings[0], "Warning|No application to open the user manual was found.\n\n"
                                            "The manual is at:\n" + manual.getFullPathName());

    // An opener that cannot be started is no success either.
    const ArgumentListOpener::ScopedLookup found ([] { return juce::File ("/usr/bin/xdg-open"); });
    const ArgumentListOpener::ScopedLauncher failing ([] (const juce::StringArray&) { return false; });
    panel.menuItemChosen (1);
    ASSERT_EQ (holder.dialogs->warnings.size(), 2);
    EXPECT_EQ (holder.dialogs->warnings[1], "Warning|The user manual could not be opened.\n\n"
                                            "The manual is at:\n" + manual.getFullPathName());
}

TEST (DesktopOpener, IsAnExecutableRegularFileInAnAbsoluteFolderOfThePath)
{
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("opener_lookup", {}, false);
    ASSERT_TRUE (root.createDirectory());

    // Folders with something named xdg-open that is no opener, and two with one.
    const auto folder = [&] (const char* name) { auto f = root.getChildFile (name); f.createDirectory(); return f; };
    const auto executable = [] (const juce::File& file)
    {
        EXPECT_TRUE (file.replaceWithText ("#!/bin/sh\n"));
        EXPECT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0755), 0);
        return file;
    };

    const auto plain = folder ("plain");
    ASSERT_TRUE (plain.getChildFile ("xdg-open").replaceWithText ("#!/bin/sh\n"));   // not executable
    const auto dir = folder ("dir");
    ASSERT_EQ (::mkdir (dir.getChildFile ("xdg-open").getFullPathName().toRawUTF8(), 0755), 0);   // a folder
    const auto fifo = folder ("fifo");
    ASSERT_EQ (::mkfifo (fifo.getChildFile ("xdg-open").getFullPathName().toRawUTF8(), 0755), 0);
    const auto empty = folder ("empty");
    const auto first = folder ("first");
    const auto firstOpener = executable (first.getChildFile ("xdg-open"));
    const auto second = folder ("second");
    executable (second.getChildFile ("xdg-open"));
    const auto linked = folder ("linked");
    ASSERT_TRUE (firstOpener.createSymbolicLink (linked.getChildFile ("xdg-open"), true));

    const auto p = [] (const juce::File& f) { return f.getFullPathName(); };

    struct Case { juce::String path; juce::String want; };
    const Case cases[] = {
        { p (first), p (firstOpener) },
        { p (plain) + ":" + p (dir) + ":" + p (fifo) + ":" + p (empty), {} },
        { p (plain) + ":" + p (dir) + ":" + p (fifo) + ":" + p (second) + ":" + p (first), p (second) + "/xdg-open" },
        { p (linked), p (linked) + "/xdg-open" },                    // a link to an opener is one
        { p (first) + "/", p (firstOpener) },
        { "::" + p (empty) + "::" + p (first) + ":", p (firstOpener) },   // empty entries are skipped
        { {}, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ArgumentListOpener::findOpenerOnPath (c.path).getFullPathName(), c.want) << c.path;

    // Relative entries would depend on the host's working folder: skipped.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (first.setAsCurrentWorkingDirectory());

    for (const auto* relative : { ".", "..:first", "first", "" })
        EXPECT_EQ (ArgumentListOpener::findOpenerOnPath (relative).getFullPathName(), juce::String()) << relative;

    previous.setAsCurrentWorkingDirectory();
    root.deleteRecursively();
}

namespace
{
    // The children of this process, ended ones that nobody has waited for
    // among them, but those that run the program named `ignored`.
    int childrenBut (const std::string& ignored)
    {
        int found = 0;
        std::error_code error;

        for (const auto& entry : std::filesystem::directory_iterator ("/proc", error))
        {
            const auto pid = entry.path().filename().string();

            if (pid.empty() || pid.find_first_not_of ("0123456789") != std::string::npos)
                continue;

            // "pid (name) state parent ...", where the name may hold spaces and parentheses.
            std::ifstream file (entry.path() / "stat");
            const std::string stat ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
            const auto open = stat.find ('('), close = stat.rfind (')');

            if (open == std::string::npos || close == std::string::npos || close < open)
                continue;

            std::istringstream rest (stat.substr (close + 1));
            std::string state;
            long parent = 0;

            if (rest >> state >> parent && parent == (long) ::getpid() && stat.substr (open + 1, close - open - 1) != ignored)
                ++found;
        }

        return found;
    }
}

TEST_F (EditorPanel, AnOpenerThatHasEndedIsReapedWithoutAnotherHelp)
{
    auto& panel = open();

    // A stand-in opener that runs until the test lets it go, started for
    // real: the shell, handed the "manual", runs it. An installed program
    // rather than a script written here, which exec may refuse as busy while
    // any process still holds a descriptor it inherited from the writing.
    const auto bin = holder.documents.folder.getChildFile ("bin");
    ASSERT_TRUE (bin.createDirectory());
    ASSERT_TRUE (juce::File ("/bin/sh").createSymbolicLink (bin.getChildFile ("xdg-open"), false));
    const ArgumentListOpener::ScopedLookup lookup ([&] { return ArgumentListOpener::findOpenerOnPath (bin.getFullPathName()); });

    // It reads a line from a pipe that the test holds open for writing
    // until the opener is reaped, so that a stand-in that starts late still
    // finds a writer and the line; having read it, it leaves a file behind
    // and ends well. The script's lines end as the shell reads them.
    const auto pipe = holder.documents.folder.getChildFile ("let-go");
    const auto readTheLine = holder.documents.folder.getChildFile ("read-the-line");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const int letGo = ::open (pipe.getFullPathName().toRawUTF8(), O_RDWR | O_CLOEXEC);
    ASSERT_GE (letGo, 0);

    ASSERT_TRUE (juce::File (panel.manualFile).getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File (panel.manualFile).replaceWithText ("read line < '" + pipe.getFullPathName() + "' && : > '"
                                                                    + readTheLine.getFullPathName() + "'\n",
                                                                false, false, "\n"));
    ASSERT_EQ (ArgumentListOpener::openersStillRunning(), 0);
    panel.menuItemChosen (1);
    EXPECT_TRUE (holder.dialogs->warnings.isEmpty());
    EXPECT_EQ (ArgumentListOpener::openersStillRunning(), 1);
    EXPECT_EQ (childrenBut ("gsettings"), 1);
    EXPECT_FALSE (readTheLine.exists());

    EXPECT_EQ (::write (letGo, "\n", 1), 1);
    EXPECT_TRUE (testsupport::pumpUntil ("the opener that has ended to be reaped",
                                         [] { return ArgumentListOpener::openersStillRunning() == 0; }));
    ::close (letGo);
    EXPECT_TRUE (readTheLine.existsAsFile()) << "the stand-in ended before the test let it go";

    // No child left, not even a zombie: the opener was waited for. JUCE's own
    // look at the desktop's theme when the editor opens is left out: on a
    // busy machine it gives up on a slow `gsettings` child and never waits
    // for it.
    EXPECT_EQ (childrenBut ("gsettings"), 0);
}

TEST_F (EditorPanel, TheMenuAnswerAfterTheEditorClosedIsIgnored)
{
    auto& panel = open();
    juce::Component::SafePointer<FilterBankGui> safe (&panel);
    panel.buttonClicked (&panel.menuButton);   // the menu answers asynchronously
    holder.close();
    EXPECT_EQ (safe.getComponent(), nullptr);

    // The menu was still open, and its answer is delivered by a message
    // posted at its dismissal: once that has run, the answer met no panel.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    EXPECT_TRUE (testsupport::drainMessages (2));
}

TEST_F (EditorPanel, AboutHidesTheControlsOverABlurredPictureAndClosingBringsThemBack)
{
    auto& panel = open();
    paint();
    ASSERT_TRUE (panel.lowPassKnob.isVisible());

    // A pending load must not be consumed inside the About snapshot.
    panel.presetBar.savedFlag = 1;
    const auto slotB = holder.proc().stateSlotB;
    panel.menuItemChosen (2);
    EXPECT_EQ (panel.presetBar.savedFlag, 1);
    EXPECT_EQ (holder.proc().stateSlotB, slotB);
    EXPECT_EQ (panel.aboutPanel.aboutShown, 1);
    EXPECT_EQ (panel.blurredSnapshot.getWidth(), 960);
    EXPECT_EQ (panel.blurredSnapshot.getHeight(), 600);

    paint();
    EXPECT_TRUE (panel.aboutPanel.isVisible());
    EXPECT_EQ (panel.visibilityMode, 0);
    EXPECT_EQ (panel.aboutPanel.aboutShownPrev, 1);

    for (auto* c : std::initializer_list<juce::Component*> { &panel.lowPassKnob, &panel.bandKnobs[5], &panel.presetBar,
                                                            &panel.morphSlider, &panel.levelMeter, &panel.abToggle,
                                                            &panel.aLabel, &panel.lrLabels[0], &panel.menuButton })
        EXPECT_FALSE (c->isVisible());

    paint();   // the switch asked for one more paint, which follows the new mode
    EXPECT_FALSE (panel.leftDelaySlider.isEnabled());

    panel.aboutPanel.closeButton.triggerClick();   // a click is a posted message
    ASSERT_TRUE (testsupport::drainMessages());
    paint();
    EXPECT_FALSE (panel.aboutPanel.isVisible());
    EXPECT_EQ (panel.visibilityMode, 1);

    for (auto* c : std::initializer_list<juce::Component*> { &panel.lowPassKnob, &panel.bandKnobs[5], &panel.presetBar,
                                                            &panel.morphSlider, &panel.levelMeter, &panel.abToggle,
                                                            &panel.aLabel, &panel.lrLabels[0], &panel.menuButton })
        EXPECT_TRUE (c->isVisible());
}

//==============================================================================
// Paint's polling

TEST_F (EditorPanel, TheOddEvenSwitchDrivesTheCaptionsAndTheDelays)
{
    auto& panel = open();

    struct Case { float value; bool split; };

    for (const auto c : { Case { 0.0f, true }, Case { 1.0f, false }, Case { 0.0f, true } })
    {
        setParameter (holder.proc(), GrendalAudioProcessor::paramToggleButton, c.value);
        paint();
        EXPECT_EQ (panel.cachedOddEven, (int) c.value);

        for (auto& label : panel.lrLabels)
            EXPECT_EQ (label.isVisible(), c.split);

        for (auto* delay : { &panel.leftDelaySlider, &panel.rightDelaySlider })
        {
            EXPECT_EQ (delay->isEnabled(), c.split);
            EXPECT_FLOAT_EQ (delay->getAlpha(), c.split ? 1.0f : 0.4f);
        }
    }

    // Exactly half counts as on (the parameter steps; the mirror is what paint reads).
    holder.proc().valueToggleButton = 0.5f;
    paint();
    EXPECT_FALSE (panel.lrLabels[3].isVisible());
    paint();   // the switch asked for one more paint, which follows the new mode
    EXPECT_FALSE (panel.leftDelaySlider.isEnabled());
}

TEST_F (EditorPanel, PaintFeedsTheMeter)
{
    auto& panel = open();
    auto& p = holder.proc();
    p.rmsLeft = -12.0f;
    p.peakLeft = -3.0f;
    p.rmsRight = -24.0f;
    p.peakRight = -6.0f;
    paint();
    EXPECT_FLOAT_EQ (panel.levelMeter.levelL, -12.0f);
    EXPECT_FLOAT_EQ (panel.levelMeter.peakL, -3.0f);
    EXPECT_FLOAT_EQ (panel.levelMeter.levelR, -24.0f);
    EXPECT_FLOAT_EQ (panel.levelMeter.peakR, -6.0f);
    EXPECT_EQ (panel.levelMeter.channelCount, p.getTotalNumInputChannels());
}

TEST_F (EditorPanel, TheSkinsCarryThePanelsSettings)
{
    auto& panel = open();
    EXPECT_EQ (&panel.lowPassKnob.getLookAndFeel(), &panel.passKnobSkin);
    EXPECT_EQ (&panel.bandKnobs[11].getLookAndFeel(), &panel.bandKnobSkin);
    EXPECT_EQ (&panel.outputGainKnob.getLookAndFeel(), &panel.outputGainKnobSkin);
    EXPECT_EQ (&panel.wetDryKnob.getLookAndFeel(), &panel.wetDryKnobSkin);
    EXPECT_EQ (&panel.oddEvenSwitch.getLookAndFeel(), &panel.oddEvenSkin);
    EXPECT_EQ (&panel.bypassSwitch.getLookAndFeel(), &panel.bypassSkin);
    EXPECT_EQ (&panel.leftDelaySlider.getLookAndFeel(), &panel.leftDelaySkin);
    EXPECT_EQ (panel.abSkin.skinMode, 0);
    EXPECT_EQ (panel.abCopySkin.skinMode, 2);
    EXPECT_EQ (panel.outputGainKnobSkin.frameRange, juce::Point<float> (16.0f, 44.0f));
    EXPECT_EQ (panel.outputGainKnobSkin.drawRing, 1);
    EXPECT_FLOAT_EQ (panel.outputGainKnobSkin.doubleClickValue, 1.0f);
    EXPECT_TRUE (panel.bandKnobSkin.doubleClickEnabled);
    EXPECT_TRUE (panel.passKnobSkin.doubleClickEnabled);
    EXPECT_FALSE (panel.wetDryKnobSkin.doubleClickEnabled);
    EXPECT_FALSE (panel.passKnobSkin.showValueLabel);

    // After a draw the knobs reset as their skins say.
    paint();
    EXPECT_TRUE (panel.bandKnobs[5].isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ (panel.bandKnobs[5].getDoubleClickReturnValue(), 0.0);
    EXPECT_DOUBLE_EQ (panel.outputGainKnob.getDoubleClickReturnValue(), 1.0);
    EXPECT_FALSE (panel.wetDryKnob.isDoubleClickReturnEnabled());

    // Pattern buttons act on mouse-down.
    EXPECT_TRUE (panel.randButton.getTriggeredOnMouseDown());
    EXPECT_TRUE (panel.bypassSwitch.getTriggeredOnMouseDown());
}

TEST_F (EditorPanel, ControlsMoveTheirParametersThroughTheAttachments)
{
    auto& panel = open();
    panel.bandKnobs[5].setValue (0.25, juce::sendNotificationSync);
    EXPECT_NEAR (parameter (holder.proc(), GrendalAudioProcessor::param750Hz), 0.25f, 1.0e-6f);

    panel.bButton.triggerClick();
    EXPECT_TRUE (testsupport::pumpUntil ("the click to light B",
                                         [&] { return parameter (holder.proc(), GrendalAudioProcessor::paramBButton) == 1.0f; }));
    EXPECT_EQ (parameter (holder.proc(), GrendalAudioProcessor::paramAButton), 0.0f);

    setParameter (holder.proc(), GrendalAudioProcessor::paramBypassButton, 1.0f);
    EXPECT_TRUE (testsupport::pumpUntil ("the switch to show the engaged effect", [&] { return panel.bypassSwitch.getToggleState(); }));
}
