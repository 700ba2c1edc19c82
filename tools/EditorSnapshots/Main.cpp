/*
 * Runs the snapshot tool. main makes the output folder, redirects user folders to a private
 * temporary one, and opens its own display connection before JUCE starts; then, on the message
 * thread, it prints the idle figures and runs four snapshot steps. In the table step each screen
 * is opened several times on fresh processors, a row of timings and memory is printed, mismatches
 * are gathered as problems, and the last open's snapshot is written as a PNG. The exit code is 1
 * when any step reports failed writes; problems alone go to stderr and do not change it.
 */
#include "DisplayConnection.h"
#include "IdleFigures.h"
#include "MicStates.h"
#include "OutputStates.h"
#include "PresetSettingsSnapshots.h"
#include "ResidentMemory.h"
#include "ScreenOpener.h"
#include "StartupTargets.h"
#include "engine/UserFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace
{
    // The first open is reported on its own; the later four give the median, which for an even
    // count is the mean of the middle two.
    constexpr int opensPerScreen = 5;

    // Order matters: the first entry counts as the process's first open, and the entry numbered 2
    // supplies the memory handed to StartupTargets; the last two numbers are the size problemsOf
    // expects.
    const EditorScreen screens[] {
        { 0, "function-selection", 0.0f, false, 841, 600 },
        { 1, "mic-channel",        1.0f, false, 765, 600 },
        { 2, "output-channel",     2.0f, false, 452, 600 },
        { 3, "compact",            1.0f, true,  764, 415 },
    };

    /** Presets and preferences of the opened instances go to a folder of their
        own, never to the user's. */
    class PrivateUserFolder
    {
    public:
        // createTempFile only picks an unused name; the directory is made here before the folders
        // are pointed at it.
        PrivateUserFolder()
        {
            folder.createDirectory();
            UserFolders::setRootForTesting (folder);
        }

        // The redirection is undone before the folder and everything in it is deleted.
        ~PrivateUserFolder()
        {
            UserFolders::setRootForTesting ({});
            folder.deleteRecursively();
        }

    private:
        const juce::File folder { juce::File::createTempFile ("varnock-editor-snapshots") };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrivateUserFolder)
    };

    /** Every open of one screen; the first pays for decoding the images, the
        later ones find them in JUCE's image cache. */
    struct ScreenFigures
    {
        std::vector<ScreenOpening> opens;

        const ScreenOpening& first() const    { return opens.front(); }

        // Member is a pointer to a double member of ScreenOpening; opens 2 onwards give the
        // values, and a single open falls back to the first one's value. With 10, 12, 14 and 20 ms
        // the result is (12 + 14) / 2 = 13 ms.
        template <typename Member>
        double laterMedian (Member member) const
        {
            std::vector<double> values;

            for (size_t i = 1; i < opens.size(); ++i)
                values.push_back (opens[i].*member);

            if (values.empty())
                return first().*member;

            std::sort (values.begin(), values.end());
            const auto middle = values.size() / 2;
            return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
        }
    };

    // Opens are kept in order, so front() is the first open and back() the last.
    ScreenFigures openRepeatedly (const EditorScreen& screen, bool withWindow)
    {
        ScreenFigures figures;

        for (int i = 0; i < opensPerScreen; ++i)
            figures.opens.push_back (openScreenOnce (screen, withWindow));

        return figures;
    }

    juce::File snapshotFileFor (const juce::File& folder, const EditorScreen& screen)
    {
        // Screen 1 gives "editor-screen-1-mic-channel.png".
        return folder.getChildFile ("editor-screen-" + juce::String (screen.number) + "-" + screen.name + ".png");
    }

    // Returns false for an invalid image, a stream that did not open, a failed encode or a stream
    // error after flushing.
    bool writePng (const juce::Image& image, const juce::File& file)
    {
        if (! image.isValid())
            return false;

        // FileOutputStream appends to an existing file, so an old snapshot is removed first.
        file.deleteFile();
        juce::FileOutputStream stream (file);

        if (! stream.openedOk())
            return false;

        juce::PNGImageFormat png;

        if (! png.writeImageToStream (image, stream))
            return false;

        stream.flush();
        return stream.getStatus().wasOk();
    }

    juce::String formatMilliseconds (double milliseconds)
    {
        // A negative value marks a figure that was not measured and prints as "-".
        return milliseconds < 0.0 ? juce::String ("-") : juce::String (milliseconds, 1) + " ms";
    }

    juce::String formatMegabytes (juce::int64 kilobytes)
    {
        // Kilobytes become megabytes with one decimal: 2048 gives "2.0 MB"; negative means
        // unknown.
        return kilobytes < 0 ? juce::String ("-") : juce::String ((double) kilobytes / 1024.0, 1) + " MB";
    }

    void printRow (const juce::StringArray& cells)
    {
        // One width per column of the header; the first cell is padded on the right, the rest on
        // the left, and a longer cell is not cut.
        static const int widths[] { 22, 10, 14, 15, 17, 18, 11, 13, 16 };
        juce::String line;

        for (int i = 0; i < cells.size(); ++i)
            line << (i == 0 ? cells[i].paddedRight (' ', widths[i]) : cells[i].paddedLeft (' ', widths[i]));

        std::printf ("%s\n", line.toRawUTF8());
    }

    void printHeader (bool withWindow, juce::int64 baselineKilobytes)
    {
        std::printf ("Editor screens, %d opens each on a fresh processor (median over opens 2-%d).\n",
                     opensPerScreen, opensPerScreen);
        std::printf ("Paint: createEditorIfNeeded() to the end of the first painted frame.\n");
        std::printf ("Snapshot: createComponentSnapshot() of the whole editor.\n");
        std::printf ("VmRSS: resident memory with the editor open, after the first open of the screen.\n");
        std::printf ("Knob image: createEditorIfNeeded() to the Output knob having its frames (\"at once\": it had\n"
                     "them at the first painted frame).\n");
        std::printf ("VmRSS at paint: resident memory at the first painted frame of the first open.\n");

        // The note matches problemsOf, which ignores paint timeouts when there is no window.
        if (! withWindow)
            std::printf ("No display: the editors were opened without a window; paint timings skipped.\n");

        std::printf ("VmRSS before any editor: %s\n\n", formatMegabytes (baselineKilobytes).toRawUTF8());
        printRow ({ "Screen", "Size", "First paint", "Paint median", "First snapshot", "Snapshot median", "VmRSS",
                    "Knob image", "VmRSS at paint" });
    }

    void printScreen (const EditorScreen& screen, const ScreenFigures& figures)
    {
        const auto& first = figures.first();
        // The knob column shows "at once" when the filmstrip was ready before the first frame,
        // otherwise its time.
        printRow ({ juce::String (screen.number) + " " + screen.name,
                    juce::String (first.width) + "x" + juce::String (first.height),
                    formatMilliseconds (first.firstPaintMilliseconds),
                    formatMilliseconds (figures.laterMedian (&ScreenOpening::firstPaintMilliseconds)),
                    formatMilliseconds (first.snapshotMilliseconds),
                    formatMilliseconds (figures.laterMedian (&ScreenOpening::snapshotMilliseconds)),
                    formatMegabytes (first.residentKilobytes),
                    first.filmstripBeforeFirstPaint ? juce::String ("at once") : formatMilliseconds (first.filmstripMilliseconds),
                    formatMegabytes (first.residentKilobytesAtFirstPaint) });
    }

    /** What a reader of the table must not miss: an editor that failed to
        open, never painted, or opened on another screen or size. */
    juce::StringArray problemsOf (const EditorScreen& screen, const ScreenFigures& figures, bool withWindow)
    {
        juce::StringArray problems;
        const auto prefix = "screen " + juce::String (screen.number) + ": ";

        for (size_t i = 0; i < figures.opens.size(); ++i)
        {
            const auto& open = figures.opens[i];
            const auto which = prefix + "open " + juce::String ((int) i + 1) + ": ";

            // Without an editor the other checks would compare meaningless figures, so this open
            // gets one problem only.
            if (! open.editorCreated)
            {
                problems.add (which + "createEditorIfNeeded() gave no editor");
                continue;
            }

            // A timeout counts only with a window; without one nothing was expected to paint.
            if (withWindow && open.paintTimedOut)
                problems.add (which + "no frame painted within 5 s");

            if (open.currentMode != screen.number)
                problems.add (which + "editor shows screen " + juce::String (open.currentMode));

            if (open.width != screen.expectedWidth || open.height != screen.expectedHeight)
                problems.add (which + "editor is " + juce::String (open.width) + "x" + juce::String (open.height)
                              + ", expected " + juce::String (screen.expectedWidth) + "x" + juce::String (screen.expectedHeight));
        }

        return problems;
    }

    bool hasPrimaryDisplay()
    {
        return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
    }

    /** Opens every screen, prints the table and writes the snapshots; returns
        the number of snapshots that could not be written. */
    int snapshotEveryScreen (const juce::File& outputFolder, bool withWindow)
    {
        // Taken before the first screen opens, as the baseline for the memory columns.
        printHeader (withWindow, ResidentMemory::currentKilobytes());

        juce::StringArray problems, written;
        int failedWrites = 0;
        double firstOpenMilliseconds = -1.0;
        juce::int64 residentAfterOutputKilobytes = -1;

        for (const auto& screen : screens)
        {
            const auto figures = openRepeatedly (screen, withWindow);

            // The function screen opens first: its first open is the process's first.
            if (&screen == &screens[0])
                firstOpenMilliseconds = figures.first().firstPaintMilliseconds;
            else if (screen.number == 2)
                residentAfterOutputKilobytes = figures.first().residentKilobytes;

            printScreen (screen, figures);
            std::fflush (stdout);

            problems.addArray (problemsOf (screen, figures, withWindow));

            const auto file = snapshotFileFor (outputFolder, screen);

            // The last open's snapshot is written, so the image comes from the editor opened with
            // the images already cached.
            if (writePng (figures.opens.back().snapshot, file))
            {
                written.add (file.getFullPathName());
            }
            else
            {
                // A failed write is both reported and counted; it is the only thing this
                // function's result counts.
                problems.add ("screen " + juce::String (screen.number) + ": could not write " + file.getFullPathName());
                ++failedWrites;
            }
        }

        // Both figures stay at -1 if their screens were not reached, which the formatting shows as
        // "-".
        StartupTargets::print (firstOpenMilliseconds, residentAfterOutputKilobytes);
        std::printf ("\n");

        for (const auto& path : written)
            std::printf ("Wrote %s\n", path.toRawUTF8());

        // Problems come after the table and the list of files, on stderr.
        for (const auto& problem : problems)
            std::fprintf (stderr, "Problem: %s\n", problem.toRawUTF8());

        return failedWrites;
    }
}

