/*
 * Tests the MIDI trigger path by calling a MidiManager from plain worker threads and then pumping
 * the message queue, so every listener call can be checked on the message thread. The fixture
 * holds a fresh manager with the first listener already added. queue() leaves the tasks a message
 * posts pending, and feed() also runs them by waiting on a FIFO marker. The tests cover which
 * messages count as note-on or note-off, the note-and-device filter, the timing of listener adds
 * and removes, shutdown and destruction while tasks are still queued, and a three-thread run whose
 * calls are traced back to the filters in force. A second fixture swaps the device list provider
 * to check how openInputs reads it.
 */
#include "TestHelpers.h"

#include "triggers/MidiDeviceList.h"
#include "triggers/MidiManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

namespace
{
    // One recorded listener call: whether it was a note-on, the note, and the device identifier
    // and name it carried. All four fields are compared, so whole vectors of calls can be checked
    // with EXPECT_EQ.
    struct Call
    {
        bool noteOn;
        int note;
        juce::String identifier;
        juce::String name;

        bool operator== (const Call& other) const
        {
            return noteOn == other.noteOn && note == other.note
                && identifier == other.identifier && name == other.name;
        }
    };

    // Lets gtest print a Call in failure output, for example "on 60 from dev-a (Keys)".
    std::ostream& operator<< (std::ostream& os, const Call& call)
    {
        return os << (call.noteOn ? "on " : "off ") << call.note << " from "
                  << call.identifier << " (" << call.name << ")";
    }

    // The defaults match those of queue() and feed(), so on (60) equals the call made by a message
    // fed with no device given.
    Call on (int note, const juce::String& identifier = "dev-a", const juce::String& name = "Keys")
    {
        return { true, note, identifier, name };
    }

    // Same defaults as on(), for an expected note-off.
    Call off (int note, const juce::String& identifier = "dev-a", const juce::String& name = "Keys")
    {
        return { false, note, identifier, name };
    }

    /** Records its calls; touched on the message thread only, as the manager promises. */
    class RecordingListener : public MidiTriggerListener
    {
    public:
        void onTriggerNoteOn (int note, const juce::String& identifier, const juce::String& name) override
        {
            record ({ true, note, identifier, name });
        }

        void onTriggerNoteOff (int note, const juce::String& identifier, const juce::String& name) override
        {
            record ({ false, note, identifier, name });
        }

        std::vector<Call> calls;
        // Counts calls made on any thread but the message thread; the tests expect it to stay
        // zero.
        int callsOffMessageThread = 0;
        // Optional hook run after each call is stored. Tests use it to record the order across
        // listeners, to remove another listener during dispatch, or to start a shutdown while a
        // call is in progress.
        std::function<void()> onEachCall;

    private:
        void record (const Call& call)
        {
            if (! juce::MessageManager::existsAndIsCurrentThread())
                ++callsOffMessageThread;

            // The call is stored before the hook runs, so a hook that blocks, as in the shutdown
            // test, still leaves the call counted.
            calls.push_back (call);

            if (onEachCall != nullptr)
                onEachCall();
        }
    };

    /** Runs every task posted so far: the queue is FIFO, so once a marker
        posted now has run, everything before it has too. */
    void runPostedTasks()
    {
        // Shared so the flag outlives this frame if the pump gives up and the task runs later.
        auto markerRan = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([markerRan] { *markerRan = true; });
        // An ASSERT in a void helper returns only from the helper; the calling test goes on but is
        // marked failed.
        ASSERT_TRUE (TestHelpers::pumpUntil ([markerRan] { return *markerRan; }));
    }

    /** Runs on a plain thread, as the MIDI thread would, without pumping, so
        whatever it posts stays queued until the test runs it. */
    void onMidiThread (const std::function<void()>& function)
    {
        std::thread worker (function);
        // Joining before return means the handler has finished and posted all it posts before the
        // test continues; nothing on that thread pumps messages.
        worker.join();
    }

    juce::MidiDeviceInfo device (const juce::String& name, const juce::String& identifier)
    {
        return { name, identifier };
    }
}

