// The framework's X11 declarations: the host's own X queue is settled before
// it deletes an editor.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

#include "ChildTestRun.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

// Last, and its macros removed, so they cannot collide with the headers above.
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status
#undef Always
#undef Success

/*  A Linux VST3 host runs the plug-in's messages on its own UI thread once a
    view is attached to the host's run loop: the framework hands the plug-in's
    descriptor to that loop, and its handler takes message after message for
    as long as any remain. A message of ours that posted itself again whenever
    our own record of the message thread was out of date kept that handler
    from ever returning, and the host's window froze at full CPU.

    Each run is this program started again on the child test alone: it loads
    the BUILT VST3 bundle through the framework's hosting, whose run loop this
    thread's message loop services, and plays a host's steps from a thread of
    its own. A host whose UI thread is caught cannot be released from inside
    the process, so the child reports the stall and ends itself, and the
    parent turns that into a failure instead of a hung test. */

namespace
{
    constexpr const char* stepsVariable = "VARNOCK_RUNLOOP_CHILD_STEPS";
    constexpr const char* seedVariable = "VARNOCK_RUNLOOP_CHILD_SEED";
    constexpr const char* stallMarker = "varnock-runloop-child: the host's message thread did not come back";
    constexpr const char* doneMarker = "varnock-runloop-child: every step done";
    constexpr int stallExitCode = 3;

    /** How long a host's posted message may wait before the host counts as
        caught. A message runs within milliseconds on an idle machine; this
        is generous for two cores shared with busy loops. */
    constexpr auto hostMessageDeadline = std::chrono::seconds (10);

    int ignoreXError (Display*, XErrorEvent*)   { return 0; }

    //==============================================================================
    /** The host's side: one instance made on this (the host's message) thread
        and used for every step, as a plug-in validator does. */
    class Host
    {
    public:
        Host()
        {
            juce::OwnedArray<juce::PluginDescription> found;
            format.findAllTypesForFile (found, std::filesystem::weakly_canonical (VARNOCK_VST3_BUNDLE).string());

            if (found.isEmpty())
                return;

            juce::String error;
            instance = format.createInstanceFromDescription (*found.getFirst(), sampleRate, blockSize, error);

            if (instance != nullptr)
                instance->prepareToPlay (sampleRate, blockSize);
        }

        ~Host()
        {
            editor.reset();

            if (instance != nullptr)
                instance->releaseResources();
        }

        juce::AudioPluginInstance* getInstance() const noexcept   { return instance.get(); }

        /** Host's message thread: the editor made and put on the desktop,
            which attaches the plug-in's view to the host's run loop. */
        void showEditor()
        {
            editor.reset (instance->createEditorIfNeeded());

            if (editor != nullptr)
            {
                editor->addToDesktop (0);
                editor->setVisible (true);
            }
        }

        /** Host's message thread: the editor deleted once the host has
            handled every X event it could still read for the embedded view,
            and the messages those posted have run; then whenDeleted.

            The framework's host-side embedding (JUCE 7.0.5's XEmbedComponent)
            answers a ConfigureNotify of the plug-in's window with a posted
            message that holds the embedding by a raw pointer, so an editor
            deleted while one waits is a use-after-free in the host itself.
            Each round hands the waiting events to the framework's handler and
            looks again one message later, behind whatever they posted. */
        void deleteEditorOnceSettled (std::function<void()> whenDeleted, int round = 0)
        {
            constexpr int mostRounds = 100;
            const auto handledSome = handleWaitingXEvents();

            // The first round always waits a message: events handled just
            // before this one was called may have posted behind it.
            if (round < mostRounds && (round == 0 || handledSome))
            {
                juce::MessageManager::callAsync ([this, whenDeleted = std::move (whenDeleted), round]() mutable
                {
                    deleteEditorOnceSettled (std::move (whenDeleted), round + 1);
                });
                return;
            }

            editor.reset();
            whenDeleted();
        }

        /** Any thread but the message thread: a block, as the host's audio thread runs it. */
        void processBlock()
        {
            juce::AudioBuffer<float> buffer (juce::jmax (1, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()),
                                             blockSize);
            buffer.clear();
            juce::MidiBuffer midi;
            instance->processBlock (buffer, midi);
        }

        /** Any thread: every parameter to a random value, as a host's automation test does. */
        void writeEveryParameter (juce::Random& random)
        {
            for (auto* parameter : instance->getParameters())
            {
                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (random.nextFloat());
                parameter->endChangeGesture();
            }
        }

