#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include <dlfcn.h>

namespace
{
    // JUCE installs a forgiving X error handler only for a JUCEApplication;
    // without one, an X error while a test opens a dialog window ends the run.
    void installLenientXErrorHandler()
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);

        if (auto* x11 = ::dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
            if (auto setHandler = reinterpret_cast<SetHandler> (::dlsym (x11, "XSetErrorHandler")))
                setHandler ([] (void*, void*) { return 0; });
    }

    class JuceEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
            installLenientXErrorHandler();
        }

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
