#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace
{
    /** Tests never read or write the user's own preferences or presets. */
    juce::File makePrivateHome()
    {
        auto home = juce::File::createTempFile ("varnock-test-home");
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        return home;
    }
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    const auto home = makePrivateHome();
    int result = 0;

    {
        // The main thread becomes JUCE's message thread, as in a host.
        const juce::ScopedJuceInitialiser_GUI juceInitialiser;
        result = RUN_ALL_TESTS();
    }

    home.deleteRecursively();
    return result;
}
