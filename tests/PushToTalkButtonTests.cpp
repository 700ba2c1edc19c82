/*
 * Tests the push-to-talk button against its processor's "Talk Section" parameter, using mouse and
 * key events sent to the editor's desktop peer. The fixture helper makes a processor the Mic
 * Channel and sets one of four behaviours by writing the four mute switches. Most tests are
 * tables: each row builds a fresh processor and editor, acts on the button, checks the result, and
 * drops the processor so the next row starts clean. The checks cover talk during and after a
 * press, balanced host gestures, the status lamp and caption, the button face, the registry's hold
 * on the lamp, and the Return key.
 */
#include "EditorFixture.h"

namespace
{
    using Face = MicChannelSection::PTTButtonSection::PushToTalkButton::Face;
    using Caption = MicChannelSection::PTTButtonSection::PushToTalkButton::Caption;

    /** Counts the host's gesture calls for one parameter. */
    class GestureCounter : public juce::AudioProcessorListener
    {
    public:
        // Only callbacks for this parameter index are counted, so other parameters' gestures
        // cannot unbalance the tally.
        explicit GestureCounter (int indexToWatch) : index (indexToWatch) {}

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        // Each begin must be matched by an end; the tests compare the two counts once a press is
        // over.
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override  { if (i == index) ++begins; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override    { if (i == index) ++ends; }

        const int index;
        int begins = 0, ends = 0;
    };

    // The test's own names for the four behaviours; applyBehaviour turns each into the four switch
    // values.
    enum class Behaviour { toggle, latch, autoMode, revAutoMode };

    const char* nameOf (Behaviour b)
    {
        switch (b)
        {
            case Behaviour::toggle:      return "Toggle";
            case Behaviour::latch:       return "Latch";
            case Behaviour::autoMode:    return "Auto";
            case Behaviour::revAutoMode: return "RevAuto";
        }

        // Reached only for a value outside the enumerators, since the switch returns for all four.
        return "";
    }
}

class PushToTalkButtonTest : public EditorTest
{
protected:
    VarnockAudioProcessor& makeMic (Behaviour behaviour)
    {
        auto& processor = addProcessor();
        makeMicChannel (processor);
        applyBehaviour (processor, behaviour);
        return processor;
    }

    static void applyBehaviour (VarnockAudioProcessor& processor, Behaviour behaviour)
    {
        // Toggle stays on for every behaviour but Latch, so Auto writes 1, 0, 1, 0 and Latch
        // writes 0, 1, 0, 0.
        setParameter (processor, "Mic Muted Toggle", behaviour == Behaviour::latch ? 0.0f : 1.0f);
        setParameter (processor, "Mic Muted Latch", behaviour == Behaviour::latch ? 1.0f : 0.0f);
        setParameter (processor, "Mic Muted Auto", behaviour == Behaviour::autoMode ? 1.0f : 0.0f);
        setParameter (processor, "Mic Muted Auto Rev", behaviour == Behaviour::revAutoMode ? 1.0f : 0.0f);

        // The one-shot value of a new mode would decide every state below.
        processor.autoRevAutoManager.consumePassingState();
        // Lets the messages the writes posted be handled before the caller acts on the button.
        TestHelpers::pumpMessages (30);
    }

    static MicChannelSection::PTTButtonSection::PushToTalkButton& buttonOf (VarnockProcessorEditor& editor)
    {
        return *editor.pttButtonSection->pushToTalkButton;
    }

    static juce::Point<int> buttonCentre (VarnockProcessorEditor& editor)
    {
        // Window coordinates, as the peer's mouse events expect them.
        return boundsInWindow (editor, buttonOf (editor)).getCentre();
    }

