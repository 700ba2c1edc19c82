/*
 * Opens a fresh Output Channel editor for each entry in a small table of dim and meter levels,
 * checks the knob frame and the lit bulbs against the table, and writes a picture of each. It then
 * types a level into the knob's value box, pictures it and checks that the typed value reaches
 * "Dim Level". With a display, it also measures the message-thread load for a Mic Channel and
 * Output instance with no window, with the Output window idle, and with MovingSignal feeding audio
 * from its own thread. Every OpenOutputWindow resets the shared processor state when it goes, so
 * each state starts from a clean engine.
 */
#include "OutputStates.h"

#include "FirstPaintProbe.h"
#include "MessageLoop.h"
#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"
#include "engine/TalkbackManager.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>

namespace
{
    using Names = Params::Names;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int filmstripTimeoutMs = 60000;
    constexpr int measureSeconds = 10;

    using namespace MessageLoop;

    // One row of the check table: the dim level and the meter level to set, and the knob frame and
    // the bulb count each meter must show for them.
    struct State
    {
        const char* name;
        float dimLevel;
        float meterLevel;
        int expectedFrame;
        int expectedLitBulbs;
    };

    const State states[] {
        { "dim-60dB-meters-silence",     -60.0f, -100.0f, 0,   0 },
        { "dim-20dB-meters-30dB",        -20.0f, -30.0f,  84,  8 },
        { "dim0dB-meters-full-scale",    0.0f,   0.0f,    127, 16 },
    };

    /** The Output window of a fresh processor on the screen, its knob's image
        in place. */
    struct OpenOutputWindow
    {
        // When no editor comes back it returns early, with hasFilmstrip left false, and callers
        // treat that as a failure.
        explicit OpenOutputWindow (bool withWindow, float dimLevel)
        {
            processor->prepareToPlay (sampleRate, blockSize);
            setValue (*processor, Params::id (Names::pluginFunction), (float) Params::outputChannel);
            setValue (*processor, Params::id (Names::dimLevel), dimLevel);

            editor.reset (dynamic_cast<VarnockProcessorEditor*> (processor->createEditorIfNeeded()));

            if (editor == nullptr)
                return;

            // The probe covers the whole editor, so its first paint marks the first frame the
            // window draws.
            editor->addAndMakeVisible (probe);
            probe.setBounds (editor->getLocalBounds());

            if (withWindow)
            {
                editor->addToDesktop (0);
                editor->setVisible (true);
                pumpUntil ([this] { return probe.hasPainted(); }, 5000);
            }

            // Waits even with no window, because the pictures are useless until the knob's image
            // has arrived.
            hasFilmstrip = pumpUntil ([this] { return editor->dimLevelKnob.hasFilmstrip(); }, filmstripTimeoutMs);

            // The knob's and the meters' timers pick up whatever changed.
            pump (100);
        }

        ~OpenOutputWindow()
        {
            editor.reset();
            processor.reset();
            pump (20);
            VarnockAudioProcessor::resetSharedStateForTesting();
        }

        std::unique_ptr<VarnockAudioProcessor> processor { std::make_unique<VarnockAudioProcessor>() };
        std::unique_ptr<VarnockProcessorEditor> editor;
        FirstPaintProbe probe;
        bool hasFilmstrip = false;
    };

    /** Plays a sine whose level sweeps between -60 and 0 dB twice a second
        through the Output processor, block after block in real time, as a host's
        render thread does. */
    class MovingSignal
    {
    public:
        // The thread starts inside the constructor; it is declared after stop and processor, so
        // both are initialised before run can read them.
        explicit MovingSignal (VarnockAudioProcessor& processorToFeed)
            : processor (processorToFeed),
              thread ([this] { run(); })
        {
        }

        // Setting stop and then joining means no block is still being processed once the processor
        // can be destroyed.
        ~MovingSignal()
        {
            stop = true;
            thread.join();
        }

    private:
        // Fills each block sample by sample on a continuous clock, so the signal has no break
        // between blocks.
        void run()
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            const auto blockSeconds = (double) blockSize / sampleRate;
            auto next = std::chrono::steady_clock::now();
            juce::int64 sample = 0;