//==============================================================================
class MidiManagerTest : public ::testing::Test
{
protected:
    // Every test starts with the first listener registered; tests that need the second add it
    // themselves.
    void SetUp() override
    {
        manager->addListener (&first);
    }

    void TearDown() override
    {
        // The pointer is null when a test has destroyed the manager early to check what queued
        // tasks do afterwards.
        if (manager != nullptr)
            manager->shutdown();

        // Runs any tasks a test left queued, so they cannot run during a later test after this
        // fixture's listeners are gone.
        runPostedTasks();
    }

    /** Feeds one message from another thread and leaves its tasks queued. */
    void queue (const juce::MidiMessage& message,
                const juce::String& identifier = "dev-a", const juce::String& name = "Keys")
    {
        // The lambda captures the arguments by reference, which holds only because onMidiThread
        // joins before returning.
        onMidiThread ([&] { manager->handleMessageFrom (identifier, name, message); });
    }

    /** Feeds one message from another thread and runs what it posted. */
    void feed (const juce::MidiMessage& message,
               const juce::String& identifier = "dev-a", const juce::String& name = "Keys")
    {
        queue (message, identifier, name);
        // The worker's tasks are posted before runPostedTasks posts its marker, so the marker runs
        // after them.
        runPostedTasks();
    }

    // Made fresh for each test, and held in a unique_ptr so a test can destroy it early.
    std::unique_ptr<MidiManager> manager = std::make_unique<MidiManager>();
    RecordingListener first, second;
};

