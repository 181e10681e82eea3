#include "PresetDialogs.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

// The real dialogs, as the preset bar opens them, found on the (virtual)
// display and answered there.
namespace
{
    template <typename Type>
    Type* findWindow (const juce::String& title)
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (auto* window = dynamic_cast<Type*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                if (window->getName() == title && window->isShowing())
                    return window;

        return nullptr;
    }

    juce::FileBrowserComponent* findBrowser (juce::Component& parent)
    {
        if (auto* browser = dynamic_cast<juce::FileBrowserComponent*> (&parent))
            return browser;

        for (auto* child : parent.getChildren())
            if (auto* browser = findBrowser (*child))
                return browser;

        return nullptr;
    }

    // A whole period of the dialogs' own timers: the file browser looks at
    // its folder every 2 s, the windows at their focus 1.7 s apart at most.
    // A check that no answer came waits past it.
    constexpr int dialogTimersMs = 2000;

    // The dialog of that title on the display, once it is there.
    template <typename Type>
    Type* awaitWindow (const juce::String& title)
    {
        Type* found = nullptr;
        EXPECT_TRUE (testsupport::pumpUntil ("the dialog on the display", [&] { return (found = findWindow<Type> (title)) != nullptr; }))
            << title;
        return found;
    }
}

TEST (PresetDialogs, TheSavePanelOpensAsynchronouslyAndAnswersWithTheChosenFile)
{

    testsupport::ScopedSharedDocuments documents;
    const auto folder = documents.getPresetFolder();
    folder.createDirectory();

    AsyncPresetDialogs dialogs;
    int answers = 0;
    juce::File answer;

    dialogs.chooseFileToSave ("Save current state", folder, "*.Qampreset", [&] (const juce::File& file)
    {
        ++answers;
        answer = file;
    });

    auto* box = awaitWindow<juce::FileChooserDialogBox> ("Save current state");
    ASSERT_NE (box, nullptr);

    // Nothing waits for the user: no answer, whatever the opening posted or
    // the dialog's timers do.
    ASSERT_TRUE (testsupport::drainMessages (2));
    ASSERT_TRUE (testsupport::pumpPastTimers (dialogTimersMs));
    EXPECT_EQ (answers, 0);
    ASSERT_NE (dialogs.getOpenChooser(), nullptr);
    ASSERT_EQ (findWindow<juce::FileChooserDialogBox> ("Save current state"), box);

    auto* browser = findBrowser (*box);
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getRoot(), folder);
    EXPECT_TRUE (browser->isSaveMode());

    browser->setFileName ("Chosen");
    box->exitModalState (1);
    ASSERT_TRUE (testsupport::pumpUntil ("the chosen file", [&] { return answers > 0; }));

    EXPECT_EQ (answers, 1);
    EXPECT_EQ (answer, folder.getChildFile ("Chosen"));

    // Cancelled: a default file.
    dialogs.chooseFileToSave ("Save current state", folder, "*.Qampreset", [&] (const juce::File& file)
    {
        ++answers;
        answer = file;
    });
    box = awaitWindow<juce::FileChooserDialogBox> ("Save current state");
    ASSERT_NE (box, nullptr);
    box->exitModalState (0);
    ASSERT_TRUE (testsupport::pumpUntil ("the cancelled panel's answer", [&] { return answers > 1; }));
    EXPECT_EQ (answers, 2);
    EXPECT_EQ (answer, juce::File());
}

TEST (PresetDialogs, ClosingWithThePanelOpenDropsTheAnswer)
{
    testsupport::ScopedSharedDocuments documents;
    int answers = 0;

    {
        AsyncPresetDialogs dialogs;
        dialogs.chooseFileToSave ("Save current state", documents.folder, "*.Qampreset", [&] (const juce::File&) { ++answers; });
        ASSERT_NE (awaitWindow<juce::FileChooserDialogBox> ("Save current state"), nullptr);
    }

    // The panel's end reports through the message loop: once that has run,
    // and the timers of what was left of it, an answer would be in.
    ASSERT_TRUE (testsupport::drainMessages (2));
    ASSERT_TRUE (testsupport::pumpPastTimers (dialogTimersMs));
    EXPECT_EQ (answers, 0);
    EXPECT_EQ (findWindow<juce::FileChooserDialogBox> ("Save current state"), nullptr);
}

TEST (PresetDialogs, WarningAndQuestionAreAsynchronousAlertWindows)
{
    AsyncPresetDialogs dialogs;
    dialogs.showWarning ("Error whilst saving", "Couldn't write to the specified file!");
    auto* warning = awaitWindow<juce::AlertWindow> ("Error whilst saving");
    ASSERT_NE (warning, nullptr);

    EXPECT_EQ (warning->getNumButtons(), 1);
    warning->exitModalState (0);
    ASSERT_TRUE (testsupport::pumpUntil ("the warning to go", [] { return findWindow<juce::AlertWindow> ("Error whilst saving") == nullptr; }));

    int answer = -1;
    dialogs.askToConfirm ("File already exists", "Replace?", "Overwrite", [&] (bool ok) { answer = ok ? 1 : 0; });
    auto* question = awaitWindow<juce::AlertWindow> ("File already exists");
    ASSERT_NE (question, nullptr);
    ASSERT_TRUE (testsupport::drainMessages (2));
    ASSERT_TRUE (testsupport::pumpPastTimers (dialogTimersMs));
    EXPECT_EQ (answer, -1);
    question->exitModalState (1);
    ASSERT_TRUE (testsupport::pumpUntil ("the answer to the question", [&] { return answer != -1; }));
    EXPECT_EQ (answer, 1);
}
