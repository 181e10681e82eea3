// The built bundle's editor, opened, resized and closed through JUCE's own
// VST3 hosting as a host does it, while the host moves parameters and saves
// the state.

#include "HostedBundleSupport.h"
#include "HostedWindowSupport.h"
#include "TestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (HostedEditor, OpensResizesAndClosesRepeatedlyWhileTheHostChangesParametersAndSavesState)
{
    testsupport::ScopedSharedDocuments documents;
    testsupport::installLenientXErrorHandler();
    testsupport::DirtyMarks dirtyMarks;
    auto instance = testsupport::loadBundleInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    auto* wetDry = testsupport::findHostedParameter (*instance, "wetdry");
    auto* oddEven = testsupport::findHostedParameter (*instance, "togbtn");
    auto* morph = testsupport::findHostedParameter (*instance, "morphS");
    ASSERT_NE (wetDry, nullptr);
    ASSERT_NE (oddEven, nullptr);
    ASSERT_NE (morph, nullptr);

    instance->addListener (&dirtyMarks);
    instance->prepareToPlay (48000.0, 512);

    // A host thread saving the state and automating while the editor lives.
    std::atomic<bool> running { true };
    std::atomic<int> saves { 0 };
    std::atomic<bool> finished { false };
    std::thread hostThread ([&]
    {
        juce::MemoryBlock block;
        int step = 0;

        while (running)
        {
            instance->getStateInformation (block);
            wetDry->setValueNotifyingHost ((float) (step % 10) / 10.0f);
            ++step;
            ++saves;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }

        finished = true;
    });

    const std::pair<int, int> sizes[] = { { 960, 600 }, { 1200, 750 }, { 1920, 1200 }, { 1000, 625 } };

    // The editor grows no wider than the displays allow (Xvfb's screen is small).
    const auto displays = juce::Desktop::getInstance().getDisplays().getTotalBounds (true);
    const auto maxSize = juce::jmin (displays.getHeight() + 300, displays.getWidth());

    for (int round = 0; round < 4; ++round)
    {
        testsupport::OpenEditor<> editor (instance->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 960);
        EXPECT_EQ (editor->getHeight(), 600);

        // Shown in a real window, as a host embeds it.
        editor->addToDesktop (0);
        editor->setVisible (true);

        for (const auto& size : sizes)
        {
            editor->setSize (size.first, size.second);
            oddEven->setValueNotifyingHost (round % 2 == 0 ? 1.0f : 0.0f);
            morph->setValueNotifyingHost (0.25f * (float) round);
            const auto width = juce::jmin (size.first, maxSize);
            EXPECT_TRUE (testsupport::pumpUntil ("the window to take the size", [&]
            {
                return editor->getWidth() == width && editor->getHeight() == width * 10 / 16;
            }));
            EXPECT_EQ (editor->getWidth(), width);
            EXPECT_EQ (editor->getHeight(), width * 10 / 16);

            // The window paints what it covers.
            const auto picture = editor->createComponentSnapshot (editor->getLocalBounds());
            EXPECT_EQ (picture.getWidth(), width);
        }

        // JUCE's hosting window answers its X events asynchronously: take it
        // off the screen and handle those the server sent before a round
        // trip while it still exists.
        editor->setVisible (false);
        editor->removeFromDesktop();
        testsupport::sendWindowRequests();
        EXPECT_TRUE (testsupport::pumpUntilIdle());
        editor.reset();
        EXPECT_TRUE (testsupport::pumpUntilIdle());
    }

    // JUCE's hosting takes the message manager's lock for a save: keep the
    // message loop going until the host thread is done.
    running = false;

    EXPECT_TRUE (testsupport::pumpUntil ("the host thread to finish", [&] { return finished.load(); }));

    hostThread.join();
    EXPECT_GT (saves.load(), 0);

    // None of it was the user's: the project is not modified.
    EXPECT_EQ (dirtyMarks.count.load(), 0);
    instance->removeListener (&dirtyMarks);

    // The plug-in goes on working after all this.
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);
    instance->releaseResources();
}