//==============================================================================
TEST_F (MidiManagerTest, OnlyNoteMessagesAreClassifiedAsNoteOnOrOff)
{
    struct Case
    {
        const char* what;
        juce::MidiMessage message;
        std::vector<Call> expected;
    };

    // The cases are note-ons on the lowest and highest channel, a note-on with velocity 0
    // (expected as a note-off), note-offs at two velocities, and channel, system and sysex
    // messages that must make no call.
    const Case cases[] =
    {
        { "note-on",                       juce::MidiMessage (0x90, 60, 100),               { on (60) } },
        { "note-on, channel 16",           juce::MidiMessage (0x9f, 61, 1),                 { on (61) } },
        { "note-on with velocity 0",       juce::MidiMessage (0x90, 62, 0),                 { off (62) } },
        { "note-off with velocity 64",     juce::MidiMessage (0x80, 63, 64),                { off (63) } },
        { "note-off with velocity 0",      juce::MidiMessage (0x8f, 64, 0),                 { off (64) } },
        { "control change",                juce::MidiMessage::controllerEvent (1, 7, 100),  {} },
        { "all notes off",                 juce::MidiMessage::allNotesOff (1),              {} },
        { "program change",                juce::MidiMessage::programChange (1, 5),         {} },
        { "pitch bend",                    juce::MidiMessage::pitchWheel (1, 9000),         {} },
        { "polyphonic aftertouch",         juce::MidiMessage::aftertouchChange (1, 60, 90), {} },
        { "channel pressure",              juce::MidiMessage::channelPressureChange (1, 90),{} },
        { "clock",                         juce::MidiMessage::midiClock(),                  {} },
        { "start",                         juce::MidiMessage::midiStart(),                  {} },
        { "sysex",                         juce::MidiMessage::createSysExMessage ("\x7d\x01", 2), {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Cleared per case so each expectation stands alone; callsOffMessageThread is kept and
        // checked once for all cases.
        first.calls.clear();

        feed (c.message);

        EXPECT_EQ (first.calls, c.expected);
    }

    EXPECT_EQ (first.callsOffMessageThread, 0);
}

TEST_F (MidiManagerTest, SysexCarryingNoteBytesIsIgnored)
{
    // A sysex whose payload bytes look like a note-on: the message type, not its bytes, is
    // expected to decide.
    const juce::uint8 payload[] = { 0x90, 60, 100 };
    feed (juce::MidiMessage::createSysExMessage (payload, (int) sizeof (payload)));

    EXPECT_TRUE (first.calls.empty());
}

TEST_F (MidiManagerTest, WithoutFilterEveryNoteFromAnyDeviceReachesEveryListenerInOrder)
{
    std::vector<int> order;
    // order records which listener was called at each step. The expected 1,2,1,2,1,2 shows that
    // each message reaches first and then second before the next message arrives.
    first.onEachCall  = [&] { order.push_back (1); };
    second.onEachCall = [&] { order.push_back (2); };
    manager->addListener (&second);

    feed (juce::MidiMessage::noteOn (3, 10, (juce::uint8) 90), "dev-a", "Keys");
    feed (juce::MidiMessage::noteOff (16, 127), "dev-b", "Pads");
    // With no filter set, an empty identifier and name still pass, and the call carries them as
    // given.
    feed (juce::MidiMessage::noteOn (1, 0, (juce::uint8) 1), "", "");

    const std::vector<Call> expected { on (10, "dev-a", "Keys"), off (127, "dev-b", "Pads"), on (0, "", "") };
    EXPECT_EQ (first.calls, expected);
    EXPECT_EQ (second.calls, expected);
    EXPECT_EQ (order, (std::vector<int> { 1, 2, 1, 2, 1, 2 }));
}

TEST_F (MidiManagerTest, NoteAndDeviceFilter)
{
    struct Case
    {
        const char* what;
        int triggerNote;
        juce::String filterIdentifier, filterName;
        int note;
        juce::String identifier, name;
        bool passes;
    };

    // A trigger note of -1 or an empty identifier means any. Only the identifier binds a device,
    // compared case-sensitively, and the name never filters. For example, the same-name case binds
    // dev-a and feeds dev-b named Keys, so only its note-off arrives.
    const Case cases[] =
    {
        { "any note, any device",             -1, "",      "",      61, "dev-b", "Keys",  true  },
        { "the trigger note",                 60, "",      "",      60, "dev-b", "Keys",  true  },
        { "another note",                     60, "",      "",      61, "dev-a", "Keys",  false },
        { "the bound device",                 -1, "dev-a", "Keys",  61, "dev-a", "Keys",  true  },
        { "another device with the same name",-1, "dev-a", "Keys",  61, "dev-b", "Keys",  false },
        { "identifier differs only in case",  -1, "dev-a", "Keys",  61, "DEV-A", "Keys",  false },
        { "device name has no say",           -1, "dev-a", "Other", 61, "dev-a", "Keys",  true  },
        { "name alone binds nothing",         -1, "",      "Keys",  61, "dev-b", "Pads",  true  },
        { "note and device both match",       60, "dev-a", "Keys",  60, "dev-a", "Keys",  true  },
        { "device matches, note does not",    60, "dev-a", "Keys",  59, "dev-a", "Keys",  false },
        { "note matches, device does not",    60, "dev-a", "Keys",  60, "dev-c", "Keys",  false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        first.calls.clear();
        // Set on the test thread before feeding, and kept for both messages of the case.
        manager->setTriggerNote (c.triggerNote, c.filterIdentifier, c.filterName);

        feed (juce::MidiMessage::noteOn (1, c.note, (juce::uint8) 100), c.identifier, c.name);
        feed (juce::MidiMessage::noteOff (1, c.note), c.identifier, c.name);

        // A note-off always goes through: whether it releases a press is the
        // listener's to decide, since the filter may change while a note is held.
        const auto expected = c.passes ? std::vector<Call> { on (c.note, c.identifier, c.name), off (c.note, c.identifier, c.name) }
                                       : std::vector<Call> { off (c.note, c.identifier, c.name) };
        EXPECT_EQ (first.calls, expected);
    }
}

TEST_F (MidiManagerTest, SetTriggerNoteStoresItsArgumentsUnchecked)
{
    // 200 lies outside 0 to 127; the getters are expected to return it as given.
    manager->setTriggerNote (200, "dev-a", "Keys");

    EXPECT_EQ (manager->getTriggerNote(), 200);
    EXPECT_EQ (manager->getTriggerDeviceIdentifier(), "dev-a");
    EXPECT_EQ (manager->getTriggerDeviceName(), "Keys");

    // Each of the 128 notes gets an on and an off, all queued and then run together. Since no note
    // equals 200, only the 128 note-offs are expected.
    for (int note = 0; note < 128; ++note)
    {
        queue (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));
        queue (juce::MidiMessage::noteOff (1, note));
    }

    runPostedTasks();

    EXPECT_EQ (first.calls.size(), 128u) << "a note out of range lets no note-on through";

    for (const auto& call : first.calls)
        EXPECT_FALSE (call.noteOn);
}

TEST_F (MidiManagerTest, NullSourceIsIgnored)
{
    // Calls the device callback with a null source, as the MIDI thread would; no listener call is
    // expected.
    onMidiThread ([&] { manager->handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)); });
    runPostedTasks();

    EXPECT_TRUE (first.calls.empty());
}

