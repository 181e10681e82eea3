#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The dialogs of the preset bar, asynchronous as a plug-in inside a host needs
// them. The bar talks to them only through this interface, so tests can answer
// them without a window; the bar guards every answer against its own deletion.
class PresetDialogs
{
public:
    virtual ~PresetDialogs() = default;

    // The save panel: `onChosen` gets the file, or a default File when the
    // user cancelled. The panel asks before it replaces a file it shows.
    virtual void chooseFileToSave (const juce::String& title, const juce::File& startFolder,
                                   const juce::String& pattern, std::function<void (const juce::File&)> onChosen) = 0;

    // A warning box with the single button "OK".
    virtual void showWarning (const juce::String& title, const juce::String& text) = 0;

    // A question with a confirming and a cancelling button; `onAnswer` gets true
    // for the first.
    virtual void askToConfirm (const juce::String& title, const juce::String& text, const juce::String& confirmText,
                               std::function<void (bool)> onAnswer) = 0;
};

// The real dialogs: JUCE's file chooser launched asynchronously (held here
// while it is open) and asynchronous alert windows.
class AsyncPresetDialogs : public PresetDialogs
{
public:
    void chooseFileToSave (const juce::String& title, const juce::File& startFolder,
                           const juce::String& pattern, std::function<void (const juce::File&)> onChosen) override;
    void showWarning (const juce::String& title, const juce::String& text) override;
    void askToConfirm (const juce::String& title, const juce::String& text, const juce::String& confirmText,
                       std::function<void (bool)> onAnswer) override;

    // The chooser while it is open (null otherwise).
    juce::FileChooser* getOpenChooser() const noexcept    { return chooser.get(); }

private:
    std::unique_ptr<juce::FileChooser> chooser;
};
