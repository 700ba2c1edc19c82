#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "ChildTestRun.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/shm.h>

// Last, and its macros removed, so they cannot collide with the headers above.
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status
#undef Always
#undef Success

/*  A host may end its process with exit() while instances and their windows
    are still loaded, moments after a window opened: the plug-in's own threads
    (the picture decoder above all, which is busy just then) must not run on
    into the static objects that exit() destroys. Each run is a process of its
    own, this test program started again on the child test alone, which loads
    the BUILT VST3 bundle, shows its editor and calls exit() after a delay
    between none and what the window's pictures take to decode. */

namespace
{
    constexpr const char* exitDelayVariable = "VARNOCK_EXIT_CHILD_DELAY_MS";
    constexpr const char* windowShownMarker = "varnock-exit-child: window shown";
    constexpr int hostCleanUpAtExitMs = 30;

    /** As in a host application, which has JUCE's forgiving X error handler:
        without a window manager, JUCE's window set-up sends atoms that the
        server does not know yet, and Xlib's default handler would exit. */
    int ignoreXError (Display*, XErrorEvent*)   { return 0; }

    /** The child's private home (made by the test program's main()), which
        exit() leaves behind; anything else is left alone. */
    void removeOwnHome()
    {
        const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

        if (home.getFileName().startsWith ("varnock-test-home")
            && home.getParentDirectory() == juce::File::getSpecialLocation (juce::File::tempDirectory))
            home.deleteRecursively();
    }

    //==============================================================================
    /** The framework's window images live in shared-memory segments that it
        marks for removal only when it destroys them, which a process ending
        by exit() with its window shown never does: left alone, each run would
        keep its segments until the machine runs out of them. */
    void removeSharedMemoryLeftBy (pid_t child)
    {
        struct shm_info info {};
        const auto highestIndex = shmctl (0, SHM_INFO, reinterpret_cast<struct shmid_ds*> (&info));

        for (int index = 0; index <= highestIndex; ++index)
        {
            struct shmid_ds segment {};
            const auto id = shmctl (index, SHM_STAT, &segment);

            // Removal waits until the X server has let go of it too.
            if (id >= 0 && segment.shm_cpid == child)
                shmctl (id, IPC_RMID, nullptr);
        }
    }

    /** One run of this program on the child test, exiting after the delay. */
    std::unique_ptr<ChildTestRun> startChild (int delayMs, const juce::File& output)
    {
        // A process that exits with instances loaded leaves them allocated
        // on purpose: the leak check at its end would report them all.
        const auto* sanitizerOptions = std::getenv ("ASAN_OPTIONS");
        const auto leakCheckOff = (sanitizerOptions != nullptr && *sanitizerOptions != 0 ? std::string (sanitizerOptions) + ":" : std::string())
                                + "detect_leaks=0";

        return std::make_unique<ChildTestRun> ("HostExitChild.*",
                                               std::vector<std::string> { std::string (exitDelayVariable) + "=" + std::to_string (delayMs),
                                                                          "ASAN_OPTIONS=" + leakCheckOff },
                                               output);
    }

    /** Empty when the child showed its window and exited with 0. */
    std::string problemOf (const ChildTestRun& run, int delayMs)
    {
        const auto text = run.getOutput();
        auto what = run.describeFailedEnd();

        if (what.empty() && ! text.contains (windowShownMarker))
            what = "exited without showing the window";

        if (what.empty())
            return {};

        return "the host exiting " + std::to_string (delayMs) + " ms after showing the window " + what
             + "; its output:\n" + text.toStdString();
    }
}

//==============================================================================
/** The child's part: a host that loads the bundle, shows the editor and exits
    with both still there. Skipped unless HostExitTest started it. */
TEST (HostExitChild, ShowsTheWindowAndExitsWithTheInstanceLoaded)
{
    const auto* delayText = std::getenv (exitDelayVariable);

    if (delayText == nullptr)
        GTEST_SKIP() << "runs only as a process started by HostExitTest";

    const auto delayMs = std::atoi (delayText);
    XSetErrorHandler (ignoreXError);

    // A host's own clean-up at exit (closing its audio devices, writing its
    // settings) takes a moment. Registered before the bundle is loaded, it runs
    // after the bundle's static objects have gone: a thread of the plug-in
    // still running then has that moment to touch them.
    std::atexit ([] { std::this_thread::sleep_for (std::chrono::milliseconds (hostCleanUpAtExitMs)); });

    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, std::filesystem::weakly_canonical (VARNOCK_VST3_BUNDLE).string());
    ASSERT_FALSE (found.isEmpty()) << "JUCE's VST3 hosting found no plug-in in " << VARNOCK_VST3_BUNDLE;

    juce::String error;
    const auto instance = format.createInstanceFromDescription (*found.getFirst(), 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;

    auto* const editor = instance->createEditorIfNeeded();
    ASSERT_NE (editor, nullptr);

    // Shown as a host shows it: the plug-in's messages now run on this thread.
    editor->addToDesktop (0);
    editor->setVisible (true);
    std::cout << windowShownMarker << std::endl;

    if (delayMs > 0)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (delayMs);

    removeOwnHome();

    // The instance and its editor are still loaded; nothing of them is deleted.
    std::exit (0);
}

TEST (HostExitTest, AHostThatExitsJustAfterShowingTheWindowEndsCleanly)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "the editor needs an X display (DISPLAY is not set)";

    // A decoder left running at exit() crashes about one run in four here:
    // enough runs that it fails this test every time, several at once.
    constexpr int numRuns = 24, runsAtOnce = 4, longestDelayMs = 200;
    constexpr auto timeAllowed = std::chrono::seconds (120);

    const auto outputs = juce::File::createTempFile ("varnock-exit-children");
    ASSERT_TRUE (outputs.createDirectory().wasOk());

    std::vector<std::string> problems;

    for (int first = 0; first < numRuns; first += runsAtOnce)
    {
        std::vector<std::pair<int, std::unique_ptr<ChildTestRun>>> runs;

        for (int run = first; run < juce::jmin (numRuns, first + runsAtOnce); ++run)
        {
            const auto delayMs = run * longestDelayMs / (numRuns - 1);
            runs.emplace_back (delayMs, startChild (delayMs, outputs.getChildFile ("run-" + juce::String (run) + ".txt")));
        }

        const auto deadline = std::chrono::steady_clock::now() + timeAllowed;

        for (auto& [delayMs, run] : runs)
        {
            run->wait (deadline);

            if (run->getProcessId() > 0)
                removeSharedMemoryLeftBy (run->getProcessId());

            if (auto problem = problemOf (*run, delayMs); ! problem.empty())
                problems.push_back (std::move (problem));
        }
    }

    outputs.deleteRecursively();

    EXPECT_TRUE (problems.empty()) << problems.size() << " of " << numRuns << " runs did not end cleanly";

    for (const auto& problem : problems)
        ADD_FAILURE() << problem;
}