//==============================================================================
TEST_F (MidiManagerTest, ListenerListIgnoresNullDuplicatesAndStrangers)
{
    // A null add, a repeated add, and removing a stranger or null are all expected to leave
    // exactly one listener.
    manager->addListener (nullptr);
    manager->addListener (&first);
    manager->removeListener (&second);
    manager->removeListener (nullptr);
    EXPECT_EQ (manager->getNumListeners(), 1);

    feed (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    EXPECT_EQ (first.calls, (std::vector<Call> { on (60) })) << "one call, not one per add";
}

TEST_F (MidiManagerTest, ListenerRemovedBeforeItsQueuedCallRunsIsNotCalled)
{
    manager->addListener (&second);

    // The task is queued while second is listed. Removing second before the task runs must keep
    // second from being called, while first still is.
    queue (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    manager->removeListener (&second);
    runPostedTasks();

    EXPECT_EQ (first.calls, (std::vector<Call> { on (60) }));
    EXPECT_TRUE (second.calls.empty());
}

TEST_F (MidiManagerTest, ListenerRemovedByAnEarlierListenersCallMissesTheSameNote)
{
    // What a window closed by the processor's reaction to a note looks like.
    manager->addListener (&second);
    // The removal happens inside first's call for the same note, so second, which comes later in
    // the order, must miss that note.
    first.onEachCall = [&] { manager->removeListener (&second); };

    feed (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));

    EXPECT_EQ (first.calls.size(), 1u);
    EXPECT_TRUE (second.calls.empty());
}

TEST_F (MidiManagerTest, ListenerRemovedBetweenNoteOnAndNoteOffMissesOnlyTheNoteOff)
{
    manager->addListener (&second);

    feed (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    manager->removeListener (&second);
    // After the removal only first hears the note-off, so second is left with a note-on that has
    // no matching off.
    feed (juce::MidiMessage::noteOff (1, 60));

    EXPECT_EQ (first.calls, (std::vector<Call> { on (60), off (60) }));
    EXPECT_EQ (second.calls, (std::vector<Call> { on (60) }));
}

//==============================================================================
TEST_F (MidiManagerTest, ShutdownTwiceLeavesManagerEmptyAndStopped)
{
    // openInputs is what makes the manager report running; this is asserted so the shutdown checks
    // mean something.
    manager->openInputs();
    ASSERT_TRUE (manager->isRunning());

    manager->shutdown();
    // A second shutdown must leave the same state: shutting down, not running, with no listeners
    // and no open inputs.
    manager->shutdown();

    EXPECT_TRUE (manager->isShuttingDown());
    EXPECT_FALSE (manager->isRunning());
    EXPECT_EQ (manager->getNumListeners(), 0);
    EXPECT_EQ (manager->getNumOpenInputs(), 0);
}

TEST_F (MidiManagerTest, MessagesAfterShutdownAreIgnored)
{
    manager->shutdown();
    // A listener added after shutdown still receives nothing.
    manager->addListener (&first);

    feed (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));

    EXPECT_TRUE (first.calls.empty());
}

TEST_F (MidiManagerTest, TasksQueuedBeforeShutdownDoNothing)
{
    // Posted before the shutdown and run after it, the task must deliver nothing.
    queue (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    manager->shutdown();
    runPostedTasks();

    EXPECT_TRUE (first.calls.empty());
}

TEST_F (MidiManagerTest, TasksQueuedBeforeTheManagerIsDestroyedDoNothing)
{
    manager->addListener (&second);
    queue (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    queue (juce::MidiMessage::noteOff (1, 60));

    // Destroying the manager with two tasks queued; when those tasks run they must call no one.
    // TearDown then skips shutdown because the pointer is null.
    manager.reset();
    runPostedTasks();

    EXPECT_TRUE (first.calls.empty());
    EXPECT_TRUE (second.calls.empty());
}

TEST_F (MidiManagerTest, ShutdownOnAnotherThreadWaitsForTheListenerCallInProgress)
{
    // A host may destroy the processor on its own thread while the message
    // thread is inside the processor's note handler.
    std::atomic<bool> shutdownReturned { false };
    // Starts true so the test fails if the hook never runs.
    bool shutdownReturnedDuringCall = true;
    std::thread host;

    first.onEachCall = [&]
    {
        // The host thread starts shutdown while the message thread is still inside this listener
        // call.
        host = std::thread ([&] { manager->shutdown(); shutdownReturned = true; });

        // Waits until shutdown has begun and then allows 20 ms. If shutdown returned within that
        // time, it did not wait for the call to end.
        while (! manager->isShuttingDown())
            std::this_thread::yield();

        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        shutdownReturnedDuringCall = shutdownReturned;
    };

    feed (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    // The hook that starts host ran inside feed, so host exists by now; shutdown can only finish
    // after the call has returned.
    host.join();

    EXPECT_EQ (first.calls.size(), 1u);
    EXPECT_FALSE (shutdownReturnedDuringCall);
    EXPECT_TRUE (shutdownReturned);
}

TEST_F (MidiManagerTest, ShutdownWhileTheMidiThreadIsFeedingIsSafe)
{
    std::atomic<bool> stop { false };
    std::thread midiThread ([&]
    {
        // Paced, so the message queue never floods while the test pumps it.
        for (int i = 0; ! stop; ++i)
        {
            // i % 128 cycles through every note number, and the 50 microsecond sleep paces the
            // feed.
            manager->handleMessageFrom ("dev-a", "Keys", juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) 100));
            std::this_thread::sleep_for (std::chrono::microseconds (50));
        }
    });

    // Waits for at least one delivered call, so the shutdown happens while messages are flowing.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return ! first.calls.empty(); }));

    manager->shutdown();
    // Taken on the message thread right after shutdown; any growth afterwards would mean a queued
    // task ran after shutdown.
    const auto callsAtShutdown = first.calls.size();

    // Pumps while the MIDI thread still feeds, so tasks posted around or after the shutdown get
    // their chance to run before the check.
    TestHelpers::pumpMessages (20);
    stop = true;
    midiThread.join();
    runPostedTasks();

    EXPECT_EQ (first.calls.size(), callsAtShutdown) << "no task runs after shutdown";
}

//==============================================================================
TEST_F (MidiManagerTest, NotesFedWhileTheFilterAndListenersChangeFollowTheFilterInForce)
{
    // The host sets the filter from its own thread while the MIDI thread feeds
    // and the message thread adds and removes a listener. Every message carries
    // its number as the device name, which never filters, so each call can be
    // traced to the message it came from and to the filters set while that
    // message was handled.
    struct Filter
    {
        int note;
        juce::String identifier, name;

        // These two checks restate the filter rules from NoteAndDeviceFilter; they decide which
        // fed messages may or must pass.
        bool letsThroughNote (int n) const                          { return note == -1 || note == n; }
        bool letsThroughDevice (const juce::String& id) const       { return identifier.isEmpty() || identifier == id; }
    };

    const Filter filters[] =
    {
        { -1, "",      ""      },
        { 60, "",      ""      },
        { -1, "dev-a", "Keys"  },
        { 61, "dev-b", "Pads"  },
        { 60, "dev-c", "Keys"  },   // another device's name: only the identifier binds
        { 62, "",      "Pads"  },
        { 59, "dev-a", ""      },
    };

    // Filter k is the k-th one set; the first is in force before any is set.
    const auto filter = [&filters] (int k) -> const Filter& { return filters[(size_t) k % std::size (filters)]; };

    struct Fed
    {
        enum Kind { noteOn, noteOff, controller } kind;
        int note;
        juce::String identifier;
        // firstFilter is read from filtersSet before handling and lastFilter from filtersBegun
        // after it, so every filter the handler could have read lies in that range.
        int firstFilter = 0, lastFilter = 0;   // the filters that may have been read while it was handled
    };

    // The threads hand over to each other by yielding, which crawls when they
    // do not each have a core: the feed stops after its messages or, once it
    // has fed enough to meet a score of filter changes (what two cores shared
    // with busy loops still feed in its time under the thread sanitizer),
    // after its time. A feed cut shorter has shown nothing, so it fails
    // rather than pass untried.
    constexpr int numMessages = 6000;
    // The feed runs at least this many messages, however long they take.
    constexpr int fewestMessages = 150;
    constexpr double feedTimeMs = 3000.0;
    // The host sets filter k once k times 7 messages have been fed.
    constexpr int messagesPerFilter = 7;
    const juce::String identifiers[] = { "dev-a", "dev-b", "dev-c" };

    std::vector<Fed> fed;

    for (int i = 0; i < numMessages; ++i)
        fed.push_back ({ (Fed::Kind) ((i / 12) % 3), 59 + i % 4, identifiers[(i / 4) % 3] });

    // Filter 0 is in force before either thread starts, so messages handled before the first
    // change meet it.
    manager->setTriggerNote (filter (0).note, filter (0).identifier, filter (0).name);

    std::atomic<int> filtersBegun { 0 }, filtersSet { 0 }, numFed { 0 };
    std::atomic<bool> midiDone { false }, hostDone { false };

    std::thread midiThread ([&]
    {
        const auto endOfFeed = juce::Time::getMillisecondCounterHiRes() + feedTimeMs;

        for (int i = 0; i < numMessages && (i < fewestMessages || juce::Time::getMillisecondCounterHiRes() < endOfFeed); ++i)
        {
            auto& m = fed[(size_t) i];
            // Channels cycle from 1 to 16; the expected calls carry no channel, so it must not
            // matter.
            const auto channel = 1 + i % 16;

            const auto message = m.kind == Fed::noteOn  ? juce::MidiMessage::noteOn (channel, m.note, (juce::uint8) 100)
                               : m.kind == Fed::noteOff ? juce::MidiMessage::noteOff (channel, m.note)
                                                        : juce::MidiMessage::controllerEvent (channel, 1, m.note);

            m.firstFilter = filtersSet.load();
            // The message number is passed as the device name, which never filters, so each call
            // names the message it came from.
            manager->handleMessageFrom (m.identifier, juce::String (i), message);
            m.lastFilter = filtersBegun.load();

            // numFed paces the host thread's filter changes.
            numFed = i + 1;
            std::this_thread::yield();
        }

        midiDone = true;
    });

    // Paced by the feed, so most messages meet one filter and the rest meet a change.
    std::thread hostThread ([&]
    {
        for (int k = 1; ! midiDone; ++k)
        {
            // Waits until the feed has passed k times messagesPerFilter messages or has ended.
            while (numFed.load() < k * messagesPerFilter && ! midiDone)
                std::this_thread::yield();

            const auto& f = filter (k);
            // Raised before the set, while filtersSet is raised after it, so a message handled
            // across the change records a range that covers both filters.
            filtersBegun = k;
            manager->setTriggerNote (f.note, f.identifier, f.name);
            filtersSet = k;
        }

        hostDone = true;
    });

    // Meanwhile the message thread adds and removes second with a pump in between, so queued tasks
    // run with second sometimes listed and sometimes not.
    while (! midiDone || ! hostDone)
    {
        manager->addListener (&second);
        TestHelpers::pumpMessages (1);
        manager->removeListener (&second);
        TestHelpers::pumpMessages (1);
    }

    midiThread.join();
    hostThread.join();

    // Read after both joins, so it is the exact number of messages fed.
    const auto numFedInTime = numFed.load();
    EXPECT_GE (numFedInTime, fewestMessages) << "too few messages to meet the filter changes: not run";
    std::cout << numFedInTime << " of " << numMessages << " messages fed" << std::endl;

    // Everything fed is queued by now; under a sanitizer it may take a while to run.
    auto drained = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([drained] { *drained = true; });
    // Allows up to 60000 ms for the queued tasks to run.
    ASSERT_TRUE (TestHelpers::pumpUntil ([drained] { return *drained; }, 60000));

    EXPECT_EQ (first.callsOffMessageThread + second.callsOffMessageThread, 0);

    // The note and the device are read apart, so a message handled across a
    // change may meet the note of one filter and the device of another; each
    // part must still have been in force while it was handled.
    const auto mayPass = [&] (const Fed& m)
    {
        bool noteAllowed = false, deviceAllowed = false;

        // The note and the device each pass if some filter in the range lets them through, even if
        // those are different filters.
        for (auto k = m.firstFilter; k <= m.lastFilter; ++k)
        {
            noteAllowed   = noteAllowed   || filter (k).letsThroughNote (m.note);
            deviceAllowed = deviceAllowed || filter (k).letsThroughDevice (m.identifier);
        }

        // A note-off may always arrive; a controller never may.
        return m.kind == Fed::noteOff || (m.kind != Fed::controller && noteAllowed && deviceAllowed);
    };

    const auto mustPass = [&] (const Fed& m)
    {
        // A message must arrive only if every filter in its range lets both its note and its
        // device through. A note-off must arrive in any case, and a controller never.
        for (auto k = m.firstFilter; k <= m.lastFilter; ++k)
            if (! (filter (k).letsThroughNote (m.note) && filter (k).letsThroughDevice (m.identifier)))
                return m.kind == Fed::noteOff;

        return m.kind != Fed::controller;
    };

    juce::StringArray faults;
    const auto fault = [&faults] (const juce::String& text)
    {
        // Keeps at most 20 faults so the failure text stays readable.
        if (faults.size() < 20)
            faults.add (text);
    };

    std::vector<bool> delivered ((size_t) numFedInTime, false);
    int previous = -1;

    for (const auto& call : first.calls)
    {
        const auto number = call.name.getIntValue();

        // The name must be all digits, above the previous number and below the count fed. This
        // rejects calls that arrive out of order, twice, or from no known message.
        if (call.name.isEmpty() || ! call.name.containsOnly ("0123456789") || number <= previous || number >= numFedInTime)
        {
            fault ("out of order, repeated or unknown: " + juce::String (call.noteOn ? "on " : "off ") + call.name);
            continue;
        }

        previous = number;
        const auto& m = fed[(size_t) number];
        delivered[(size_t) number] = true;

        // The call's own name is used in the expected Call because it has just been checked to be
        // this message's number.
        if (! (call == Call { m.kind == Fed::noteOn, m.note, m.identifier, call.name }))
            fault ("message " + call.name + " arrived as note " + juce::String (call.note) + " from " + call.identifier);

        if (! mayPass (m))
            fault ("message " + call.name + " (note " + juce::String (m.note) + " from " + m.identifier
                   + ") passed, though no filter set from " + juce::String (m.firstFilter) + " to "
                   + juce::String (m.lastFilter) + " lets it through");
    }

    int passedEverywhere = 0, blocked = 0;

    // Counts messages that must pass, and faults any of them that never arrived. Messages that
    // neither must nor may pass count as blocked.
    for (int i = 0; i < numFedInTime; ++i)
    {
        const auto& m = fed[(size_t) i];

        if (mustPass (m))
        {
            ++passedEverywhere;

            if (! delivered[(size_t) i])
                fault ("message " + juce::String (i) + " (note " + juce::String (m.note) + " from " + m.identifier
                       + ") never arrived, though every filter set from " + juce::String (m.firstFilter) + " to "
                       + juce::String (m.lastFilter) + " lets it through");
        }
        else if (! mayPass (m))
        {
            ++blocked;
        }
    }

    EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");
    // Both counts above zero show that the run met filters that pass and filters that block.
    EXPECT_GT (passedEverywhere, 0);
    EXPECT_GT (blocked, 0);

    // The listener that came and went hears only what the other one heard, in the same order.
    auto heard = first.calls.cbegin();

    // second's calls must appear in first's calls in the same order; each search starts just after
    // the previous match.
    for (const auto& call : second.calls)
    {
        heard = std::find (heard, first.calls.cend(), call);
        ASSERT_NE (heard, first.calls.cend()) << call << " reached only the listener that came and went";
        ++heard;
    }
}

//==============================================================================
class MidiDeviceListTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // An empty provider restores the system list, so later tests read the real devices.
        MidiDeviceList::setProviderForTesting ({});
        runPostedTasks();
    }

    /** Counts its calls, so a test sees whether the list was read at all. */
    MidiDeviceList::Provider countingProvider (juce::Array<juce::MidiDeviceInfo> devices)
    {
        // The devices are captured by value so the provider holds its own list; providerCalls is
        // atomic because the provider may run on another thread.
        return [this, devices] { ++providerCalls; return devices; };
    }

    std::atomic<int> providerCalls { 0 };
};

