/*
 * Seeds a Mic Channel processor with four presets, opens its preset menu, dialogs and settings
 * window, and writes a picture of each. It times each open from the click to the end of the first
 * painted frame, using a FirstPaintProbe laid over the new window, and reports medians over
 * several opens. It then adds 1,000 presets and times the menu again, separately timing how long
 * the names take to read. New windows are found by comparing the desktop's list against the one
 * taken before the click, and every wait polls the message loop with a 5-second limit.
 */
#include "PresetSettingsSnapshots.h"

#include "FirstPaintProbe.h"
#include "editor/HostType.h"
#include "editor/PluginEditor.h"
#include "editor/PresetDialogs.h"
#include "editor/SettingsWindow.h"
#include "engine/PluginProcessor.h"
#include "engine/PresetManager.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{
    constexpr int opens = 5;
    constexpr int timeoutMilliseconds = 5000;

    double millisecondsSince (juce::int64 startTicks)
    {
        return juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks) * 1000.0;
    }

    // Runs the message loop one millisecond at a time until the condition holds; it returns false
    // once 5000 ms have passed without that.
    bool pumpUntil (const std::function<bool()>& condition)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }

        return true;
    }

    // Returns −1 for no values, which formatMilliseconds prints as "-"; for an even count it
    // averages the two middle values, so {2, 4, 6, 8} gives 5.
    double median (std::vector<double> values)
    {
        if (values.empty())
            return -1.0;

        std::sort (values.begin(), values.end());
        const auto middle = values.size() / 2;
        return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
    }

    bool writePng (const juce::Image& image, const juce::File& file)
    {
        if (! image.isValid())
            return false;

        // The old file is deleted first, because a FileOutputStream on an existing file writes
        // after its end.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        // The comma operator flushes before reading the status, so a write that fails only on
        // flush still returns false.
        return stream.openedOk() && png.writeImageToStream (image, stream) && (stream.flush(), stream.getStatus().wasOk());
    }

    /** The desktop window that appeared last and is not one of those given. */
    juce::Component* newestWindowBesides (const juce::Array<juce::Component*>& known)
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = desktop.getNumComponents(); --i >= 0;)
            if (auto* window = desktop.getComponent (i); ! known.contains (window) && window->isShowing())
                return window;

        return nullptr;
    }

    juce::Array<juce::Component*> desktopWindows()
    {
        juce::Array<juce::Component*> windows;
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            windows.add (desktop.getComponent (i));

        return windows;
    }

    /** Time from the click to the end of the menu window's first painted frame. */
    double openPresetMenuOnce (PresetMenuPopup& menu, bool withWindow, juce::Image* snapshot)
    {
        const auto known = desktopWindows();
        const auto start = juce::Time::getHighResolutionTicks();
        menu.triggerClick();

        // The menu deletes its own window when it closes, and it closes by
        // itself while no window of the process has the keyboard focus (as
        // after a window that had it has gone, on a display with no window
        // manager): every pump below may take the window away.
        juce::Component::SafePointer<juce::Component> window;

        // The assignment inside the condition keeps the window that was found, and the SafePointer
        // turns null if the menu deletes it later.
        if (! pumpUntil ([&] { return (window = newestWindowBesides (known)) != nullptr; }))
            return -1.0;

        double milliseconds = -1.0;

        if (withWindow)
        {
            FirstPaintProbe probe;
            window->addAndMakeVisible (probe);
            probe.setBounds (window->getLocalBounds());
            probe.repaint();

            // Stops waiting if the window goes away before painting; the time is recorded only
            // when the probe did paint.
            if (pumpUntil ([&] { return probe.hasPainted() || window == nullptr; }) && probe.hasPainted())
                milliseconds = juce::Time::highResolutionTicksToSeconds (probe.getFirstPaintTicks() - start) * 1000.0;

            // A window that went took the probe off itself.
            if (window != nullptr)
                window->removeChildComponent (&probe);
        }

        // The snapshot comes after the probe is removed, so the picture shows the menu itself.
        if (snapshot != nullptr && window != nullptr)
            *snapshot = window->createComponentSnapshot (window->getLocalBounds());

        juce::PopupMenu::dismissAllActiveMenus();
        // Waits until the menu window has gone before returning, so the next open looks for a new
        // window.
        pumpUntil ([&] { return newestWindowBesides (known) == nullptr; });

        // The button ignores a click that comes while its last menu is closing.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        return milliseconds;
    }

    juce::AlertWindow* frontDialog()
    {
        return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    }

    juce::Image snapshotOf (juce::Component& window)
    {
        pumpUntil ([&window] { return window.isShowing(); });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        return window.createComponentSnapshot (window.getLocalBounds());
    }

    /** Answers the dialog in front and waits for the next one (or none). */
    juce::AlertWindow* answer (int result)
    {
        juce::Component::SafePointer<juce::AlertWindow> window (frontDialog());

        if (window == nullptr)
            return nullptr;

        window->exitModalState (result);
        pumpUntil ([&window] { return window == nullptr; });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return frontDialog();
    }

    class Pictures
    {
    public:
        explicit Pictures (const juce::File& folderToUse) : folder (folderToUse) {}

        void add (const juce::String& name, const juce::Image& image)
        {
            const auto file = folder.getChildFile ("presets-settings-" + name + ".png");

            if (writePng (image, file))
                written.add (file.getFullPathName());
            else
                failed.add (file.getFullPathName());
        }

        juce::StringArray written, failed;

    private:
        juce::File folder;
    };

    // Each step opens a dialog, pictures it if one is in front, and answers 0 at the end to close
    // whatever is left, so the next step starts with no dialog open.
    void snapshotDialogs (PresetMenuPopup& menu, Pictures& pictures)
    {
        auto& manager = menu.getPresetManager();

        menu.saveAsPreset();
        if (auto* saveAs = frontDialog())
            pictures.add ("save-as", snapshotOf (*saveAs));
        answer (0);

        menu.deletePreset (manager.getPresetNames());
        if (auto* deleteDialog = frontDialog())
            pictures.add ("delete", snapshotOf (*deleteDialog));

        // Answering 1 to the delete dialog brings up the confirmation, which is pictured and then
        // answered with 0.
        if (auto* confirm = answer (1))
            pictures.add ("confirm-deletion", snapshotOf (*confirm));
        answer (0);

        menu.saveAsPreset();
        if (auto* saveAs = frontDialog())
            saveAs->getTextEditor (PresetDialogs::presetNameField)->setText ("Drum_Room");
        if (auto* question = answer (1))
            pictures.add ("replace-question", snapshotOf (*question));
        answer (0);

        menu.saveAsPreset();
        if (auto* saveAs = frontDialog())
            saveAs->getTextEditor (PresetDialogs::presetNameField)->setText (juce::String::repeatedString ("Too long ", 40));
        if (auto* problem = answer (1))
            pictures.add ("save-failed", snapshotOf (*problem));
        answer (0);
    }

    /** Time from the gear's call to the end of the content's first painted frame. */
    double openSettingsOnce (VarnockAudioProcessor& processor, bool withWindow, juce::Image* snapshot)
    {
        const auto known = desktopWindows();
        const auto start = juce::Time::getHighResolutionTicks();
        SettingsWindow::SettingsPopup::show (processor);

        auto* window = newestWindowBesides (known);
        double milliseconds = -1.0;

        if (window == nullptr)
            return milliseconds;

        // For a DialogWindow the probe and the snapshot use its content component, not the whole
        // window with its frame.
        auto* content = dynamic_cast<juce::DialogWindow*> (window) != nullptr
                          ? static_cast<juce::DialogWindow*> (window)->getContentComponent() : window;

        if (withWindow && content != nullptr)
        {
            FirstPaintProbe probe;
            content->addAndMakeVisible (probe);
            probe.setBounds (content->getLocalBounds());

            if (pumpUntil ([&] { return probe.hasPainted(); }))
                milliseconds = juce::Time::highResolutionTicksToSeconds (probe.getFirstPaintTicks() - start) * 1000.0;

            content->removeChildComponent (&probe);
        }

        if (snapshot != nullptr && content != nullptr)
            *snapshot = content->createComponentSnapshot (content->getLocalBounds());

        // Closes the settings window through the processor, then runs the loop briefly so the next
        // open starts with it gone.
        processor.detachedWindows.closeAll();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        return milliseconds;
    }

    juce::String formatMilliseconds (double milliseconds)
    {
        return milliseconds < 0.0 ? juce::String ("-") : juce::String (milliseconds, 1) + " ms";
    }
}

