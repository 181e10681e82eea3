#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Opens a document or a web address with the desktop's opener ("xdg-open"),
// started from an argument list: no shell ever reads the target, and a file is
// never executed itself, whatever its permissions.
namespace ArgumentListOpener
{
    // Starts {"xdg-open", target}; false when it could not be started.
    bool open (const juce::String& target);

    // What `open` runs for an argument list; tests put a stub here.
    using Launcher = std::function<bool (const juce::StringArray& arguments)>;

    // Replaces the launcher while it lives (message thread only).
    class ScopedLauncher
    {
    public:
        explicit ScopedLauncher (Launcher replacement);
        ~ScopedLauncher();

    private:
        Launcher previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedLauncher)
    };
}