            while (! stop)
            {
                for (int i = 0; i < blockSize; ++i, ++sample)
                {
                    const auto t = (double) sample / sampleRate;
                    // The level follows a 0.5 Hz sine around −30 dB: at t = 0.5 s it is 0 dB and
                    // at t = 1.5 s it is −60 dB.
                    const auto decibels = -30.0 + 30.0 * std::sin (juce::MathConstants<double>::twoPi * 0.5 * t);
                    // The sqrt(2) factor makes the decibels an RMS level: at 0 dB the peak is
                    // about 1.414, and the right channel is set 6 dB lower at half the value.
                    const auto amplitude = std::pow (10.0, decibels / 20.0) * std::sqrt (2.0);
                    const auto value = (float) (amplitude * std::sin (juce::MathConstants<double>::twoPi * 997.0 * t));
                    buffer.setSample (0, i, value);
                    buffer.setSample (1, i, 0.5f * value);
                }

                processor.processBlock (buffer, midi);

                // Deadlines step forward from a fixed start, 10666 µs a block, so time spent in
                // processBlock does not add drift to the pacing.
                next += std::chrono::microseconds ((juce::int64) (blockSeconds * 1.0e6));
                std::this_thread::sleep_until (next);
            }
        }

        VarnockAudioProcessor& processor;
        std::atomic<bool> stop { false };
        std::thread thread;
    };

    /** The value box while a level is typed into it (with the Unicode minus
        sign): the typed text alone on the box image, then the level taken. */
    int writeValueBoxBeingEdited (const juce::File& outputFolder, bool withWindow,
                                  const std::function<bool (const juce::Image&, const juce::File&)>& writePng)
    {
        OpenOutputWindow window (withWindow, -20.0f);

        if (window.editor == nullptr)
            return 1;

        auto& editor = *window.editor;
        juce::Label* box = nullptr;

        // If the knob has more than one Label child, the last one found is used.
        for (auto* child : editor.dimLevelKnob.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                box = label;

        if (box == nullptr)
        {
            std::fprintf (stderr, "Problem: the Output knob has no value box\n");
            return 1;
        }

        box->showEditor();
        auto* textEditor = box->getCurrentTextEditor();

        if (textEditor == nullptr)
        {
            std::fprintf (stderr, "Problem: the Output knob's value box did not open for typing\n");
            return 1;
        }

        // The second argument makes the editor send its change notification, as typing would.
        textEditor->setText (juce::String::fromUTF8 ("\xe2\x88\x92" "12.5"), true);
        pump (50);

        const auto file = outputFolder.getChildFile ("editor-screen-2-output-channel-value-box-typing.png");
        // The picture is taken before return is pressed, so it shows the typed text and not the
        // value the box takes afterwards.
        const auto written = writePng (editor.createComponentSnapshot (editor.getLocalBounds()), file);

        textEditor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        pumpUntil ([box] { return ! box->isBeingEdited(); }, 2000);
        pump (50);

        // Reads the raw parameter value, in real units, so a value taken correctly reads −12.5,
        // within 0.001.
        const auto taken = window.processor->apvts.getRawParameterValue (Params::id (Names::dimLevel))->load();

        // A picture that could not be written is reported before the value is checked, and the
        // failure counts once.
        if (! written)
        {
            std::fprintf (stderr, "Problem: could not write %s\n", file.getFullPathName().toRawUTF8());
            return 1;
        }

        std::printf ("Wrote %s (typed \"\xe2\x88\x92" "12.5\" over -20.0; after return \"Dim Level\" is %.1f, the box shows %s)\n",
                     file.getFullPathName().toRawUTF8(), (double) taken, box->getText().toRawUTF8());

        if (std::abs (taken + 12.5f) > 1.0e-3f)
        {
            std::fprintf (stderr, "Problem: the typed level was not taken\n");
            return 1;
        }

        return 0;
    }

    // A state without an editor or a knob image is counted as a failure and skipped, with no
    // picture written.
    int writeStates (const juce::File& outputFolder, bool withWindow,
                     const std::function<bool (const juce::Image&, const juce::File&)>& writePng)
    {
        int failures = 0;

        for (const auto& state : states)
        {
            OpenOutputWindow window (withWindow, state.dimLevel);

            if (window.editor == nullptr || ! window.hasFilmstrip)
            {
                std::fprintf (stderr, "Problem: Output state %s: %s\n", state.name,
                              window.editor == nullptr ? "no editor" : "the knob's image never arrived");
                ++failures;
                continue;
            }

            auto& editor = *window.editor;
            // The meter levels are written straight into the processor, and the pump lets the
            // meters' timers pick them up.
            window.processor->outputLevelLeft = state.meterLevel;
            window.processor->outputLevelRight = state.meterLevel;
            pump (100);

            const auto frame = editor.dimLevelKnob.getCurrentFrameIndex();
            const auto litLeft = editor.leftLevelMeter != nullptr ? editor.leftLevelMeter->getNumLitBulbs() : -1;
            const auto litRight = editor.rightLevelMeter != nullptr ? editor.rightLevelMeter->getNumLitBulbs() : -1;

            if (frame != state.expectedFrame || litLeft != state.expectedLitBulbs || litRight != state.expectedLitBulbs)
            {
                std::fprintf (stderr, "Problem: Output state %s shows frame %d and %d and %d lit bulbs; expected frame %d and %d bulbs\n",
                              state.name, frame, litLeft, litRight, state.expectedFrame, state.expectedLitBulbs);
                ++failures;
            }

            const auto file = outputFolder.getChildFile (juce::String ("editor-screen-2-output-channel-") + state.name + ".png");

            if (writePng (editor.createComponentSnapshot (editor.getLocalBounds()), file))
            {
                std::printf ("Wrote %s (knob frame %d, %d and %d bulbs lit)\n", file.getFullPathName().toRawUTF8(),
                             frame, litLeft, litRight);
            }
            else
            {
                std::fprintf (stderr, "Problem: could not write %s\n", file.getFullPathName().toRawUTF8());
                ++failures;
            }
        }

        // The value-box check adds at most one failure to the table's count.
        return failures + writeValueBoxBeingEdited (outputFolder, withWindow, writePng);
    }

    void measureMessageThread (bool withWindow)
    {
        if (! withWindow)
        {
            std::printf ("\nNo display: the Output window's message-thread load was not measured.\n");
            return;
        }

        // A Mic Channel instance, so that the Output instance's audio callback
        // measures its levels; it stays silent and the Output plays at unity.
        auto mic = std::make_unique<VarnockAudioProcessor>();
        mic->prepareToPlay (sampleRate, blockSize);
        setValue (*mic, Params::id (Names::pluginFunction), (float) Params::micChannel);
        mic->registerFunction (Params::micChannel);
        gTalkbackManager.addProcessor (mic.get());

        // Three measurements of the same length: engine only, window idle, window with audio.
        Load withoutWindow, idle, moving;
        int frame = -1;

        {
            // What the two instances cost the message thread with no window at
            // all (the engine's own hand-over timers).
            auto output = std::make_unique<VarnockAudioProcessor>();
            output->prepareToPlay (sampleRate, blockSize);
            setValue (*output, Params::id (Names::pluginFunction), (float) Params::outputChannel);
            pump (500);
            withoutWindow = measureLoad (measureSeconds);
        }

        {
            OpenOutputWindow window (true, -20.0f);

            if (window.editor == nullptr || ! window.hasFilmstrip)
            {
                std::fprintf (stderr, "Problem: the Output window for the load figures did not open with its knob\n");
                gTalkbackManager.removeProcessor (mic.get());
                return;
            }

            // Registering the Output function and setting the levels to −100 makes the idle run
            // start from silent meters.
            window.processor->registerFunction (Params::outputChannel);
            window.processor->outputLevelLeft = -100.0f;
            window.processor->outputLevelRight = -100.0f;
            pump (500);

            idle = measureLoad (measureSeconds);

            {
                // The signal's thread stops and is joined when this scope ends, before the frame
                // is read and the window closes.
                const MovingSignal signal (*window.processor);
                pump (500);
                moving = measureLoad (measureSeconds);
            }

            frame = window.editor->dimLevelKnob.getCurrentFrameIndex();
        }

        // The Mic instance goes after the Output window has closed, and the shared state is reset
        // only after both are gone.
        gTalkbackManager.removeProcessor (mic.get());
        mic.reset();
        pump (20);
        VarnockAudioProcessor::resetSharedStateForTesting();

        std::printf ("\nOutput Channel window open on screen (knob at frame %d), %d s each, message loop sleeping between events as a host's does:\n",
                     frame, measureSeconds);
        std::printf ("  the same two instances with no window: %5.2f %% of one core, %4.0f wake-ups a second\n",
                     withoutWindow.percentOfCore, withoutWindow.wakeUpsPerSecond);
        std::printf ("  window open, no audio:                 %5.2f %% of one core, %4.0f wake-ups a second (target under 2 %%)\n",
                     idle.percentOfCore, idle.wakeUpsPerSecond);
        std::printf ("  window open, a moving signal:          %5.2f %% of one core, %4.0f wake-ups a second (target under 5 %%)\n",
                     moving.percentOfCore, moving.wakeUpsPerSecond);
    }
}

// The load figures are printed after the pictures and never add to the returned count.
int snapshotOutputChannelStates (const juce::File& outputFolder, bool withWindow,
                                 const std::function<bool (const juce::Image&, const juce::File&)>& writePng)
{
    std::printf ("\n");
    const auto failures = writeStates (outputFolder, withWindow, writePng);
    measureMessageThread (withWindow);
    std::fflush (stdout);
    return failures;
}
