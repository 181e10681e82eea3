#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <memory>

namespace juce
{
    // JUCE's own single step of the message loop (modal loops are off, so
    // runDispatchLoopUntil is not available).
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace testsupport
{
    // The level of the difference, relative to the level of `reference`, on
    // the channel where it is largest.
    inline double differenceDecibels (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& other)
    {
        double worst = -400.0;

        for (int channel = 0; channel < reference.getNumChannels(); ++channel)
        {
            double signal = 0.0, difference = 0.0;

            for (int i = 0; i < reference.getNumSamples(); ++i)
            {
                const double a = reference.getSample (channel, i), b = other.getSample (channel, i);
                signal += a * a;
                difference += (a - b) * (a - b);
            }

            if (difference > 0.0)
                worst = std::max (worst, 10.0 * std::log10 (difference / signal));
        }

        return worst;
    }

    // A temporary folder that stands in for the shared documents folder while
    // it lives, so that no test touches the machine's real preset folder.
    class ScopedSharedDocuments
    {
    public:
        ScopedSharedDocuments()
            : folder (juce::File::createTempFile ("kerrow-qam-docs"))
        {
            folder.createDirectory();
            previous = std::getenv ("KERROW_QAM_SHARED_DOCUMENTS") != nullptr
                           ? juce::String (std::getenv ("KERROW_QAM_SHARED_DOCUMENTS")) : juce::String();
            ::setenv ("KERROW_QAM_SHARED_DOCUMENTS", folder.getFullPathName().toRawUTF8(), 1);
        }

        ~ScopedSharedDocuments()
        {
            if (previous.isNotEmpty())
                ::setenv ("KERROW_QAM_SHARED_DOCUMENTS", previous.toRawUTF8(), 1);
            else
                ::unsetenv ("KERROW_QAM_SHARED_DOCUMENTS");

            folder.setReadOnly (false, true);
            folder.deleteRecursively();
        }

        juce::File getPresetFolder() const    { return folder.getChildFile ("Vantrel/Kerrow Qam/Presets"); }
        const juce::File folder;

    private:
        juce::String previous;
    };

    // JUCE installs a forgiving X error handler only for a JUCEApplication, as
    // a host does for itself; without one, an X error while a test opens a
    // window ends the run.
    inline void installLenientXErrorHandler()
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);

        if (auto* x11 = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
            if (auto setHandler = reinterpret_cast<SetHandler> (::dlsym (x11, "XSetErrorHandler")))
                setHandler ([] (void*, void*) { return 0; });
    }

    // Closes an editor the way JUCE's plug-in wrappers and hosts do: the
    // processor hears of it before the editor goes (a Debug build asserts
    // otherwise, and a real assertion would drown in those).
    struct EditorCloser
    {
        void operator() (juce::AudioProcessorEditor* editor) const
        {
            if (editor == nullptr)
                return;

            editor->processor.editorBeingDeleted (editor);
            delete editor;
        }
    };

    template <typename Editor = juce::AudioProcessorEditor>
    using OpenEditor = std::unique_ptr<Editor, EditorCloser>;

    // Runs the message loop for a while, so that timers and async work happen.
    inline void pumpMessages (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                juce::Thread::sleep (1);
    }

    // Far beyond what a busy machine needs: a wait that reaches it fails.
    inline constexpr juce::uint32 waitBoundMs = 30000;

    // Runs the message loop in short slices until `done` holds.
    template <typename Condition>
    ::testing::AssertionResult pumpUntil (const char* awaited, Condition&& done)
    {
        const auto start = juce::Time::getMillisecondCounter();

        while (! done())
        {
            if (juce::Time::getMillisecondCounter() - start > waitBoundMs)
                return ::testing::AssertionFailure() << "waited " << waitBoundMs / 1000 << " s for " << awaited;

            pumpMessages (10);
        }

        return ::testing::AssertionSuccess();
    }

    // JUCE leaves a window's map or unmap in Xlib's buffer until it next
    // talks to the server, which a hidden window may not do for seconds; a
    // host's toolkit sends its requests before it waits. Asking where the
    // pointer is takes a round trip, which sends them.
    inline void sendWindowRequests()    { juce::Desktop::getInstance().getMousePosition(); }

    // Runs the message loop until everything posted before the call has run,
    // and with `rounds` > 1 what that posted in turn: a message posted behind
    // it is dispatched last, the queue being first in, first out. For a check
    // that something did not happen, once the work that could have done it
    // has had its turn.
    inline ::testing::AssertionResult drainMessages (int rounds = 1)
    {
        for (int round = 0; round < rounds; ++round)
        {
            auto reached = std::make_shared<bool> (false);
            juce::MessageManager::callAsync ([reached] { *reached = true; });

            if (auto result = pumpUntil ("the messages posted before", [&] { return *reached; }); ! result)
                return result;
        }

        return ::testing::AssertionSuccess();
    }

    // Runs the message loop until the clock has reached `time`.
    inline ::testing::AssertionResult pumpUntilTheClockReaches (juce::uint32 time)
    {
        return pumpUntil ("the clock to pass the time", [time] { return (juce::int32) (juce::Time::getMillisecondCounter() - time) >= 0; });
    }

    // Runs the message loop until every timer due within `milliseconds` of
    // the call has fired, then until what those callbacks posted has run.
    //
    // JUCE's timer thread counts every countdown down by the time since it
    // last counted, which can be long ago: once it has posted, it waits up to
    // 300 ms for a busy message thread, and a process the system stopped
    // resumes with the whole stop uncounted. A timer started meanwhile has
    // that taken off its first wait too and falls due early, ahead of timers
    // it was meant to follow; so the clock itself is waited out first. Then a
    // mark of the test's own, due every millisecond, fires three times. Its
    // first firing needs a count after it started; so the count that makes
    // its second firing due read the clock after the time, and every timer
    // due by then was counted as due. JUCE puts a timer that has fired behind
    // every timer that is due, so the mark's second firing puts it behind
    // them all, and its third comes once they have fired.
    inline ::testing::AssertionResult pumpPastTimers (int milliseconds)
    {
        if (auto result = pumpUntilTheClockReaches (juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds); ! result)
            return result;

        struct Mark : juce::Timer
        {
            void timerCallback() override
            {
                if (++firings == 3)
                    stopTimer();
            }

            int firings = 0;
        } mark;

        mark.startTimer (1);

        if (auto result = pumpUntil ("the timers due before a mark of the test's own", [&] { return mark.firings == 3; }); ! result)
            return result;

        return drainMessages();
    }
}
