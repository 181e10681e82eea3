#include "ArgumentListOpener.h"
#include "RegularFile.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <unistd.h>

namespace ArgumentListOpener
{
    namespace
    {
        // Holds each started opener until it has ended. An ended child stays a
        // zombie until someone waits for it, and nothing else would: the timer
        // looks at the held ones (isRunning waits without blocking) and drops
        // the ended ones. It runs only while some are held. Deleted with the
        // framework's GUI at shutdown, so that no timer outlives the message
        // thread.
        class StartedOpeners : private juce::Timer,
                               public juce::DeletedAtShutdown
        {
        public:
            ~StartedOpeners() override
            {
                stopTimer();
                clearSingletonInstance();
            }

            void add (std::unique_ptr<juce::ChildProcess> process)
            {
                processes.add (process.release());
                dropEnded();
            }

            int size() const    { return processes.size(); }

            JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (StartedOpeners)

        private:
            // Soon enough that an ended opener does not linger, rarely enough
            // to cost nothing while one runs (xdg-open usually hands the
            // document on and ends within a second).
            static constexpr int pollMilliseconds = 200;

            void timerCallback() override    { dropEnded(); }

            void dropEnded()
            {
                for (int i = processes.size(); --i >= 0;)
                    if (! processes.getUnchecked (i)->isRunning())
                        processes.remove (i);

                if (processes.isEmpty())
                    stopTimer();
                else if (! isTimerRunning())
                    startTimer (pollMilliseconds);
            }

            juce::OwnedArray<juce::ChildProcess> processes;
        };

        JUCE_IMPLEMENT_SINGLETON (StartedOpeners)

        bool startChildProcess (const juce::StringArray& arguments)
        {
            auto process = std::make_unique<juce::ChildProcess>();

            // No pipes: the opener's output goes nowhere and can never fill one.
            if (! process->start (arguments, 0))
                return false;

            StartedOpeners::getInstance()->add (std::move (process));
            return true;
        }

        Launcher& currentLauncher()
        {
            static Launcher launcher = startChildProcess;
            return launcher;
        }

        Lookup& currentLookup()
        {
            static Lookup lookup = [] { return findOpener(); };
            return lookup;
        }
    }

    juce::File findOpenerOnPath (const juce::String& searchPath)
    {
        for (const auto& folder : juce::StringArray::fromTokens (searchPath, ":", {}))
        {
            if (! folder.startsWithChar ('/'))
                continue;

            const juce::File candidate (folder + "/xdg-open");

            if (RegularFile::exists (candidate) && ::access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
                return candidate;
        }

        return {};
    }

    juce::File findOpener()
    {
        // Without PATH, the folders an exec would have searched.
        const auto* path = ::getenv ("PATH");
        return findOpenerOnPath (path != nullptr ? juce::String::fromUTF8 (path) : juce::String ("/usr/bin:/bin"));
    }

    Outcome open (const juce::String& target)
    {
        if (target.isEmpty())
            return Outcome::notStarted;

        const auto opener = currentLookup()();

        if (opener.getFullPathName().isEmpty())
            return Outcome::noOpener;

        return currentLauncher() (juce::StringArray { opener.getFullPathName(), target }) ? Outcome::started
                                                                                          : Outcome::notStarted;
    }

    int openersStillRunning()
    {
        auto* started = StartedOpeners::getInstanceWithoutCreating();
        return started != nullptr ? started->size() : 0;
    }

    ScopedLauncher::ScopedLauncher (Launcher replacement)
        : previous (std::exchange (currentLauncher(), std::move (replacement)))
    {
    }

    ScopedLauncher::~ScopedLauncher()
    {
        currentLauncher() = std::move (previous);
    }

    ScopedLookup::ScopedLookup (Lookup replacement)
        : previous (std::exchange (currentLookup(), std::move (replacement)))
    {
    }

    ScopedLookup::~ScopedLookup()
    {
        currentLookup() = std::move (previous);
    }
}
