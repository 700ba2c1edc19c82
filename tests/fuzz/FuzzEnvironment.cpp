#include "FuzzEnvironment.h"

#include "engine/PluginProcessor.h"
#include "engine/PreferencesManager.h"
#include "triggers/MenuBarStatusIcon.h"

#include <juce_events/juce_events.h>

#include <alsa/asoundlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace juce
{
    // The framework's own step of its message loop (Linux): runs what is
    // pending and returns false at once when nothing is. Its public loop
    // sleeps a millisecond whenever the queue is empty, which would cost more
    // than most inputs take.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    /** Holds the place of the tray's item: the lamp's states go nowhere. */
    class SilentStatusItem final : public StatusItemDelegate
    {
    public:
        SilentStatusItem() = default;

        void setIconState (bool) override {}
        void showIcon() override {}
        void hideIcon() override {}

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SilentStatusItem)
    };

    juce::File privateFolder;

    /** The MIDI system is missing on most machines that fuzz; its library
        would say so on every instance. */
    void ignoreAlsaError (const char*, int, const char*, int, const char*, ...) {}

    void removePrivateFolder()
    {
        if (privateFolder != juce::File())
            privateFolder.deleteRecursively();
    }

    /** The folder the private folder goes in: VARNOCK_FUZZ_TMPDIR when set,
        else shared memory where there is some (the plug-in's file writes
        flush to the disk, and a folder per input there would cost more
        than the input), else TMPDIR. */
    juce::String getScratchBase()
    {
        const auto isAbsolute = [] (const char* path) { return path != nullptr && *path == '/'; };

        if (const auto* chosen = std::getenv ("VARNOCK_FUZZ_TMPDIR"); isAbsolute (chosen))
            return chosen;

        if (access ("/dev/shm", W_OK) == 0)
            return "/dev/shm";

        if (const auto* tmp = std::getenv ("TMPDIR"); isAbsolute (tmp))
            return tmp;

        return "/tmp";
    }

    juce::File makePrivateFolder()
    {
        auto pattern = getScratchBase() + "/varnock-fuzz-XXXXXX";

        juce::HeapBlock<char> path (pattern.getNumBytesAsUTF8() + 1, true);
        std::memcpy (path.get(), pattern.toRawUTF8(), pattern.getNumBytesAsUTF8());

        if (mkdtemp (path.get()) == nullptr)
            FuzzEnvironment::fail ("cannot make a private folder under " + pattern);

        return juce::File (juce::String::fromUTF8 (path.get()));
    }
}

void FuzzEnvironment::initialise()
{
    static bool initialised = false;

    if (initialised)
        return;

    initialised = true;

    privateFolder = makePrivateFolder();
    std::atexit (removePrivateFolder);

    const auto config = privateFolder.getChildFile ("config");
    config.createDirectory();
    setenv ("HOME", privateFolder.getFullPathName().toRawUTF8(), 1);
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);

    // Without a display the key capture and the tray cannot start, and no
    // input depends on a server's timing.
    unsetenv ("DISPLAY");
    snd_lib_error_set_handler (ignoreAlsaError);

    // Kept for the whole process: the framework is shut down by the exit.
    // The thread running the inputs becomes the message thread, as in a host.
    static auto* const framework = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (framework);

    resetProcessWideState();
}

juce::File FuzzEnvironment::getApplicationFolder()
{
    return privateFolder.getChildFile ("config").getChildFile ("Varnock");
}

void FuzzEnvironment::drainMessages()
{
    for (int i = 0; i < 10000; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            return;
}

void FuzzEnvironment::settle (VarnockAudioProcessor& processor)
{
    processor.deliverHandoffs();
    drainMessages();
    processor.deliverHandoffs();
}

void FuzzEnvironment::resetProcessWideState()
{
    VarnockAudioProcessor::resetSharedStateForTesting();
    MenuBarStatusIcon::getInstance().resetForTesting();
    MenuBarStatusIcon::getInstance().setDelegateFactory ([]
    {
        return std::unique_ptr<StatusItemDelegate> (std::make_unique<SilentStatusItem>());
    });
    PreferencesManager::getInstance().resetForTesting();
}

void FuzzEnvironment::writeFile (const juce::File& file, const void* data, size_t size)
{
    file.getParentDirectory().createDirectory();

    juce::FileOutputStream out (file);

    if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed()
         || (size > 0 && ! out.write (data, size)))
        fail ("cannot write " + file.getFullPathName());

    out.flush();
}

void FuzzEnvironment::fail (const juce::String& message)
{
    std::fprintf (stderr, "\n==== Varnock fuzz invariant broken: %s\n\n", message.toRawUTF8());
    std::fflush (stderr);
    std::abort();
}

//==============================================================================
float InputReader::anyFloat() noexcept
{
    const auto bits = u32();
    float value = 0.0f;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

double InputReader::anyDouble() noexcept
{
    const auto bits = u64();
    double value = 0.0;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}
