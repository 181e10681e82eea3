// The four pattern buttons are one of four for the user's clicks, but four
// parameters for the host, whose own controls can light two. The lamps then
// show what is stored, the sound is the first lit in the order A, B, C, Rand,
// and nothing but a click of the user's writes a button. A click comes after
// whatever the host did before it, shown yet or not. A screen reader hears
// each lamp as lit or unlit, and whatever it does with one is a click. The
// window is on screen.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

using namespace editortest;

namespace
{
    using P = GrendalAudioProcessor;

    const std::array<const juce::String*, 4> buttonIds { &P::paramAButton, &P::paramBButton, &P::paramCButton, &P::paramRandButton };

    // What a host hears of the plug-in's own edits: each one the editor makes
    // is a gesture; a restore makes none.
    struct GestureLog : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor* processor, int index) override
        {
            if (auto* parameter = dynamic_cast<juce::HostedAudioProcessorParameter*> (processor->getParameters()[index]))
                begun.add (parameter->getParameterID());
        }

        juce::StringArray begun;
    };

    // A state that lights the buttons as given and holds a random table.
    juce::MemoryBlock buttonsState (const std::array<float, 4>& lit)
    {
        juce::String xml = "<KerrowQam>";

        for (size_t i = 0; i < 4; ++i)
            xml << "<PARAM id=\"" << *buttonIds[i] << "\" value=\"" << juce::String (lit[i]) << "\"/>";

        for (int k = 0; k < 14; ++k)
            xml << "<QVALUES" << k << " id=\"q" << k << "\" value=\"" << juce::String (2.0f + 0.25f * (float) k) << "\"/>";

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::parseXML (xml + "</KerrowQam>"), block);
        return block;
    }

    juce::Array<float> tableOf (size_t button)
    {
        switch (button)
        {
            case 0:  return { P::qTableA.data(), 14 };
            case 1:  return { P::qTableB.data(), 14 };
            case 2:  return { P::qTableC.data(), 14 };
            default: break;
        }

        juce::Array<float> rand;

        for (int k = 0; k < 14; ++k)
            rand.add (2.0f + 0.25f * (float) k);

        return rand;
    }

    // What a click on a button leaves: the button lit alone, and the
    // parameters it changed, in order.
    struct ClickCase
    {
        const char* name;
        std::array<float, 4> before;
        size_t clicked;
        juce::StringArray written;
    };

    const ClickCase clickCases[] {
        { "C, with B and Rand lit",     { 0, 1, 0, 1 }, 2, { "bbtn", "randbtn", "cbtn" } },
        { "lit B, with B and Rand lit", { 0, 1, 0, 1 }, 1, { "randbtn" } },
        { "B, with A lit",              { 1, 0, 0, 0 }, 1, { "abtn", "bbtn" } },
        { "lit Rand alone",             { 0, 0, 0, 1 }, 3, {} },
        { "lit A alone",                { 1, 0, 0, 0 }, 0, {} },
    };

    std::array<float, 4> litAlone (size_t button)
    {
        std::array<float, 4> alone {};
        alone[button] = 1.0f;
        return alone;
    }

    class PatternButtons : public ::testing::Test
    {
    protected:
        void TearDown() override
        {
            holder.proc().removeListener (&gestures);

            holder.takeOffScreen();
        }

        FilterBankGui& openOnScreen()
        {
            holder.openOnScreen();
            settle();
            return holder.panel();
        }

        // What was posted runs (a click, the buttons' attachments after a
        // change off the message thread, what those set off), the window
        // paints, and what the paint posted runs.
        void settle()
        {
            ASSERT_TRUE (testsupport::drainMessages (3));
            holder.snapshot();
            ASSERT_TRUE (testsupport::drainMessages (3));
        }

        void restore (const juce::MemoryBlock& block)
        {
            holder.proc().setStateInformation (block.getData(), (int) block.getSize());
        }

        // A click as the framework delivers one, from the mouse or the keyboard.
        void click (juce::Button& button)
        {
            button.triggerClick();
            settle();
        }

        // A mouse press on the button as the window's peer hands it on, at
        // once: unlike a posted click, it can land before an update that is
        // already waiting in the queue.
        void pressWithTheMouse (juce::Button& button)
        {
            auto* peer = button.getPeer();
            ASSERT_NE (peer, nullptr);
            const auto where = peer->getComponent().getLocalPoint (&button, button.getLocalBounds().getCentre()).toFloat();
            const auto time = (juce::int64) juce::Time::getMillisecondCounter();

            for (const int mods : { (int) juce::ModifierKeys::leftButtonModifier, 0 })
                peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, juce::ModifierKeys (mods),
                                        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
        }

        static std::array<juce::Button*, 4> buttonsOf (FilterBankGui& panel)
        {
            return { &panel.aButton, &panel.bButton, &panel.cButton, &panel.randButton };
        }

        std::array<float, 4> stored()
        {
            std::array<float, 4> values {};

            for (size_t i = 0; i < 4; ++i)
                values[i] = parameter (holder.proc(), *buttonIds[i]);

            return values;
        }

        std::array<bool, 4> shown (FilterBankGui& panel)
        {
            return { panel.aButton.getToggleState(), panel.bButton.getToggleState(),
                     panel.cButton.getToggleState(), panel.randButton.getToggleState() };
        }

        std::array<float, 4> mirrors()
        {
            auto& p = holder.proc();
            return { p.valueAButton.load(), p.valueBButton.load(), p.valueCButton.load(), p.valueRandButton.load() };
        }

        EditorHolder holder;
        GestureLog gestures;
    };
}