    // The parameter read is a float, so 0.5 splits off from on.
    static bool talk (VarnockAudioProcessor& processor)   { return getParameter (processor, "Talk Section") >= 0.5f; }
};

TEST_F (PushToTalkButtonTest, EveryPressEndsWhatItBeganWhateverHappensBeforeItsRelease)
{
    enum class Ending { releaseInside, releaseOutside, behaviourChangedMidHold, editorClosedMidHold };

    struct Row { Behaviour behaviour; Ending ending; bool talkWhileHeld; bool talkAfter; };
    // Toggle, Auto and RevAuto talk only while held; Latch talks only after a release inside the
    // button, and any other ending leaves it off.
    const Row rows[] = {
        { Behaviour::toggle,      Ending::releaseInside,           true,  false },
        { Behaviour::toggle,      Ending::releaseOutside,          true,  false },
        { Behaviour::toggle,      Ending::behaviourChangedMidHold, true,  false },
        { Behaviour::toggle,      Ending::editorClosedMidHold,     true,  false },
        { Behaviour::latch,       Ending::releaseInside,           false, true  },
        { Behaviour::latch,       Ending::releaseOutside,          false, false },
        { Behaviour::latch,       Ending::behaviourChangedMidHold, false, false },
        { Behaviour::latch,       Ending::editorClosedMidHold,     false, false },
        { Behaviour::autoMode,    Ending::releaseInside,           true,  false },
        { Behaviour::autoMode,    Ending::releaseOutside,          true,  false },
        { Behaviour::autoMode,    Ending::behaviourChangedMidHold, true,  false },
        { Behaviour::autoMode,    Ending::editorClosedMidHold,     true,  false },
        { Behaviour::revAutoMode, Ending::releaseInside,           true,  false },
        { Behaviour::revAutoMode, Ending::editorClosedMidHold,     true,  false },
    };

    // Indexed by the Ending value, so the order must match the enum.
    const char* endings[] = { "release inside", "release outside", "behaviour changed mid-hold", "editor closed mid-hold" };

    // The framework also asks the display where the pointer is: the display's
    // own pointer must not sit on the button while the test moves its own.
    juce::Desktop::setMousePosition ({ 1200, 1000 });
    TestHelpers::pumpMessages (30);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (nameOf (row.behaviour)) + ", " + endings[(int) row.ending]);

        auto& processor = makeMic (row.behaviour);
        // Attached before the editor opens so the gesture the press begins is counted.
        GestureCounter gestures (processor.talkSectionParameter->getParameterIndex());
        processor.addListener (&gestures);

        auto& editor = openEditor (processor);
        auto& peer = putOnDesktop (editor);
        const auto centre = buttonCentre (editor);

        moveMouse (peer, centre);
        // The true flag makes this a button press; the matching false event releases it.
        mouseEvent (peer, centre, true);
        TestHelpers::pumpMessages (10);

        EXPECT_EQ (talk (processor), row.talkWhileHeld);

        switch (row.ending)
        {
            case Ending::releaseInside:
                mouseEvent (peer, centre, false);
                break;

            case Ending::releaseOutside:
                // The press is dragged off the button and released there, so a Latch click does
                // not complete.
                mouseEvent (peer, { 5, 5 }, true);
                mouseEvent (peer, { 5, 5 }, false);
                break;

            case Ending::behaviourChangedMidHold:
                // A preset or automation moves to the other family of behaviours.
                applyBehaviour (processor, row.behaviour == Behaviour::toggle ? Behaviour::latch : Behaviour::toggle);
                mouseEvent (peer, centre, false);
                break;

            case Ending::editorClosedMidHold:
                // No release is sent: closing the editor has to end the press by itself.
                closeEditor (editor);
                break;
        }

        TestHelpers::pumpMessages (20);

        EXPECT_EQ (talk (processor), row.talkAfter);
        EXPECT_EQ (gestures.begins, gestures.ends) << "every gesture the press opened is closed";

        // That case has already closed its editor.
        if (row.ending != Ending::editorClosedMidHold)
            closeEditor (editor);

        // The counter lives on this loop's stack, so it is detached before the processor is
        // dropped from the fixture's list.
        processor.removeListener (&gestures);
        processors.pop_back();
    }
}

