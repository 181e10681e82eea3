#include "ArgumentListOpener.h"

#include <memory>

namespace ArgumentListOpener
{
    namespace
    {
        // Started openers, kept until they have ended so that each is reaped
        // (isRunning collects an ended child) instead of lingering as a zombie.
        juce::OwnedArray<juce::ChildProcess>& startedOpeners()
        {
            static juce::OwnedArray<juce::ChildProcess> processes;
            return processes;
        }

        bool startChildProcess (const juce::StringArray& arguments)
        {
            auto& started = startedOpeners();

            for (int i = started.size(); --i >= 0;)
                if (! started.getUnchecked (i)->isRunning())
                    started.remove (i);

            auto process = std::make_unique<juce::ChildProcess>();

            // No pipes: the opener's output goes nowhere and can never fill one.
            if (! process->start (arguments, 0))
                return false;

            started.add (process.release());
            return true;
        }

        Launcher& currentLauncher()
        {
            static Launcher launcher = startChildProcess;
            return launcher;
        }
    }

    bool open (const juce::String& target)
    {
        if (target.isEmpty())
            return false;

        return currentLauncher() (juce::StringArray { "xdg-open", target });
    }

    ScopedLauncher::ScopedLauncher (Launcher replacement)
        : previous (std::exchange (currentLauncher(), std::move (replacement)))
    {
    }

    ScopedLauncher::~ScopedLauncher()
    {
        currentLauncher() = std::move (previous);
    }
}
