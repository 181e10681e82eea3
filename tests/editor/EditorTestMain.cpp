/*
 * Runs the GoogleTest suite with JUCE's GUI and message system up from before the first test until
 * after the last.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

namespace
{
    class JuceEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
            testsupport::installLenientXErrorHandler();
        }

        // Shuts JUCE down before main returns; GoogleTest owns this object and deletes it only
        // during static destruction.
        void TearDown() override    { initialiser.reset(); }

    private:
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
    };
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