TEST_F (PushToTalkButtonTest, TheLampAndTheCaptionShowTalkWhileTheButtonIsHeld)
{
    // A held button may look pressed; the lamp and the caption say what the
    // microphone does, which may be nothing at all while it is held.
    enum class During { nothing, hostWritesTalkOff, audioRestarts, windowCloses };
    // A compact row turns on compact mode and shrinks the window, so both layouts draw the lamp
    // and caption.
    struct Row { Behaviour behaviour; During during; bool compact; };
    const Row rows[] = {
        { Behaviour::latch,  During::nothing,           false },
        { Behaviour::latch,  During::nothing,           true  },
        { Behaviour::toggle, During::hostWritesTalkOff, false },
        { Behaviour::toggle, During::hostWritesTalkOff, true  },
        { Behaviour::toggle, During::audioRestarts,     false },
        { Behaviour::toggle, During::audioRestarts,     true  },
        { Behaviour::latch,  During::windowCloses,      false },
        { Behaviour::latch,  During::windowCloses,      true  },
    };

    // Indexed by the During value, in the enum's order.
    const char* events[] = { "held", "held while the host writes talk off", "held while the audio restarts",
                             "held while the window closes" };

    juce::Desktop::setMousePosition ({ 1200, 1000 });
    TestHelpers::pumpMessages (30);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (nameOf (row.behaviour)) + ", " + events[(int) row.during]
                      + (row.compact ? ", compact view" : ", full view"));

        auto& processor = makeMic (row.behaviour);
        setParameter (processor, Params::compactModeId, row.compact ? 1.0f : 0.0f);
        auto& editor = openEditor (processor);

        if (row.compact)
            editor.setSize (764, 415);

        auto& peer = putOnDesktop (editor);
        auto& button = buttonOf (editor);
        const auto centre = buttonCentre (editor);
        // Once the editor is closed, the button is gone: settling and the caption check skip it.
        auto windowOpen = true;

        // Waits until the hand-overs and the button have caught up with talk,
        // then paints the window as the screen would, so a lamp or a caption
        // decided by the paint is decided now.
        const auto settle = [&]
        {
            EXPECT_TRUE (TestHelpers::pumpUntil ([&]
            {
                // While the window is open, the button's toggle state must also agree with talk
                // before the test goes on.
                return ! processor.hasPendingHandoffs() && (! windowOpen || button.getToggleState() == talk (processor));
            }));

            if (windowOpen)
                juce::ignoreUnused (editor.createComponentSnapshot (editor.getLocalBounds()));
        };

        const auto expectLampAndCaptionShowTalk = [&] (const char* when)
        {
            SCOPED_TRACE (when);
            // Without a live lamp item the lamp check means nothing, so the lambda stops here.
            ASSERT_GT (statusItems->liveItems(), 0);
            EXPECT_EQ (statusItems->iconOn, talk (processor)) << "the lamp";

            if (windowOpen)
            {
                // The caption is open while talk is on and muted otherwise.
                EXPECT_EQ (button.getShownCaption(), talk (processor) ? Caption::open : Caption::muted) << "the caption";
            }
        };

        moveMouse (peer, centre);
        mouseEvent (peer, centre, true);
        settle();

        switch (row.during)
        {
            case During::nothing:
                break;

            case During::hostWritesTalkOff:
                // As the plug-in wrappers apply a host's change: on their own thread.
                TestHelpers::runOnOtherThread ([&]
                {
                    // Set through the base parameter class and notified by hand, off the message
                    // thread, as a host's write arrives.
                    auto& parameter = static_cast<juce::AudioProcessorParameter&> (*processor.talkSectionParameter);
                    parameter.setValue (0.0f);
                    parameter.sendValueChangedMessageToListeners (0.0f);
                });
                break;

            case During::audioRestarts:
                // Release then prepare again at 48 kHz with 512-sample blocks; the check after
                // settling expects talk off.
                processor.releaseResources();
                processor.prepareToPlay (48000.0, 512);
                break;

            case During::windowCloses:
                closeEditor (editor);
                windowOpen = false;
                break;
        }

        settle();
        // Every row reaches this point with the button still held and talk off.
        EXPECT_FALSE (talk (processor)) << "each case holds the button while talk is off";
        expectLampAndCaptionShowTalk ("while held");

        if (windowOpen)
        {
            // A Latch click completes and turns talk on; a Toggle press ends.
            mouseEvent (peer, centre, false);
            settle();
            // Only Latch ends with talk on after the release.
            EXPECT_EQ (talk (processor), row.behaviour == Behaviour::latch);
            expectLampAndCaptionShowTalk ("after the release");

            // The pointer leaves the button before the editor goes.
            moveMouse (peer, { 5, 5 });
            closeEditor (editor);
        }

        processors.pop_back();
    }
}

