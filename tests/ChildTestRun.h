#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <string>
#include <vector>

#include <sys/types.h>

/** This test program started again as a process of its own on some of its
    tests, for a test whose subject ends or catches the whole process (a host
    that exits with instances loaded, a host thread that never comes back).
    The child's output, standard and error, is kept in a file. */
class ChildTestRun
{
public:
    /** Starts the tests that the gtest filter names, with this process's
        environment less gtest's own variables (which would pick other tests)
        and with the given "NAME=value" entries, each replacing any NAME
        inherited. */
    ChildTestRun (const std::string& testFilter, const std::vector<std::string>& environmentToSet, const juce::File& outputFile);

    /** A test that stopped early still leaves no process behind. */
    ~ChildTestRun();

    /** Waits for the child's end; one still running at the deadline is killed. */
    void wait (std::chrono::steady_clock::time_point deadline);

    /** The child's process id, also once it has ended; -1 when it could not be started. */
    pid_t getProcessId() const noexcept     { return pid; }

    /** It was still running at wait()'s deadline, and was killed. */
    bool hung() const noexcept              { return killedAtDeadline; }

    juce::String getOutput() const          { return output.loadFileAsString(); }

    /** After wait(): how the child failed to start or end well ("was killed by
        signal 11 (...)", "exited with 1", ...), empty when it exited with 0. */
    std::string describeFailedEnd() const;

private:
    const juce::File output;
    pid_t pid = -1;
    bool running = false;
    int status = 0;
    bool killedAtDeadline = false;

    JUCE_DECLARE_NON_COPYABLE (ChildTestRun)
};
