/*
 * Opens one editor screen on a freshly prepared processor and records what that open cost and
 * showed: time to first paint, memory, a snapshot and the final size and mode. openScreenOnce
 * builds the processor with the screen's function and compact-mode parameters, creates the editor
 * and hands it to measureOpenEditor. That function lays a FirstPaintProbe over the editor and,
 * with a window, pumps the message loop until the probe paints. On the Output view it also waits
 * for the dim-level knob's frames before taking the snapshot. The editor and processor are
 * destroyed before the loop settles and shared processor state is reset.
 */
#include "ScreenOpener.h"

#include "FirstPaintProbe.h"
#include "ResidentMemory.h"
#include "editor/PluginEditor.h"
#include "engine/PluginProcessor.h"

#include <memory>

namespace
{
    // Upper bounds on the pumping loops, so a screen that never paints or never gets its frames
    // ends the wait instead of hanging the tool.
    constexpr int paintTimeoutMilliseconds = 5000;
    constexpr int filmstripTimeoutMilliseconds = 60000;

    double millisecondsSince (juce::int64 startTicks, juce::int64 endTicks)
    {
        return juce::Time::highResolutionTicksToSeconds (endTicks - startTicks) * 1000.0;
    }

    // Takes the value in plain units and converts it to the normalised range that
    // setValueNotifyingHost expects; an unknown ID is skipped and the parameter keeps its default.
    void setPlainValue (VarnockAudioProcessor& processor, const juce::String& parameterID, float value)
    {
        if (auto* const parameter = processor.apvts.getParameter (parameterID))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    /** A processor as a host holds it when it opens the window: prepared, with
        the function and view that choose the screen already stored. */
    std::unique_ptr<VarnockAudioProcessor> makeProcessorFor (const EditorScreen& screen)
    {
        auto processor = std::make_unique<VarnockAudioProcessor>();
        // The processor is prepared before the parameters are set and before the clock starts, so
        // startTicks counts only editor creation and painting.
        processor->prepareToPlay (48000.0, 512);
        setPlainValue (*processor, Params::id (Params::Names::pluginFunction), screen.pluginFunction);
        setPlainValue (*processor, Params::compactModeId, screen.compactMode ? 1.0f : 0.0f);
        return processor;
    }

    bool pumpUntilPainted (const FirstPaintProbe& probe)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) paintTimeoutMilliseconds;

        while (! probe.hasPainted())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            // Handles pending messages for about 1 ms per pass, so the probe's paint can be
            // delivered between checks.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        return true;
    }

    /** Lets whatever the closed instance posted to the message thread run, then
        starts the next open from the process-wide state of a fresh load, so no
        open depends on the one before. */
    void settleAfterClosing()
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        VarnockAudioProcessor::resetSharedStateForTesting();
    }

    /** The picture of the Output view waits for the knob's frames, should they
        ever come later than the first frame. */
    void waitForKnobFilmstrip (VarnockProcessorEditor& editor, juce::int64 startTicks, ScreenOpening& opening)
    {
        auto& knob = editor.dimLevelKnob;

        // Only the Output Channel mode waits; on other screens filmstripMilliseconds stays at -1.
        if (editor.getCurrentMode() != Params::outputChannel)
            return;

        // With a window this runs after the first paint, so true means the frames were ready by
        // the time the first frame was drawn.
        opening.filmstripBeforeFirstPaint = knob.hasFilmstrip();
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) filmstripTimeoutMilliseconds;

        while (! knob.hasFilmstrip())
        {
            // On timeout filmstripMilliseconds stays -1, and the snapshot is still taken without
            // the frames.
            if (juce::Time::getMillisecondCounter() > deadline)
                return;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        opening.filmstripMilliseconds = millisecondsSince (startTicks, juce::Time::getHighResolutionTicks());

        // The knob's timer shows the frame before the picture is taken.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    void measureOpenEditor (juce::AudioProcessorEditor& editor, juce::int64 startTicks,
                            bool withWindow, ScreenOpening& opening)
    {
        // Added last, the probe is frontmost and covers the whole editor, so its paint comes after
        // the editor's own painting in the same frame.
        FirstPaintProbe probe;
        editor.addAndMakeVisible (probe);
        probe.setBounds (editor.getLocalBounds());

        if (withWindow)
        {
            editor.addToDesktop (0);
            editor.setVisible (true);

            // On timeout firstPaintMilliseconds and residentKilobytesAtFirstPaint keep their -1
            // defaults.
            if (pumpUntilPainted (probe))
            {
                opening.firstPaintMilliseconds = millisecondsSince (startTicks, probe.getFirstPaintTicks());
                opening.residentKilobytesAtFirstPaint = ResidentMemory::currentKilobytes();
            }
            else
            {
                opening.paintTimedOut = true;
            }
        }

        // An editor of another type skips the filmstrip wait and leaves currentMode at -1.
        if (auto* const varnockEditor = dynamic_cast<VarnockProcessorEditor*> (&editor))
            waitForKnobFilmstrip (*varnockEditor, startTicks, opening);

        const auto snapshotStart = juce::Time::getHighResolutionTicks();
        // Timed on its own clock, so the snapshot is not counted in the first-paint figure.
        opening.snapshot = editor.createComponentSnapshot (editor.getLocalBounds());
        opening.snapshotMilliseconds = millisecondsSince (snapshotStart, juce::Time::getHighResolutionTicks());

        opening.width = editor.getWidth();
        opening.height = editor.getHeight();

        if (const auto* const varnockEditor = dynamic_cast<const VarnockProcessorEditor*> (&editor))
            opening.currentMode = varnockEditor->getCurrentMode();

        // Read while the editor is still alive, so this figure includes its images.
        opening.residentKilobytes = ResidentMemory::currentKilobytes();
    }
}

ScreenOpening openScreenOnce (const EditorScreen& screen, bool withWindow)
{
    ScreenOpening opening;

    {
        // The editor is declared after the processor, so it is destroyed first at the end of this
        // scope, before the processor it refers to.
        const auto processor = makeProcessorFor (screen);

        const auto startTicks = juce::Time::getHighResolutionTicks();
        const std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());

        if (editor != nullptr)
        {
            opening.editorCreated = true;
            measureOpenEditor (*editor, startTicks, withWindow, opening);
        }
    }

    // Runs after both objects are gone, so messages posted during their destruction are handled
    // here.
    settleAfterClosing();
    return opening;
}
