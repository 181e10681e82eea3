/*
 * Shows the preset bar's save panel, warning and question without blocking: each call returns at
 * once, and an answer comes later through the caller's callback. The file chooser is held in a
 * member because it must outlive the call that launches it; the alert windows are left to JUCE to
 * keep and delete.
 */
#include "PresetDialogs.h"

void AsyncPresetDialogs::chooseFileToSave (const juce::String& title, const juce::File& startFolder,
                                           const juce::String& pattern, std::function<void (const juce::File&)> onChosen)
{
    // A second click while the panel is open replaces it; the first one's
    // answer never comes.
    chooser = std::make_unique<juce::FileChooser> (title, startFolder, pattern, true);

    const auto flags = juce::FileBrowserComponent::saveMode
                     | juce::FileBrowserComponent::canSelectFiles
                     | juce::FileBrowserComponent::warnAboutOverwriting;

    // Deleting the chooser (with these dialogs, when the editor closes) drops
    // the callback unanswered.
    chooser->launchAsync (flags, [onChosen = std::move (onChosen)] (const juce::FileChooser& finished)
    {
        onChosen (finished.getResult());
    });
}

void AsyncPresetDialogs::showWarning (const juce::String& title, const juce::String& text)
{
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, text, "OK");
}

void AsyncPresetDialogs::askToConfirm (const juce::String& title, const juce::String& text, const juce::String& confirmText,
                                       std::function<void (bool)> onAnswer)
{
    // Given a callback, showOkCancelBox returns before the user has answered, so its own return
    // value is ignored and the answer is taken from the callback alone.
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, title, text, confirmText,
                                        TRANS ("Cancel"), nullptr,
                                        juce::ModalCallbackFunction::create ([onAnswer = std::move (onAnswer)] (int result)
                                        {
                                            // JUCE passes 1 for the confirming button and 0 for
                                            // Cancel.
                                            onAnswer (result != 0);
                                        }));
}