        /** Any thread: each switch written again on the side it is on, as a
            host's automation lane that holds a value the switch already shows. */
        void rewriteSwitchesUnchanged()
        {
            for (auto* parameter : instance->getParameters())
            {
                if (! parameter->getName (1024).startsWith ("Mic Muted"))
                    continue;

                parameter->beginChangeGesture();
                parameter->setValueNotifyingHost (parameter->getValue() >= 0.5f ? 0.75f : 0.25f);
                parameter->endChangeGesture();
            }
        }

    private:
        /** The host's X events: everything the server has sent is read, and
            what waits is handled at once. True when there was some. */
        static bool handleWaitingXEvents()
        {
            auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
            auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

            if (display == nullptr)
                return false;

            bool waiting = false;
            int connection = -1;

            {
                const juce::XWindowSystemUtilities::ScopedXLock lock;
                auto* x11 = juce::X11Symbols::getInstance();
                x11->xSync (display, 0);
                waiting = x11->xEventsQueued (display, QueuedAlready) > 0;
                connection = x11->xConnectionNumber (display);
            }

            if (waiting)
                juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);

            return waiting;
        }

        static constexpr double sampleRate = 48000.0;
        static constexpr int blockSize = 512;

        juce::VST3PluginFormat format;
        std::unique_ptr<juce::AudioPluginInstance> instance;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
    };

    /** Runs the function on the host's message thread and waits for it; false
        when it has not run by the deadline (the host's thread is caught). */
    bool runOnHostMessageThread (std::function<void()> function)
    {
        struct Call
        {
            std::function<void()> function;
            juce::WaitableEvent done;
        };

        const auto call = std::make_shared<Call>();
        call->function = std::move (function);

        if (! juce::MessageManager::callAsync ([call] { call->function(); call->done.signal(); }))
            return false;

        return call->done.wait ((int) std::chrono::duration_cast<std::chrono::milliseconds> (hostMessageDeadline).count());
    }

    /** The editor deleted on the host's message thread and waited for; false
        when that has not happened by the deadline. */
    bool closeOnHostMessageThread (Host& host)
    {
        const auto deleted = std::make_shared<juce::WaitableEvent>();

        if (! juce::MessageManager::callAsync ([&host, deleted] { host.deleteEditorOnceSettled ([deleted] { deleted->signal(); }); }))
            return false;

        return deleted->wait ((int) std::chrono::duration_cast<std::chrono::milliseconds> (hostMessageDeadline).count());
    }

    /** Ends the child at once: its message thread is caught in the plug-in,
        and nothing of the process can be torn down cleanly any more. */
    [[noreturn]] void reportStall (const std::string& step)
    {
        std::cout << stallMarker << " (" << step << ")" << std::endl;
        std::_Exit (stallExitCode);
    }

    /** A host's steps, from a thread of its own: "open" and "close" (the
        editor shown and deleted through a message posted to the host's
        message thread, waited for), "blocks:N" (blocks processed on this
        thread), "writes:N" (every parameter set at random, 10 ms apart),
        "same:N" (the behaviour switches written again on the side they are
        on, 10 ms apart), "wait:ms", and "check" (a message the host posts
        must still run). */
    void playSteps (Host& host, const juce::StringArray& steps, juce::int64 seed)
    {
        juce::Random random (seed);

        for (const auto& step : steps)
        {
            const auto name = step.upToFirstOccurrenceOf (":", false, false);
            const auto count = juce::jmax (1, step.fromFirstOccurrenceOf (":", false, false).getIntValue());

            const auto onHost = [&] (std::function<void()> function)
            {
                if (! runOnHostMessageThread (std::move (function)))
                    reportStall (step.toStdString());
            };

            if (name == "open")
            {
                onHost ([&host] { host.showEditor(); });
            }
            else if (name == "close")
            {
                if (! closeOnHostMessageThread (host))
                    reportStall (step.toStdString());
            }
            else if (name == "check")
            {
                onHost ([] {});
            }
            else if (name == "blocks")
            {
                for (int i = 0; i < count; ++i)
                    host.processBlock();
            }
            else if (name == "same")
            {
                for (int i = 0; i < count; ++i)
                {
                    host.rewriteSwitchesUnchanged();
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));
                }
            }
            else if (name == "wait")
            {
                std::this_thread::sleep_for (std::chrono::milliseconds (count));
            }
            else if (name == "writes")
            {
                for (int i = 0; i < count; ++i)
                {
                    host.writeEveryParameter (random);
                    std::this_thread::sleep_for (std::chrono::milliseconds (10));
                }
            }
            else
            {
                ADD_FAILURE() << "unknown step " << step;
            }
        }
    }

    //==============================================================================
    /** Empty when the child played every step and exited with 0. */
    std::string problemOf (const ChildTestRun& run)
    {
        const auto text = run.getOutput();
        auto what = run.describeFailedEnd();

        // The child's own report of a stall says more than the exit status it ends with.
        if (! run.hung() && text.contains (stallMarker))
            what = "found its message thread caught in the plug-in";
        else if (what.empty() && ! text.contains (doneMarker))
            what = "did not play its steps (skipped?)";

        if (what.empty())
            return {};

        return "the host " + what + "; its output:\n" + text.toStdString();
    }
}

