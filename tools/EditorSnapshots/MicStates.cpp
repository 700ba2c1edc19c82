/*
 * Builds a Mic Channel processor with its editor, drives it into the window states a user sees,
 * and writes a PNG of each through the caller's writer. It also prints timing figures for a
 * push-to-talk press, a compact-view resize and the message thread at rest. Each scenario opens
 * its own OpenMicChannel and tears it down, shared processor state included, before the next one
 * starts. Snapshotter counts the pictures that could not be written, and snapshotMicChannelStates
 * returns that count; the printed figures never add to it.
 */
#include "MicStates.h"

#include "MessageLoop.h"

#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"
#include "engine/TalkbackManager.h"
#include "triggers/GlobalKey.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
    using Names = Params::Names;

    // One block is 512 / 48000 s, about 10.67 ms, which is the unit the press figures are reported
    // in.
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int restSeconds = 10;

    using namespace MessageLoop;

    // Sets the four mute-behaviour switches as 0 or 1 each, then calls consumePassingState once
    // all four hold their new values.
    void setBehaviour (VarnockAudioProcessor& processor, bool toggle, bool latch, bool autoOn, bool revAutoOn)
    {
        setValue (processor, Params::id (Names::micMutedToggle), toggle ? 1.0f : 0.0f);
        setValue (processor, Params::id (Names::micMutedLatch), latch ? 1.0f : 0.0f);
        setValue (processor, Params::id (Names::micMutedAuto), autoOn ? 1.0f : 0.0f);
        setValue (processor, Params::id (Names::micMutedAutoRev), revAutoOn ? 1.0f : 0.0f);
        processor.autoRevAutoManager.consumePassingState();
    }

    // Builds a left-button mouse event at a point in the component's own coordinates, with that
    // component as both target and originator and a click count of one, so handlers can be called
    // directly without a real pointer.
    juce::MouseEvent mouseEventOn (juce::Component& component, juce::Point<int> position)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), juce::ModifierKeys::leftButtonModifier,
                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                 juce::MouseInputSource::defaultTiltY, &component, &component, now, position.toFloat(), now, 1, false };
    }

    // Takes the vector by value so sorting leaves the caller's data alone; for an even count it
    // returns the upper of the two middle values, and 0 for no values.
    double median (std::vector<double> values)
    {
        if (values.empty())
            return 0.0;

        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    }

    /** A registered Mic Channel with its window open, as a host holds it. */
    struct OpenMicChannel
    {
        // The order matters: the processor is prepared and told its function and compact mode
        // before the editor is created, so the editor is built for a registered Mic Channel and
        // the chosen view.
        explicit OpenMicChannel (bool compact = false)
        {
            processor->prepareToPlay (sampleRate, blockSize);
            setValue (*processor, Params::compactModeId, compact ? 1.0f : 0.0f);
            setValue (*processor, Params::id (Names::pluginFunction), 1.0f);
            processor->registerChosenFunction (Params::micChannel);
            editor.reset (dynamic_cast<VarnockProcessorEditor*> (processor->createEditorIfNeeded()));
            pump (20);
        }

        // The editor goes before the processor it was created from, and pending messages are
        // pumped before the shared state is reset, so the next scenario starts with nothing left
        // over.
        ~OpenMicChannel()
        {
            editor.reset();
            processor.reset();
            pump (20);
            VarnockAudioProcessor::resetSharedStateForTesting();
        }

        std::unique_ptr<VarnockAudioProcessor> processor = std::make_unique<VarnockAudioProcessor>();
        std::unique_ptr<VarnockProcessorEditor> editor;
    };

    /** The smallest and largest gain of one block of a constant signal. */
    juce::Range<float> processOneBlock (VarnockAudioProcessor& processor)
    {
        // Both channels hold a constant 1.0, so each output sample equals the gain applied; only
        // channel 0 is read back, and an empty range means min and max are both 0.
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, blockSize);

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        return buffer.findMinMax (0, 0, blockSize);
    }

    // Times the push-to-talk press on the message thread, then counts blocks until audio first
    // passes and until a whole block passes at full gain.
    void printPressFigures()
    {
        OpenMicChannel mic;
        auto& processor = *mic.processor;
        auto& button = *mic.editor->pttButtonSection->pushToTalkButton;

        juce::Range<float> beforePress;

        // Eight blocks first, so whatever the processor does on its first blocks is over; only the
        // last block's range is kept.
        for (int i = 0; i < 8; ++i)
            beforePress = processOneBlock (processor);

        const auto start = juce::Time::getHighResolutionTicks();
        button.mouseDown (mouseEventOn (button, button.getLocalBounds().getCentre()));
        const auto talkOn = processor.talkSectionParameter->get();
        // The timing covers only the mouseDown call and the read of the talk parameter, not any
        // audio.
        const auto pressMicroseconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start) * 1.0e6;

        int firstOpenBlock = -1, fullyOpenBlock = -1;

        // The loop stops as soon as a fully open block is found, or after 20 blocks; a value left
        // at -1 is printed as block -1.
        for (int block = 1; block <= 20 && fullyOpenBlock < 0; ++block)
        {
            const auto gains = processOneBlock (processor);

            if (firstOpenBlock < 0 && gains.getEnd() > 0.0f)
                firstOpenBlock = block;

            // A block counts as fully open only when even its smallest sample is at least 0.999,
            // so a block still inside a gain ramp does not qualify.
            if (gains.getStart() >= 0.999f && fullyOpenBlock < 0)
                fullyOpenBlock = block;
        }

        button.mouseUp (mouseEventOn (button, button.getLocalBounds().getCentre()));

        // 1000 × 512 / 48000 = 10.67 ms per block, so block 5 is reported as 53.3 ms.
        const auto blockMs = 1000.0 * blockSize / sampleRate;
        std::printf ("\nBefore the press the Mic Channel passes %.3f to %.3f of its input (%s as the Mic Channel).\n",
                     (double) beforePress.getStart(), (double) beforePress.getEnd(),
                     Params::isMicFunction (processor.registeredFunction) ? "registered" : "NOT registered");
        std::printf ("\nPush-to-talk press (Toggle, %g kHz, %d-sample blocks, %.2f ms each):\n", sampleRate / 1000.0, blockSize, blockMs);
        std::printf ("  mouse press to \"Talk Section\" on: %s, %.1f us on the message thread\n", talkOn ? "on" : "NOT ON", pressMicroseconds);
        std::printf ("  first block with open audio: block %d after the press (at most %.2f ms of waiting for it)\n", firstOpenBlock, firstOpenBlock * blockMs);
        std::printf ("  first block open from its first sample (after the 50 ms ramp): block %d (%.1f ms)\n", fullyOpenBlock, fullyOpenBlock * blockMs);
    }

    // Measures the instance with no editor first, then with an editor, and shows it on screen only
    // when withWindow is set.
    void printRestFigures (bool withWindow)
    {
        OpenMicChannel mic;
        pump (200);

        // The instance alone first: what its editor adds is the difference.
        mic.editor.reset();
        pump (200);
        const auto withoutEditor = measureLoad (restSeconds);

        // The new editor is created from the same processor, so the two measurements differ only
        // by the editor.
        mic.editor = std::unique_ptr<VarnockProcessorEditor> (dynamic_cast<VarnockProcessorEditor*> (mic.processor->createEditorIfNeeded()));

        if (withWindow && mic.editor != nullptr)
        {
            mic.editor->addToDesktop (0);
            mic.editor->setVisible (true);
        }

        pump (200);
        const auto rest = measureLoad (restSeconds);

        std::printf ("\nMessage thread at rest for %d s, the Mic Channel registered, no audio:\n", restSeconds);
        std::printf ("  no editor:          %5.2f %% of one core, %4.0f wake-ups a second\n",
                     withoutEditor.percentOfCore, withoutEditor.wakeUpsPerSecond);
        std::printf ("  %s %5.2f %% of one core, %4.0f wake-ups a second (target under 1 %%)\n",
                     withWindow ? "window on screen:   " : "editor (no display):", rest.percentOfCore, rest.wakeUpsPerSecond);
    }

    // Steps the compact editor through 41 sizes and keeps the setSize time and the snapshot render
    // time separately for each size.
    void printCompactResizeFigures()
    {
        OpenMicChannel mic (true);
        auto& editor = *mic.editor;

        std::vector<double> layoutMicroseconds, renderMilliseconds;

        for (int step = 0; step <= 40; ++step)
        {
            // Integer steps from 764 down to 484: step 20 gives 764 − 280 × 20 / 40 = 624.
            const auto width = 764 - (764 - 484) * step / 40;
            // The height follows the width at a fixed ratio: 764 gives 415, while 484 gives 263,
            // which jmax below raises to 288.
            const auto height = juce::roundToInt ((float) width / 1.8409638f);

            const auto start = juce::Time::getHighResolutionTicks();
            editor.setSize (width, juce::jmax (288, height));
            const auto laidOut = juce::Time::getHighResolutionTicks();
            juce::ignoreUnused (editor.createComponentSnapshot (editor.getLocalBounds()));
            const auto rendered = juce::Time::getHighResolutionTicks();

            layoutMicroseconds.push_back (juce::Time::highResolutionTicksToSeconds (laidOut - start) * 1.0e6);
            renderMilliseconds.push_back (juce::Time::highResolutionTicksToSeconds (rendered - laidOut) * 1.0e3);
        }

        std::printf ("\nCompact view resize, 41 sizes from 764x415 to 484x288 (medians):\n");
        std::printf ("  layout and size parameters: %.1f us per size\n", median (layoutMicroseconds));
        std::printf ("  drawing the whole window at the new size: %.2f ms per size\n", median (renderMilliseconds));
    }

    // Holds references to the caller's folder and writer, so it must not outlive them; failures
    // counts the pictures that could not be written.
    struct Snapshotter
    {
        const juce::File& folder;
        const std::function<bool (const juce::Image&, const juce::File&)>& writePng;
        int failures = 0;

        void take (VarnockProcessorEditor& editor, const juce::String& name)
        {
            const auto file = folder.getChildFile ("mic-state-" + name + ".png");

            if (writePng (editor.createComponentSnapshot (editor.getLocalBounds()), file))
            {
                std::printf ("Wrote %s\n", file.getFullPathName().toRawUTF8());
            }
            else
            {
                std::fprintf (stderr, "Problem: could not write %s\n", file.getFullPathName().toRawUTF8());
                ++failures;
            }
        }
    };

    // Each picture is taken right after one change, and the change is undone before the next one,
    // so every picture differs from "button-up" in a single respect.
    void snapshotButtonStates (Snapshotter& snapshots)
    {
        OpenMicChannel mic;
        auto& processor = *mic.processor;
        auto& editor = *mic.editor;
        auto& button = *editor.pttButtonSection->pushToTalkButton;

        snapshots.take (editor, "button-up");

        button.setState (juce::Button::buttonOver);
        snapshots.take (editor, "button-hover");
        button.setState (juce::Button::buttonNormal);

        // The talk parameter itself is set, not the button, so this picture shows the face the
        // parameter drives.
        processor.talkSectionParameter->setValueNotifyingHost (1.0f);
        snapshots.take (editor, "button-down");
        processor.talkSectionParameter->setValueNotifyingHost (0.0f);

        // Held while talk is off (a Latch click not yet completed, or talk
        // turned off under the hold): pressed, and still saying muted.
        button.setState (juce::Button::buttonDown);
        snapshots.take (editor, "button-held-talk-off");
        button.setState (juce::Button::buttonNormal);

        // Auto with the transport stopped: the microphone passes untouched.
        setBehaviour (processor, true, false, true, false);
        pump (30);
        snapshots.take (editor, "auto-passing-latch-barred");

        // RevAuto with the transport stopped: muted, Latch still barred.
        setBehaviour (processor, true, false, false, true);
        pump (30);
        snapshots.take (editor, "revauto-muted-latch-barred");
    }

    // Sets the trigger strip to its MIDI source, unlocks it, then switches to the keyboard source
    // and goes through learning, locking and keys learned from another window.
    void snapshotTriggerStates (Snapshotter& snapshots)
    {
        OpenMicChannel mic;
        auto& processor = *mic.processor;
        auto& editor = *mic.editor;
        auto& section = *editor.triggerSection;

        setValue (processor, Params::id (Names::midiDisplayText), 61.0f);
        setValue (processor, Params::id (Names::pushToTalkSources), 2.0f);
        pump (30);
        snapshots.take (editor, "trigger-midi-locked");

        // The event names the lock image as its component but is handed to the section, which
        // handles the click.
        section.mouseUp (mouseEventOn (section.lockImage, { 2, 2 }));
        snapshots.take (editor, "trigger-midi-learn");

        setValue (processor, Params::id (Names::pushToTalkSources), 1.0f);
        pump (30);
        auto& box = section.keyboardInputBox;
        snapshots.take (editor, "trigger-keyboard-click-lock");

        box.mouseDown (mouseEventOn (box, box.getLockArea().getCentre()));
        snapshots.take (editor, "trigger-keyboard-learn");

        box.keyPressed (juce::KeyPress ('k'));
        snapshots.take (editor, "trigger-keyboard-locked");

        // Keys the system-wide capture learns while the box learns, pressed
        // in another window: X11 key codes of Xvfb's US keyboard.
        if (processor.globalKey == nullptr)
        {
            std::printf ("  no key capture: the keys learned elsewhere are not drawn\n");
            return;
        }

        struct Learned { int keyCode; const char* name; };

        for (const auto& learned : { Learned { 44, "trigger-keyboard-learned-elsewhere-j" },
                                     Learned { 75, "trigger-keyboard-learned-elsewhere-f9" },
                                     Learned { 113, "trigger-keyboard-learned-elsewhere-left" } })
        {
            // Each key first reopens learning with a click on the lock area, then sends a press
            // and a release through the key capture before the picture is taken.
            box.mouseDown (mouseEventOn (box, box.getLockArea().getCentre()));
            processor.globalKey->handleKeyPress (learned.keyCode, true);
            processor.globalKey->handleKeyPress (learned.keyCode, false);
            pump (10);
            snapshots.take (editor, learned.name);
        }
    }

    // Resizes the compact editor from its largest size through two middle sizes to its smallest,
    // taking a picture after each resize, with one extra picture while talking at 530x288.
    void snapshotCompactStates (Snapshotter& snapshots)
    {
        OpenMicChannel mic (true);
        auto& editor = *mic.editor;

        editor.setSize (764, 415);
        snapshots.take (editor, "compact-largest-764x415");

        editor.setSize (650, 353);
        snapshots.take (editor, "compact-650x353-caption-shown");

        editor.setSize (530, 288);
        snapshots.take (editor, "compact-smallest-drag-530x288");

        // Talk is switched off again before the last resize, so the smallest picture shows the
        // idle state.
        setValue (*mic.processor, Params::id (Names::talkSection), 1.0f);
        pump (10);
        snapshots.take (editor, "compact-smallest-drag-530x288-talking");
        setValue (*mic.processor, Params::id (Names::talkSection), 0.0f);
        pump (10);

        editor.setSize (484, 288);
        snapshots.take (editor, "compact-smallest-484x288");
    }
}

// Takes the pictures before the timing runs, and the timing scenarios open their own instances;
// only picture failures reach the return value.
int snapshotMicChannelStates (const juce::File& outputFolder, bool withWindow,
                              const std::function<bool (const juce::Image&, const juce::File&)>& writePng)
{
    Snapshotter snapshots { outputFolder, writePng };

    std::printf ("\nMic Channel states:\n");
    snapshotButtonStates (snapshots);
    snapshotTriggerStates (snapshots);
    snapshotCompactStates (snapshots);

    printPressFigures();
    printCompactResizeFigures();
    printRestFigures (withWindow);
    std::fflush (stdout);

    return snapshots.failures;
}