int snapshotPresetsAndSettings (const juce::File& outputFolder, bool withWindow)
{
    Pictures pictures (outputFolder);

    {
        auto processor = std::make_unique<VarnockAudioProcessor>();
        processor->prepareToPlay (48000.0, 512);

        // Writes 1.0 in real units, converted to the normalised range the parameter takes.
        if (auto* function = processor->apvts.getParameter (Params::id (Params::Names::pluginFunction)))
            function->setValueNotifyingHost (function->convertTo0to1 (1.0f));

        auto& manager = *processor->micPresetManager;

        for (const auto* name : { "Drum Room", "Vocal Booth", "Control Room Talkback", "Live Night" })
            manager.savePreset (name);

        const std::unique_ptr<juce::AudioProcessorEditor> editorHolder (processor->createEditorIfNeeded());
        auto* editor = dynamic_cast<VarnockProcessorEditor*> (editorHolder.get());

        if (editor == nullptr || editor->micPresetMenu == nullptr)
        {
            std::fprintf (stderr, "Problem: no editor with a preset menu\n");
            return 1;
        }

        auto& menu = *editor->micPresetMenu;

        if (withWindow)
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        }

        // A first click right after the window appears may land before the
        // button takes clicks; it is not counted.
        openPresetMenuOnce (menu, withWindow, nullptr);

        juce::Image menuPicture;
        std::vector<double> fewPresets;

        // Only the first counted open keeps a picture; the rest are timed only.
        for (int i = 0; i < opens; ++i)
            fewPresets.push_back (openPresetMenuOnce (menu, withWindow, i == 0 ? &menuPicture : nullptr));

        pictures.add ("preset-menu", menuPicture);
        // The button picture adds 8 pixels on every side of the menu button's bounds.
        pictures.add ("preset-button", editor->createComponentSnapshot (menu.getBounds().expanded (8)));

        snapshotDialogs (menu, pictures);

        std::vector<double> settings;
        juce::Image settingsPicture, logicPicture;

        for (int i = 0; i < opens; ++i)
            settings.push_back (openSettingsOnce (*processor, withWindow, i == 0 ? &settingsPicture : nullptr));

        // Opens the settings window once more while the host is reported as Logic, for a picture
        // only; its time is not kept.
        HostType::setLogicForTesting (true);
        openSettingsOnce (*processor, withWindow, &logicPicture);
        HostType::setLogicForTesting ({});

        pictures.add ("settings-window", settingsPicture);
        pictures.add ("settings-window-logic", logicPicture);

        // A folder of 1,000 presets as the plug-in writes them.
        for (int i = 0; i < 1000; ++i)
            manager.savePreset ("Bulk Preset " + juce::String (i).paddedLeft ('0', 4));

        std::vector<double> scans, thousand;

        for (int i = 0; i < opens; ++i)
        {
            // Times only reading the names, so the menu time can be compared with the folder scan
            // inside it.
            const auto scanStart = juce::Time::getHighResolutionTicks();
            const auto names = manager.getPresetNames();
            scans.push_back (millisecondsSince (scanStart));
            juce::ignoreUnused (names);
            thousand.push_back (openPresetMenuOnce (menu, withWindow, nullptr));
        }

        std::printf ("\nPreset menu and settings window, %d opens each (median; first open in brackets).\n", opens);
        std::printf ("Open: from the click (or the gear's call) to the end of the window's first painted frame.\n");
        // Each line prints the median, with the first counted open in brackets; −1 from a failed
        // open prints as "-".
        std::printf ("Preset menu, %d presets:          %s (%s)\n", 4,
                     formatMilliseconds (median (fewPresets)).toRawUTF8(), formatMilliseconds (fewPresets.front()).toRawUTF8());
        std::printf ("Preset menu, 1,004 presets:     %s (%s)\n",
                     formatMilliseconds (median (thousand)).toRawUTF8(), formatMilliseconds (thousand.front()).toRawUTF8());
        std::printf ("  of which reading the folder:  %s\n", formatMilliseconds (median (scans)).toRawUTF8());
        std::printf ("Settings window (dialog):       %s (%s)\n",
                     formatMilliseconds (median (settings)).toRawUTF8(), formatMilliseconds (settings.front()).toRawUTF8());

        processor->detachedWindows.closeAll();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    // Runs after the scope closes, once the editor and processor are gone.
    VarnockAudioProcessor::resetSharedStateForTesting();

    std::printf ("\n");

    for (const auto& path : pictures.written)
        std::printf ("Wrote %s\n", path.toRawUTF8());

    for (const auto& path : pictures.failed)
        std::fprintf (stderr, "Problem: could not write %s\n", path.toRawUTF8());

    // Returns the number of pictures that could not be written, including an empty picture left by
    // an open that found no window.
    return pictures.failed.size();
}
