/*
 * Finds the user guide file and opens it through a replaceable opener. findGuide looks beside the
 * executable, then in a sibling Resources folder, then at a source-tree path fixed at build time.
 * getOpener makes the desktop opener on first use and keeps it in a function-local static, which
 * setOpenerForTesting replaces or clears. On Linux and BSD it forks and runs xdg-open; elsewhere
 * the framework launches the file's URL.
 */
#include "editor/UserGuide.h"

#if JUCE_LINUX || JUCE_BSD
 #include <sys/wait.h>
 #include <unistd.h>

extern char** environ;
#endif

namespace
{
    const char* const guideFileName = "README.md";

    /** Runs "xdg-open <file>" detached. The path goes to the program as one
        argument: a shell would read quotes, "$" or back-quotes in an
        install path as commands. */
    class DesktopOpener : public UserGuide::Opener
    {
    public:
        bool open (const juce::File& file) override
        {
           #if JUCE_LINUX || JUCE_BSD
            // An absolute path is needed because execve does not search PATH.
            const auto program = findProgram ("xdg-open");

            if (program.isEmpty() || ! file.existsAsFile())
                return false;

            // Everything the child needs is made before fork: between fork and
            // exec a multi-threaded host allows no allocation.
            const juce::String path = file.getFullPathName();
            const char* const argv[] = { program.toRawUTF8(), path.toRawUTF8(), nullptr };

            // The first child only starts a new session and forks the grandchild that runs
            // xdg-open, then exits, so waitpid below returns at once.
            const auto child = fork();

            if (child < 0)
                return false;

            if (child == 0)
            {
                setsid();

                // The grandchild is adopted by init, so no zombie stays behind.
                if (fork() == 0)
                    execve (argv[0], const_cast<char* const*> (argv), environ);

                // _exit runs no exit handlers or buffer flushes of the host's copied state; a
                // grandchild whose execve fails ends here too.
                _exit (0);
            }

            int status = 0;
            waitpid (child, &status, 0);
            // True means xdg-open was started, not that it opened the file.
            return true;
           #else
            return juce::URL (file).launchInDefaultBrowser();
           #endif
        }

    private:
        static juce::String findProgram (const juce::String& name)
        {
            // This default search path is used when PATH is unset.
            const auto searchPath = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/local/bin:/usr/bin:/bin");

            for (const auto& folder : juce::StringArray::fromTokens (searchPath, ":", {}))
            {
                // Relative entries are skipped, so the result never depends on the current folder.
                if (! juce::File::isAbsolutePath (folder))
                    continue;

                const auto candidate = juce::File (folder).getChildFile (name);

                if (candidate.existsAsFile() && candidate.hasReadAccess())
                    return candidate.getFullPathName();
            }

            return {};
        }
    };

    std::unique_ptr<UserGuide::Opener>& openerInstance()
    {
        static std::unique_ptr<UserGuide::Opener> instance;
        return instance;
    }
}

juce::File UserGuide::findGuide()
{
    const auto binaryFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();

    // The file beside the binary wins over the one in Resources.
    for (const auto& candidate : { binaryFolder.getChildFile (guideFileName),
                                   binaryFolder.getSiblingFile ("Resources").getChildFile (guideFileName) })
        if (candidate.existsAsFile())
            return candidate;

   #ifdef VARNOCK_SOURCE_README
    const juce::File sourceReadme (juce::String (VARNOCK_SOURCE_README));

    if (sourceReadme.existsAsFile())
        return sourceReadme;
   #endif

    return {};
}

UserGuide::Opener& UserGuide::getOpener()
{
    auto& instance = openerInstance();

    // Also taken after a test installs null, which brings back the desktop opener.
    if (instance == nullptr)
        instance = std::make_unique<DesktopOpener>();

    return *instance;
}

void UserGuide::setOpenerForTesting (std::unique_ptr<Opener> opener)
{
    openerInstance() = std::move (opener);
}
