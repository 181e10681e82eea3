#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Opens a document or a web address with the desktop's opener ("xdg-open"),
// started from an argument list: no shell ever reads the target, and a file is
// never executed itself, whatever its permissions.
namespace ArgumentListOpener
{
    enum class Outcome
    {
        started,      // the opener runs; what it makes of the target is its own affair
        noOpener,     // no xdg-open on the search path: nothing was started
        notStarted    // an empty target, or the opener could not be started
    };

    // Finds the opener and starts {its absolute path, target}.
    Outcome open (const juce::String& target);

    // The opener found in a search path like $PATH: the first executable
    // regular file named "xdg-open" in one of its absolute folders (relative
    // entries would depend on the host's working folder and are skipped).
    // A default File when there is none.
    juce::File findOpenerOnPath (const juce::String& searchPath);

    // findOpenerOnPath on this process's $PATH.
    juce::File findOpener();

    // What `open` runs for an argument list; tests put a stub here.
    using Launcher = std::function<bool (const juce::StringArray& arguments)>;

    // How `open` finds the opener; tests put a stub here.
    using Lookup = std::function<juce::File()>;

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

    // Replaces the lookup while it lives (message thread only).
    class ScopedLookup
    {
    public:
        explicit ScopedLookup (Lookup replacement);
        ~ScopedLookup();

    private:
        Lookup previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedLookup)
    };

    // How many started openers are still held because they have not been
    // seen to end. Each ended one is reaped within a fraction of a second by
    // a message-thread timer, so none lingers as a zombie.
    int openersStillRunning();
}
