/*
 * Runs this same executable again as a child process limited to the tests a gtest filter names,
 * with its standard output and error both written to one file. The constructor builds the argument
 * list and environment and spawns the child. wait() then polls it against a deadline and kills it
 * if it is still running. describeFailedEnd() reads the pid, status and deadline flag that wait()
 * left behind. The destructor kills and reaps any child that wait() never collected.
 */
#include "ChildTestRun.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
    // Takes the text before the first '='; an entry with no '=' counts whole as its name, since
    // find gives npos.
    std::string variableName (const std::string& entry)
    {
        return entry.substr (0, entry.find ('='));
    }

    // Example: inherited "A=1" and "GTEST_X=2" with "A=3" to set give just "A=3", because the
    // inherited A is dropped in favour of the one given.
    std::vector<std::string> childEnvironment (const std::vector<std::string>& environmentToSet)
    {
        std::vector<std::string> environment;

        for (auto** entry = environ; *entry != nullptr; ++entry)
        {
            const std::string text (*entry);
            const auto name = variableName (text);
            const auto isSetAgain = std::any_of (environmentToSet.begin(), environmentToSet.end(),
                                                 [&name] (const auto& toSet) { return variableName (toSet) == name; });

            // rfind from position 0 is a prefix test, so only names that begin with GTEST_ are
            // left out.
            if (name.rfind ("GTEST_", 0) != 0 && ! isSetAgain)
                environment.push_back (text);
        }

        environment.insert (environment.end(), environmentToSet.begin(), environmentToSet.end());
        return environment;
    }
}

ChildTestRun::ChildTestRun (const std::string& testFilter, const std::vector<std::string>& environmentToSet, const juce::File& outputFile)
    : output (outputFile)
{
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toStdString();
    const auto filter = "--gtest_filter=" + testFilter;
    // The pointers point into program and filter, which live until the constructor returns, after
    // posix_spawn has copied them.
    std::vector<char*> arguments { const_cast<char*> (program.c_str()), const_cast<char*> (filter.c_str()), nullptr };

    const auto environment = childEnvironment (environmentToSet);
    std::vector<char*> environmentPointers;

    for (const auto& entry : environment)
        environmentPointers.push_back (const_cast<char*> (entry.c_str()));

    environmentPointers.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // File actions run in the child before exec: stdout is reopened onto the truncated file, and
    // stderr is then made a copy of it, so this order matters.
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, output.getFullPathName().toRawUTF8(),
                                      O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);

    // On failure pid becomes -1, which getProcessId() and describeFailedEnd() treat as never
    // started.
    running = posix_spawn (&pid, program.c_str(), &actions, nullptr, arguments.data(), environmentPointers.data()) == 0;

    if (! running)
        pid = -1;

    posix_spawn_file_actions_destroy (&actions);
}

// Only a child that wait() did not collect is still running here; waitpid reaps it so no zombie is
// left behind.
ChildTestRun::~ChildTestRun()
{
    if (running)
    {
        kill (pid, SIGKILL);
        waitpid (pid, &status, 0);
    }
}

void ChildTestRun::wait (std::chrono::steady_clock::time_point deadline)
{
    if (! running)
        return;

    for (;;)
    {
        // WNOHANG returns 0 while the child runs; it returns pid once status is filled. An error
        // other than EINTR ends the loop with status unchanged.
        const auto result = waitpid (pid, &status, WNOHANG);

        if (result == pid || (result < 0 && errno != EINTR))
            break;

        // The deadline is checked after a poll, so a child that ended just in time is reported by
        // its own status.
        if (std::chrono::steady_clock::now() > deadline)
        {
            killedAtDeadline = true;
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
            break;
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    running = false;
}

std::string ChildTestRun::describeFailedEnd() const
{
    if (pid < 0)
        return "could not be started";

    // This is checked before WIFSIGNALED, so the SIGKILL that wait() sent reads as a hang and not
    // as a signal.
    if (killedAtDeadline)
        return "did not end within the time allowed";

    if (WIFSIGNALED (status))
        return "was killed by signal " + std::to_string (WTERMSIG (status)) + " (" + strsignal (WTERMSIG (status)) + ")";

    if (! WIFEXITED (status))
        return "ended in an unknown way";

    if (WEXITSTATUS (status) != 0)
        return "exited with " + std::to_string (WEXITSTATUS (status));

    return {};
}
