// The four pattern buttons are one of four for the user's clicks, but four
// parameters for the host, whose own controls can light two. The lamps then
// show what is stored, the sound is the first lit in the order A, B, C, Rand,
// and nothing but a click of the user's writes a button. The window is on
// screen.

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

        void settle()
        {
            EditorHolder::pump (80);
            holder.snapshot();
            EditorHolder::pump (80);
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
    struct Case
    {
        const char* name;
        std::array<float, 4> before;
        size_t clicked;
        juce::StringArray written;     // the parameters the click changes, in order
    };

    const Case cases[] {
        { "C, with B and Rand lit",   { 0, 1, 0, 1 }, 2, { "bbtn", "randbtn", "cbtn" } },
        { "lit B, with B and Rand lit", { 0, 1, 0, 1 }, 1, { "randbtn" } },
        { "B, with A lit",            { 1, 0, 0, 0 }, 1, { "abtn", "bbtn" } },
        { "lit Rand alone",           { 0, 0, 0, 1 }, 3, {} },
        { "lit A alone",              { 1, 0, 0, 0 }, 0, {} },
    };

    for (const auto& c : cases)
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

        std::array<float, 4> alone {};
        alone[c.clicked] = 1.0f;
        EXPECT_EQ (stored(), alone);
        EXPECT_EQ (gestures.begun, c.written);

        // Rand draws only when its parameter changes: a click on it lit is no change.
        if (c.clicked != 3)
            EXPECT_EQ (processor.getActiveQTable(), tableOf (c.clicked));
        else
            EXPECT_EQ (processor.qValuesRand.toArray(), randomTable);

        processor.removeListener (&gestures);
    }
}