//==============================================================================
TEST_F (PatternButtons, TwoLitStayLitAndPlayTheFirstOfThemWhateverTheWindowDoes)
{
    enum class Road { windowOpenedOnIt, restoredIntoTheOpenWindow, restoredOnTheHostsThread };

    for (size_t first = 0; first < 4; ++first)
    {
        for (size_t second = first + 1; second < 4; ++second)
        {
            for (const auto road : { Road::windowOpenedOnIt, Road::restoredIntoTheOpenWindow, Road::restoredOnTheHostsThread })
            {
                SCOPED_TRACE (*buttonIds[first] + " and " + *buttonIds[second] + ", road " + juce::String ((int) road));
                holder.close();
                auto& processor = holder.makeProcessor();
                processor.addListener (&gestures);
                gestures.begun.clear();
                processor.prepareToPlay (48000.0, 64);

                std::array<float, 4> lit {};
                lit[first] = lit[second] = 1.0f;
                const auto state = buttonsState (lit);

                if (road == Road::windowOpenedOnIt)
                    restore (state);

                auto& panel = openOnScreen();

                if (road == Road::restoredIntoTheOpenWindow)
                    restore (state);
                else if (road == Road::restoredOnTheHostsThread)
                    std::thread ([&] { restore (state); }).join();

                settle();

                // What the window does later is no click either: past the
                // bar's tick, every timer that could write a button or tell
                // the host has had its turn.
                holder.letTimersRun (EditorHolder::presetBarTickMs);

                EXPECT_EQ (stored(), lit);
                EXPECT_EQ (mirrors(), lit);
                EXPECT_EQ (shown (panel), (std::array<bool, 4> { lit[0] > 0.5f, lit[1] > 0.5f, lit[2] > 0.5f, lit[3] > 0.5f }));
                EXPECT_EQ (gestures.begun, juce::StringArray());
                EXPECT_EQ (processor.getActiveQTable(), tableOf (first));

                // What the host prepares next plays the same.
                processor.prepareToPlay (44100.0, 64);
                EXPECT_EQ (processor.getActiveQTable(), tableOf (first));
                processor.removeListener (&gestures);
            }
        }
    }
}

TEST_F (PatternButtons, AClickLightsItsButtonAloneAndAClickOnALitOneChangesNothingOfIt)
{
    for (const auto& c : clickCases)
    {
        SCOPED_TRACE (c.name);
        holder.close();
        auto& processor = holder.makeProcessor();
        processor.editorReady = 1;
        restore (buttonsState (c.before));
        auto& panel = openOnScreen();
        processor.addListener (&gestures);
        gestures.begun.clear();
        const auto randomTable = processor.qValuesRand.toArray();

        juce::Button* buttons[] { &panel.aButton, &panel.bButton, &panel.cButton, &panel.randButton };
        click (*buttons[c.clicked]);

        // Nor does anything follow later: past the bar's tick, every timer
        // that could write a button, tell the host or draw (the editor counts
        // as ready already) has had its turn.
        holder.letTimersRun (EditorHolder::presetBarTickMs);

        EXPECT_EQ (stored(), litAlone (c.clicked));
        EXPECT_EQ (gestures.begun, c.written);

        // Rand draws only when its parameter changes: a click on it lit is no change.
        if (c.clicked != 3)
            EXPECT_EQ (processor.getActiveQTable(), tableOf (c.clicked));
        else
            EXPECT_EQ (processor.qValuesRand.toArray(), randomTable);

        processor.removeListener (&gestures);
    }
}