//==============================================================================
/** The child's part. Skipped unless EditorHostRunLoopTest started it. */
TEST (EditorHostRunLoopChild, PlaysTheHostsSteps)
{
    const auto* stepsText = std::getenv (stepsVariable);

    if (stepsText == nullptr)
        GTEST_SKIP() << "runs only as a process started by EditorHostRunLoopTest";

    XSetErrorHandler (ignoreXError);

    Host host;
    ASSERT_NE (host.getInstance(), nullptr) << "JUCE's VST3 hosting could not load " << VARNOCK_VST3_BUNDLE;

    const auto steps = juce::StringArray::fromTokens (stepsText, ",", {});
    const auto* seedText = std::getenv (seedVariable);
    const auto seed = seedText != nullptr ? (juce::int64) std::atoll (seedText) : 1;

    // This thread is the host's message thread, and its loop services the
    // host's run loop, which runs the plug-in's messages once a view is attached.
    std::atomic<bool> finished { false };
    std::thread driver ([&]
    {
        playSteps (host, steps, seed);
        finished = true;
    });

    while (! finished)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    driver.join();
    std::cout << doneMarker << std::endl;
}

//==============================================================================
/** A host's order of steps. What makes the host's thread a trap: the plug-in's
    own thread ran every message of ours until the view was attached (so the
    record names that thread), and the first write the host's thread then
    hands on leaves the switches where they are, so nothing of the plug-in but
    the switch display hears of it: no hand-over runs on the new thread to
    record it. Earlier writes use up the framework's habit of telling every
    listener of a parameter's first write, value or not. */
struct HostOrder
{
    const char* name;
    const char* steps;
};

void PrintTo (const HostOrder& order, std::ostream* stream)   { *stream << order.name; }

class EditorHostRunLoopTest : public ::testing::TestWithParam<HostOrder> {};

TEST_P (EditorHostRunLoopTest, TheHostsMessagesStillRunAfterItAutomatesAnAttachedEditor)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "the editor needs an X display (DISPLAY is not set)";

    const auto outputs = juce::File::createTempFile ("varnock-runloop-children");
    ASSERT_TRUE (outputs.createDirectory().wasOk());

    const auto* seedText = std::getenv ("VARNOCK_RUNLOOP_SEED");
    const auto seed = seedText != nullptr ? std::atoll (seedText) : 1;

    ChildTestRun run ("EditorHostRunLoopChild.*",
                      { std::string (stepsVariable) + "=" + GetParam().steps, std::string (seedVariable) + "=" + std::to_string (seed) },
                      outputs.getChildFile ("run.txt"));
    run.wait (std::chrono::steady_clock::now() + std::chrono::seconds (180));
    const auto problem = problemOf (run);
    outputs.deleteRecursively();

    EXPECT_TRUE (problem.empty()) << GetParam().steps << "\n" << problem;
}

INSTANTIATE_TEST_SUITE_P (HostOrders, EditorHostRunLoopTest,
    ::testing::Values (
        // The first view of the instance.
        HostOrder { "FirstView",
                    "blocks:20,writes:5,wait:200,open,wait:300,same:10,check,writes:30,check,close,check" },
        // As a plug-in validator goes: views opened and closed through posted
        // messages, blocks and writes from this thread, then the view shown
        // again (the plug-in's own thread has run the messages meanwhile) and
        // automated at random after the held values.
        HostOrder { "ViewShownAgain",
                    "open,wait:300,close,blocks:20,writes:5,open,wait:300,close,writes:5,wait:200,"
                    "open,wait:300,same:10,check,writes:50,check,close,check" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