TEST_F (MidiDeviceListTest, ProviderReplacesTheSystemListUntilRestored)
{
    const juce::Array<juce::MidiDeviceInfo> fake { device ("Keys", "dev-a"), device ("Pads", "dev-b") };

    {
        // The scoped provider is expected to put the system list back when it goes out of scope,
        // which the final check confirms.
        const MidiDeviceList::ScopedProviderForTesting scoped (countingProvider (fake));

        juce::Array<juce::MidiDeviceInfo> seenOnOtherThread;
        // Read on a second thread as well, to show the replacement holds for every thread.
        onMidiThread ([&] { seenOnOtherThread = MidiDeviceList::getAvailableDevices(); });

        EXPECT_EQ (MidiDeviceList::getAvailableDevices(), fake);
        EXPECT_EQ (seenOnOtherThread, fake);
    }

    EXPECT_EQ (MidiDeviceList::getAvailableDevices(), juce::MidiInput::getAvailableDevices());
}

TEST_F (MidiDeviceListTest, OpenInputsSkipsDevicesThatDoNotOpenAndRunsOnce)
{
    // Nothing here opens: no such devices exist, and one has no identifier.
    MidiDeviceList::setProviderForTesting (countingProvider ({ device ("Keys", "dev-a"), device ("Nameless", ""), device ("Pads", "dev-b") }));

    MidiManager manager;
    manager.openInputs();
    // The second call comes while the manager is already running, so the provider must be read
    // only once.
    manager.openInputs();

    EXPECT_TRUE (manager.isRunning());
    // None of the devices opens, yet the manager still reports running.
    EXPECT_EQ (manager.getNumOpenInputs(), 0);
    EXPECT_EQ (providerCalls.load(), 1) << "a second call while running reads nothing";

    manager.shutdown();
    EXPECT_FALSE (manager.isRunning());
}

TEST_F (MidiDeviceListTest, ShutDownManagerIsNeverReopened)
{
    MidiDeviceList::setProviderForTesting (countingProvider ({ device ("Keys", "dev-a") }));

    MidiManager manager;
    manager.shutdown();
    // Opening after shutdown must neither start the manager nor read the provider.
    manager.openInputs();

    EXPECT_FALSE (manager.isRunning());
    EXPECT_EQ (providerCalls.load(), 0);
}

TEST_F (MidiDeviceListTest, OpenInputsWithNoDevicesStillRuns)
{
    // An empty device list still leaves the manager running, with no inputs open.
    MidiDeviceList::setProviderForTesting (countingProvider ({}));

    MidiManager manager;
    manager.openInputs();

    EXPECT_TRUE (manager.isRunning());
    EXPECT_EQ (manager.getNumOpenInputs(), 0);
}