int main (int argc, char* argv[])
{
    const auto workingDirectory = juce::File::getCurrentWorkingDirectory();
    // A relative argument is resolved against the working directory; without one the snapshots go
    // straight into it.
    const auto outputFolder = argc > 1 ? workingDirectory.getChildFile (juce::String::fromUTF8 (argv[1]))
                                       : workingDirectory;

    // Succeeds too when the folder already exists.
    if (! outputFolder.createDirectory().wasOk())
    {
        std::fprintf (stderr, "Cannot create the output folder %s\n", outputFolder.getFullPathName().toRawUTF8());
        return 1;
    }

    // Declared first, it is destroyed last, after JUCE has shut down and the display has closed.
    const PrivateUserFolder userFolder;

    // Before JUCE first touches the display.
    const DisplayConnection display;
    int failedWrites = 0;

    {
        // The main thread becomes JUCE's message thread, as in a host.
        const juce::ScopedJuceInitialiser_GUI juceInitialiser;
        // Both are needed: our own connection open and JUCE seeing a primary display.
        const auto withWindow = display.isOpen() && hasPrimaryDisplay();
        // Runs before any editor exists, as IdleFigures requires, so no editor timers are counted.
        IdleFigures::print();
        failedWrites = snapshotEveryScreen (outputFolder, withWindow);
        // The later steps share writePng and add their own failed writes to the total.
        failedWrites += snapshotMicChannelStates (outputFolder, withWindow, writePng);
        failedWrites += snapshotPresetsAndSettings (outputFolder, withWindow);
        failedWrites += snapshotOutputChannelStates (outputFolder, withWindow, writePng);
    }

    return failedWrites == 0 ? 0 : 1;
}
