#pragma once

#include "FilterBankGui.h"
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "PresetDialogs.h"
#include "PresetTestSupport.h"
#include "SaveAndLoadGui.h"
#include "SkinTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>

// Helpers for the editor tests: preset folders with known contents, dialogs
// that the test answers, and reading the processor's state.
namespace editortest
{
    // A preset file's tree: its own "wetdry" level (tells presets apart), a
    // "pIndex", the effect engaged, fourteen Q values around `q`, a red-dot
    // value of 0 and any further children.
    inline juce::String presetTree (float wetDry, int pIndex, float q, const juce::String& extra = {})
    {
        juce::String xml = "<KerrowQam><PARAM id=\"wetdry\" value=\"" + juce::String (wetDry) + "\"/>"
                           "<PARAM id=\"pIndex\" value=\"" + juce::String (pIndex) + "\"/>"
                           "<PARAM id=\"bypass\" value=\"1\"/>";

        for (int k = 0; k < 14; ++k)
            xml << "<QVALUES" << k << " id=\"q" << k << "\" value=\"" << juce::String (q + 0.01f * (float) k) << "\"/>";

        return xml + "<EXTRA id=\"reddotstate\" value=\"0\"/>" + extra + "</KerrowQam>";
    }

    // The Q table presetTree writes for `q`.
    inline juce::Array<float> qTableFor (float q)
    {
        juce::Array<float> table;

        for (int k = 0; k < 14; ++k)
            table.add (juce::String (q + 0.01f * (float) k).getFloatValue());

        return table;
    }

    inline float parameter (GrendalAudioProcessor& processor, const juce::String& id)
    {
        return processor.treeState.getRawParameterValue (id)->load();
    }