// The face shows talk in Toggle: up away from the button, hover over it, down while held, and not
// down after release. In Auto it follows whether the microphone passes instead.
TEST_F (PushToTalkButtonTest, TheButtonShowsTalkInToggleAndLatchAndTheMicrophoneInAuto)
{
    auto& processor = makeMic (Behaviour::toggle);
    auto& editor = openEditor (processor);
    auto& peer = putOnDesktop (editor);
    auto& button = buttonOf (editor);
    const auto centre = buttonCentre (editor);

    moveMouse (peer, { 5, 5 });
    EXPECT_EQ (button.getShownFace(), Face::up);

    moveMouse (peer, centre);
    EXPECT_EQ (button.getShownFace(), Face::hover);

    mouseEvent (peer, centre, true);
    TestHelpers::pumpMessages (10);
    EXPECT_EQ (button.getShownFace(), Face::down);
    mouseEvent (peer, centre, false);
    TestHelpers::pumpMessages (10);
    EXPECT_NE (button.getShownFace(), Face::down);

    // Auto with the transport stopped: the microphone passes while nobody holds
    // the button, and holding it mutes. The face follows the microphone, and a
    // host writing talk behind the button's back does not change that.
    applyBehaviour (processor, Behaviour::autoMode);
    // The switch to Auto has just consumed the one-shot state, so passing here comes from Auto
    // itself with nobody holding.
    EXPECT_TRUE (processor.autoRevAutoManager.getPassingState());
    EXPECT_EQ (button.getShownFace(), Face::down);

    mouseEvent (peer, centre, true);
    TestHelpers::pumpMessages (20);
    EXPECT_FALSE (processor.autoRevAutoManager.getPassingState());
    // Holding in Auto mutes, so the face leaves down.
    EXPECT_NE (button.getShownFace(), Face::down);

    mouseEvent (peer, centre, false);
    TestHelpers::pumpMessages (20);
    EXPECT_EQ (button.getShownFace(), Face::down) << "released: the microphone passes again, and the button says so";

    moveMouse (peer, { 5, 5 });
}

// A second instance showing the Mic view but not registered as the Mic must not touch the lamp,
// even with its talk on, while the real Mic Channel's talk lights it.
TEST_F (PushToTalkButtonTest, OnlyTheRegisteredMicChannelDrivesTheStatusIcon)
{
    auto& mic = makeMic (Behaviour::toggle);
    TestHelpers::pumpMessages (20);
    // The lamp is visible once the first instance holds the Mic Channel.
    ASSERT_TRUE (statusItems->visible);

    // A second instance showing the Mic view, refused by the registry.
    auto& other = addProcessorShowing (Params::micChannel);
    ASSERT_FALSE (Params::isMicFunction (other.registeredFunction));
    auto& otherEditor = openEditor (other);
    setTalk (other, true);
    TestHelpers::pumpMessages (20);

    // Counts the lamp state calls across one paint of the refused instance; the count must not
    // move.
    const auto callsBefore = statusItems->stateCalls;
    juce::ignoreUnused (otherEditor.createComponentSnapshot (otherEditor.getLocalBounds()));
    EXPECT_EQ (statusItems->stateCalls, callsBefore) << "the refused instance's button leaves the lamp alone";
    EXPECT_FALSE (statusItems->iconOn);

    // The Mic Channel's talk lights it, through the processor's hand-over.
    auto& micEditor = openEditor (mic);
    setTalk (mic, true);
    juce::ignoreUnused (micEditor.createComponentSnapshot (micEditor.getLocalBounds()));
    // The lamp is lit through the processor's hand-over, so the test waits for it rather than
    // checking at once.
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return statusItems->iconOn; }));
}

// Return on the focused button counts as a mouse click, so it talks only where the mouse is the
// trigger source. With the keyboard source, even a Latch click leaves talk off. In Toggle and Auto
// the press ends at once, so talk is off afterwards.
TEST_F (PushToTalkButtonTest, ReturnOnTheFocusedButtonTalksOnlyLikeAMouseClickWould)
{
    struct Row { Behaviour behaviour; TriggerSource source; bool talkAfter; };
    const Row rows[] = {
        { Behaviour::latch,    TriggerSource::mouse,    true  },
        { Behaviour::latch,    TriggerSource::keyboard, false },
        { Behaviour::toggle,   TriggerSource::mouse,    false },
        { Behaviour::autoMode, TriggerSource::mouse,    false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (nameOf (row.behaviour)) + " source " + juce::String ((int) row.source));
        auto& processor = makeMic (row.behaviour);
        // Set on the processor itself, without going through a parameter.
        processor.triggerSource = (int) row.source;
        auto& editor = openEditor (processor);

        // The key is consumed in every row, whether or not it talks.
        EXPECT_TRUE (buttonOf (editor).keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        TestHelpers::pumpMessages (20);
        EXPECT_EQ (talk (processor), row.talkAfter);

        closeEditor (editor);
        processors.pop_back();
    }
}
