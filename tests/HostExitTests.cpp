#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

// Last, and its macros removed, so they cannot collide with the headers above.
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status
#undef Always
#undef Success

extern char** environ;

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

    /** One run of this program on the child test, its output kept in a file. */
    class ChildRun
    {
    public:
        ChildRun (int delayToUse, const juce::File& outputFile)
            : delayMs (delayToUse), output (outputFile)
        {
            const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
            const std::string filter = "--gtest_filter=HostExitChild.*";
            std::vector<char*> arguments { const_cast<char*> (program.c_str()), const_cast<char*> (filter.c_str()), nullptr };

            const auto environment = childEnvironment();
            std::vector<char*> environmentPointers;

            for (const auto& entry : environment)
                environmentPointers.push_back (const_cast<char*> (entry.c_str()));

            environmentPointers.push_back (nullptr);

            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init (&actions);
            posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, output.getFullPathName().toRawUTF8(),
                                              O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);

            if (posix_spawn (&pid, program.c_str(), &actions, nullptr, arguments.data(), environmentPointers.data()) != 0)
                pid = -1;

            posix_spawn_file_actions_destroy (&actions);
        }

        /** Waits for the child's end; one still running at the deadline is killed. */
        void wait (std::chrono::steady_clock::time_point deadline)
        {
            if (pid <= 0)
                return;

            for (;;)
            {
                const auto result = waitpid (pid, &status, WNOHANG);

                if (result == pid || (result < 0 && errno != EINTR))
                    break;

                if (std::chrono::steady_clock::now() > deadline)
                {
                    hung = true;
                    kill (pid, SIGKILL);
                    waitpid (pid, &status, 0);
                    break;
                }

                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }

            removeSharedMemoryLeftBy (pid);
            pid = 0;
        }

        /** Empty when the child showed its window and exited with 0. */
        std::string problem() const
        {
            if (pid < 0)
                return "could not be started";

            const auto text = output.loadFileAsString();
            std::string what;

            if (hung)
                what = "did not end within the time allowed";
            else if (WIFSIGNALED (status))
                what = "was killed by signal " + std::to_string (WTERMSIG (status)) + " (" + strsignal (WTERMSIG (status)) + ")";
            else if (! WIFEXITED (status))
                what = "ended in an unknown way";
            else if (WEXITSTATUS (status) != 0)
                what = "exited with " + std::to_string (WEXITSTATUS (status));
            else if (! text.contains (windowShownMarker))
                what = "exited without showing the window";
            else
                return {};

            return "the host exiting " + std::to_string (delayMs) + " ms after showing the window " + what
                 + "; its output:\n" + text.toStdString();
        }

    private:
        /** This process's environment with the delay for the child, and
            without what would make the child's gtest pick other tests. */
        std::vector<std::string> childEnvironment() const
        {
            std::vector<std::string> environment;
            std::string sanitizerOptions;

            for (auto** entry = environ; *entry != nullptr; ++entry)
            {
                const std::string text (*entry);

                if (text.rfind ("GTEST_", 0) == 0 || text.rfind (exitDelayVariable, 0) == 0)
                    continue;

                if (text.rfind ("ASAN_OPTIONS=", 0) == 0)
                {
                    sanitizerOptions = text;
                    continue;
                }

                environment.push_back (text);
            }

            environment.push_back (std::string (exitDelayVariable) + "=" + std::to_string (delayMs));

            // A process that exits with instances loaded leaves them allocated
            // on purpose: the leak check at its end would report them all.
            environment.push_back ((sanitizerOptions.empty() ? std::string ("ASAN_OPTIONS=") : sanitizerOptions + ":")
                                   + "detect_leaks=0");
            return environment;
        }

        const int delayMs;
        const juce::File output;
        pid_t pid = -1;
        int status = 0;
        bool hung = false;

        JUCE_DECLARE_NON_COPYABLE (ChildRun)
    };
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
        std::vector<std::unique_ptr<ChildRun>> runs;

        for (int run = first; run < juce::jmin (numRuns, first + runsAtOnce); ++run)
            runs.push_back (std::make_unique<ChildRun> (run * longestDelayMs / (numRuns - 1),
                                                        outputs.getChildFile ("run-" + juce::String (run) + ".txt")));

        const auto deadline = std::chrono::steady_clock::now() + timeAllowed;

        for (auto& run : runs)
        {
            run->wait (deadline);

            if (auto problem = run->problem(); ! problem.empty())
                problems.push_back (std::move (problem));
        }
    }

    outputs.deleteRecursively();

    EXPECT_TRUE (problems.empty()) << problems.size() << " of " << numRuns << " runs did not end cleanly";

    for (const auto& problem : problems)
        ADD_FAILURE() << problem;
}
