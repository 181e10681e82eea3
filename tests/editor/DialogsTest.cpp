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

    testsupport::pumpMessages (200);
    EXPECT_EQ (answers, 0);   // nothing waits for the user
    ASSERT_NE (dialogs.getOpenChooser(), nullptr);

    auto* box = findWindow<juce::FileChooserDialogBox> ("Save current state");
    ASSERT_NE (box, nullptr);
    auto* browser = findBrowser (*box);
    ASSERT_NE (browser, nullptr);
    EXPECT_EQ (browser->getRoot(), folder);
    EXPECT_TRUE (browser->isSaveMode());

    browser->setFileName ("Chosen");
    box->exitModalState (1);
    testsupport::pumpMessages (100);

    EXPECT_EQ (answers, 1);
    EXPECT_EQ (answer, folder.getChildFile ("Chosen"));

    // Cancelled: a default file.
    dialogs.chooseFileToSave ("Save current state", folder, "*.Qampreset", [&] (const juce::File& file)
    {
        ++answers;
        answer = file;
    });
    testsupport::pumpMessages (200);
    box = findWindow<juce::FileChooserDialogBox> ("Save current state");
    ASSERT_NE (box, nullptr);
    box->exitModalState (0);
    testsupport::pumpMessages (100);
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
        testsupport::pumpMessages (200);
        ASSERT_NE (findWindow<juce::FileChooserDialogBox> ("Save current state"), nullptr);
    }

    testsupport::pumpMessages (100);
    EXPECT_EQ (answers, 0);
    EXPECT_EQ (findWindow<juce::FileChooserDialogBox> ("Save current state"), nullptr);
}

TEST (PresetDialogs, WarningAndQuestionAreAsynchronousAlertWindows)
{
    AsyncPresetDialogs dialogs;
    dialogs.showWarning ("Error whilst saving", "Couldn't write to the specified file!");
    testsupport::pumpMessages (200);

    auto* warning = findWindow<juce::AlertWindow> ("Error whilst saving");
    ASSERT_NE (warning, nullptr);

    EXPECT_EQ (warning->getNumButtons(), 1);
    warning->exitModalState (0);
    testsupport::pumpMessages (100);

    int answer = -1;
    dialogs.askToConfirm ("File already exists", "Replace?", "Overwrite", [&] (bool ok) { answer = ok ? 1 : 0; });
    testsupport::pumpMessages (200);
    auto* question = findWindow<juce::AlertWindow> ("File already exists");
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (answer, -1);
    question->exitModalState (1);
    testsupport::pumpMessages (100);
    EXPECT_EQ (answer, 1);
}