TEST_F (PatternButtons, EachLampTellsAScreenReaderWhetherItIsLit)
{
    for (const auto& lit : { std::array<float, 4> { 0, 1, 0, 1 }, std::array<float, 4> { 0, 0, 1, 0 } })
    {
        holder.close();
        holder.makeProcessor();
        restore (buttonsState (lit));
        auto& panel = openOnScreen();

        for (size_t i = 0; i < 4; ++i)
        {
            SCOPED_TRACE (*buttonIds[i] + (lit[i] > 0.5f ? " lit" : " unlit"));
            auto* handler = buttonsOf (panel)[i]->getAccessibilityHandler();
            ASSERT_NE (handler, nullptr);

            const char* captions[] = { "A", "B", "C", "Rnd" };
            EXPECT_EQ (handler->getTitle(), captions[i]);

            const auto state = handler->getCurrentState();
            EXPECT_TRUE (state.isCheckable());
            EXPECT_EQ (state.isChecked(), lit[i] > 0.5f);

            auto* value = handler->getValueInterface();
            ASSERT_NE (value, nullptr);
            EXPECT_TRUE (value->isReadOnly());
            EXPECT_EQ (value->getCurrentValueAsString(), lit[i] > 0.5f ? "On" : "Off");
        }
    }
}

TEST_F (PatternButtons, EveryAccessibilityActionOnALampDoesWhatAClickDoes)
{
    using Action = juce::AccessibilityActionType;

    for (const auto& c : clickCases)
    {
        for (const auto action : { Action::press, Action::toggle, Action::focus, Action::showMenu })
        {
            SCOPED_TRACE (juce::String (c.name) + ", action " + juce::String ((int) action));
            holder.close();
            auto& processor = holder.makeProcessor();
            processor.editorReady = 1;
            restore (buttonsState (c.before));
            auto& panel = openOnScreen();
            auto* handler = buttonsOf (panel)[c.clicked]->getAccessibilityHandler();
            ASSERT_NE (handler, nullptr);

            // A lamp can be pressed and toggled, as every checkable button can.
            const auto offered = handler->getActions().contains (action);
            EXPECT_EQ (offered, action == Action::press || action == Action::toggle);

            if (! offered)
                continue;

            processor.addListener (&gestures);
            gestures.begun.clear();
            handler->getActions().invoke (action);
            settle();

            // Nor does anything follow later: past the bar's tick, every
            // timer that could write a button or tell the host has had its
            // turn.
            holder.letTimersRun (EditorHolder::presetBarTickMs);

            EXPECT_EQ (stored(), litAlone (c.clicked));
            EXPECT_EQ (gestures.begun, c.written);
            EXPECT_EQ (shown (panel), (std::array<bool, 4> { c.clicked == 0, c.clicked == 1, c.clicked == 2, c.clicked == 3 }));
            EXPECT_TRUE (handler->getCurrentState().isChecked());
            processor.removeListener (&gestures);
        }
    }
}

// The host changes a button on its own thread, and the user presses a lamp
// before the window has shown that change: the press comes last, and its
// button is lit alone.
TEST_F (PatternButtons, APressBeforeTheWindowShowsTheHostsChangeStillLightsItsButtonAlone)
{
    struct Case
    {
        const char* name;
        std::array<float, 4> before;
        size_t hostChanged;
        float hostValue;
        size_t pressed;
    };

    const Case cases[] {
        { "C, as the host lights B",            { 1, 0, 0, 0 }, 1, 1.0f, 2 },
        { "lit A, as the host lights Rand",     { 1, 0, 0, 0 }, 3, 1.0f, 0 },
        { "B, as the host lights B",            { 1, 0, 0, 0 }, 1, 1.0f, 1 },
        { "lit B, as the host turns B off",     { 0, 1, 0, 0 }, 1, 0.0f, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        holder.close();
        auto& processor = holder.makeProcessor();
        processor.editorReady = 1;
        processor.prepareToPlay (48000.0, 64);
        restore (buttonsState (c.before));
        auto& panel = openOnScreen();

        std::thread ([&] { setParameter (processor, *buttonIds[c.hostChanged], c.hostValue); }).join();
        ASSERT_NE (buttonsOf (panel)[c.hostChanged]->getToggleState(), c.hostValue > 0.5f);

        pressWithTheMouse (*buttonsOf (panel)[c.pressed]);
        settle();

        // Nor does the host's change come back later from one of the
        // editor's timers: the bar's is the longest that could bring it.
        holder.letTimersRun (EditorHolder::presetBarTickMs);

        EXPECT_EQ (stored(), litAlone (c.pressed));
        EXPECT_EQ (mirrors(), litAlone (c.pressed));
        EXPECT_EQ (shown (panel), (std::array<bool, 4> { c.pressed == 0, c.pressed == 1, c.pressed == 2, c.pressed == 3 }));

        if (c.pressed != 3)
            EXPECT_EQ (processor.getActiveQTable(), tableOf (c.pressed));
    }
}