    inline void setParameter (GrendalAudioProcessor& processor, const juce::String& id, float value)
    {
        auto* p = processor.treeState.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    inline juce::Array<float> allParameters (GrendalAudioProcessor& processor)
    {
        juce::Array<float> values;

        for (auto* p : processor.getParameters())
            values.add (p->getValue());

        return values;
    }

    // Every parameter but the stored preset position "pIndex", which follows
    // the preset's file when the folder renumbers it.
    inline juce::Array<float> allParametersButPosition (GrendalAudioProcessor& processor)
    {
        auto values = allParameters (processor);
        values.remove (processor.getParameters().indexOf (processor.treeState.getParameter ("pIndex")));
        return values;
    }

    inline juce::String childProperty (GrendalAudioProcessor& processor, const char* type, const char* property)
    {
        return processor.treeState.state.getChildWithName (type).getProperty (property).toString();
    }

    // Dialogs that the test answers. The record outlives the bar that owns the
    // dialogs, so a test can answer after the bar is gone.
    struct DialogRecord
    {
        juce::StringArray saveTitles, savePatterns;
        juce::Array<juce::File> saveFolders;
        std::function<void (const juce::File&)> pendingSave;
        juce::StringArray warnings;   // "title|text"
        juce::StringArray questions;
        std::function<void (bool)> pendingQuestion;
    };

    class FakeDialogs : public PresetDialogs
    {
    public:
        explicit FakeDialogs (std::shared_ptr<DialogRecord> r) : record (std::move (r)) {}

        void chooseFileToSave (const juce::String& title, const juce::File& startFolder, const juce::String& pattern,
                               std::function<void (const juce::File&)> onChosen) override
        {
            record->saveTitles.add (title);
            record->saveFolders.add (startFolder);
            record->savePatterns.add (pattern);
            record->pendingSave = std::move (onChosen);
        }

        void showWarning (const juce::String& title, const juce::String& text) override
        {
            record->warnings.add (title + "|" + text);
        }

        void askToConfirm (const juce::String& title, const juce::String& text, const juce::String&,
                           std::function<void (bool)> onAnswer) override
        {
            record->questions.add (title + "|" + text);
            record->pendingQuestion = std::move (onAnswer);
        }

        std::shared_ptr<DialogRecord> record;
    };

    // Answers the save panel of the bar's last save-as click.
    inline void answerSave (DialogRecord& record, const juce::File& file)
    {
        auto callback = std::exchange (record.pendingSave, nullptr);
        ASSERT_TRUE (callback != nullptr);
        callback (file);
    }

    inline void answerQuestion (DialogRecord& record, bool confirmed)
    {
        auto callback = std::exchange (record.pendingQuestion, nullptr);
        ASSERT_TRUE (callback != nullptr);
        callback (confirmed);
    }

    // Where render tests leave their pictures for a person to look at, when
    // KERROW_QAM_RENDER_DIR names a folder.
    inline void keepPicture (const juce::Image& picture, const juce::String& name, bool onDark = false)
    {
        auto image = picture;

        if (onDark)
        {
            // White pictures on transparency vanish in most viewers.
            image = juce::Image (juce::Image::ARGB, picture.getWidth(), picture.getHeight(), true);
            juce::Graphics g (image);
            g.fillAll (juce::Colour (0xff30343a));
            g.drawImageAt (picture, 0, 0);
        }

        const auto folder = juce::SystemStats::getEnvironmentVariable ("KERROW_QAM_RENDER_DIR", {});

        if (folder.isEmpty() || ! juce::File::isAbsolutePath (folder))
            return;

        const auto file = juce::File (folder).getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat().writeImageToStream (image, out);
    }

    // Whether the X server shows the component's window: it and every window
    // around it mapped. Asked over a connection of the test's own.
    inline bool viewableOnServer (juce::Component& component)
    {
        static xcb_connection_t* const connection = xcb_connect (nullptr, nullptr);
        auto* peer = component.getPeer();

        if (peer == nullptr || xcb_connection_has_error (connection))
            return false;

        const auto window = (xcb_window_t) (juce::pointer_sized_uint) peer->getNativeHandle();
        auto* reply = xcb_get_window_attributes_reply (connection, xcb_get_window_attributes (connection, window), nullptr);
        const bool viewable = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free (reply);
        return viewable;
    }

    // A real editor, opened the way a host opens it, on a processor whose
    // shared documents folder is temporary. Dialogs and warnings are recorded
    // instead of shown; the timers run only when the test pumps messages.
    class EditorHolder
    {
    public:
        EditorHolder()    { documents.getPresetFolder().createDirectory(); }

        ~EditorHolder()
        {
            close();
            processor.reset();
        }

        juce::File presetFolder() const    { return documents.getPresetFolder(); }

        juce::File addPreset (const juce::String& name, const juce::String& xml)
        {
            return presettest::writePreset (presetFolder(), name + ".Qampreset", xml);
        }

        GrendalAudioProcessor& makeProcessor()
        {
            processor = std::make_unique<GrendalAudioProcessor>();
            return *processor;
        }

        GrendalAudioProcessorEditor& open (int width = 960, int height = 600)
        {
            if (processor == nullptr)
                makeProcessor();

            editor.reset (dynamic_cast<GrendalAudioProcessorEditor*> (processor->createEditorIfNeeded()));
            EXPECT_NE (editor, nullptr);
            auto& p = editor->filterBankGui;
            p.presetBar.setDialogs (std::make_unique<FakeDialogs> (dialogs));
            p.showWarning = [record = dialogs] (const juce::String& title, const juce::String& text)
            {
                record->warnings.add (title + "|" + text);
            };
            editor->setSize (width, height);
            return *editor;
        }

        // The window on screen, as a host shows it.
        GrendalAudioProcessorEditor& openOnScreen()
        {
            auto& window = open();
            window.addToDesktop (0);
            window.setVisible (true);
            seenByThePanel();
            return window;
        }

        // The morph follows only a window the X server maps: the message loop
        // sends the request on, and the panel asks the server on a poll, whose
        // next look after the mapping is the one that sees it.
        void seenByThePanel()
        {
            testsupport::sendWindowRequests();
            ASSERT_TRUE (testsupport::pumpUntil ("the X server to map the editor's window",
                                                 [this] { return viewableOnServer (*editor); }));
            ASSERT_TRUE (testsupport::pumpPastTimers (panelPollMs));
        }

        // The panel asks the X server about its window this often.
        static constexpr int panelPollMs = 200;

        // Whole periods of the timers that the editor and its processor run
        // on their own. A check that something did not happen waits past
        // those that could do it, counted from the action that could set
        // them off. The preset bar's tick is the longest of those that run
        // after a user's action; within it fall the morph's look (25 ms), the
        // meter (60 ms), the processor's tick (100 ms), the panel's and the
        // opener's polls (200 ms), the parameter tree's own flush (500 ms when
        // idle) and the A/B copy's flash (30 ms x 17). The panel's own tick
        // marks the editor ready this long after it opens, until a flash
        // takes it over.
        static constexpr int morphLookMs = 25;
        static constexpr int openerPollMs = 200;
        static constexpr int treeFlushMs = 500;
        static constexpr int presetBarTickMs = 1000;
        static constexpr int panelTickMs = 3000;

        // For a check that something did not happen: what was posted runs,
        // then the message loop runs past every timer due within
        // `milliseconds`, then what those posted runs.
        void letTimersRun (int milliseconds = presetBarTickMs)
        {
            catchUp();
            ASSERT_TRUE (testsupport::pumpPastTimers (milliseconds));
            catchUp();
        }

        // Off the screen again, as a host takes its window down before it goes.
        void takeOffScreen()
        {
            if (editor == nullptr)
                return;

            editor->setVisible (false);
            editor->removeFromDesktop();
            ASSERT_TRUE (testsupport::drainMessages());
        }

        // The host closes the window: the editor goes, the processor stays.
        void close()    { editor.reset(); }

        FilterBankGui& panel()    { return editor->filterBankGui; }
        GrendalAudioProcessor& proc()    { return *processor; }

        // The panel's own pixels and its children's, as the window shows them.
        juce::Image snapshot()    { return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f); }

        // What a while of the message loop does, done now: what was posted
        // runs, and what that posted in turn (a move's attachment, the morph's
        // look, its knob writes); then the morph looks again, as its short
        // timer would.
        void catchUp()
        {
            ASSERT_TRUE (testsupport::drainMessages (3));

            if (editor != nullptr)
            {
                panel().followMorph();
                ASSERT_TRUE (testsupport::drainMessages (3));
            }
        }

        // The window paints and what was posted runs, the preset bar's quiet
        // second included; then once more for what those paints posted.
        void settle()
        {
            for (int round = 0; round < 2; ++round)
            {
                catchUp();
                snapshot();
                panel().presetBar.timerCallback();
            }

            catchUp();
        }

        testsupport::ScopedSharedDocuments documents;
        std::shared_ptr<DialogRecord> dialogs = std::make_shared<DialogRecord>();
        std::unique_ptr<GrendalAudioProcessor> processor;
        testsupport::OpenEditor<GrendalAudioProcessorEditor> editor;
    };
}

namespace editortest
{
    // For a check that something did not happen where no panel runs (a bar or
    // a menu on its own, with the bar's timer stopped): only the processor's
    // timers run, its tick and the parameter tree's flush, the longer; the
    // loop runs past a whole period of both.
    inline void letTheProcessorsTimersRun()    { ASSERT_TRUE (testsupport::pumpPastTimers (EditorHolder::treeFlushMs)); }

    // What JUCE's VST3 wrapper does when the host sizes its window without
    // asking (onSize with no checkSizeConstraint before it): its content
    // component takes the host's size, and its resized() sets the editor's
    // bounds straight to it, past the editor's constrainer.
    class HostSizedWindow : public juce::Component
    {
    public:
        explicit HostSizedWindow (juce::AudioProcessorEditor& e) : editor (e)
        {
            addAndMakeVisible (editor);
            setBounds (editor.getLocalBounds());
        }

        void onSize (int width, int height)    { setSize (width, height); }

        void resized() override
        {
            editor.setBounds (editor.getLocalArea (this, getLocalBounds()).withPosition (0, 0));
        }

        juce::AudioProcessorEditor& editor;
    };
}
