#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** One screen of the editor, and the parameters that make a new editor open on it. */
struct EditorScreen
{
    int number;
    const char* name;
    float pluginFunction;
    bool compactMode;
    int expectedWidth, expectedHeight;
};

/** What one open of a screen cost and showed. */
struct ScreenOpening
{
    bool editorCreated = false;

    /** From just before createEditorIfNeeded() to the end of the first paint;
        negative when the editor was opened without a window or never painted. */
    double firstPaintMilliseconds = -1.0;
    bool paintTimedOut = false;

    double snapshotMilliseconds = 0.0;
    juce::Image snapshot;

    int width = 0, height = 0;
    int currentMode = -1;

    /** VmRSS with the editor still open, after its paint and snapshot. */
    juce::int64 residentKilobytes = -1;

    /** VmRSS right after the first painted frame; -1 without a window. */
    juce::int64 residentKilobytesAtFirstPaint = -1;

    /** Output Channel view: from just before createEditorIfNeeded() to the knob
        having its frames; negative on other screens or when they never came. */
    double filmstripMilliseconds = -1.0;
    bool filmstripBeforeFirstPaint = false;
};

/** Opens the screen once on a fresh processor and closes both again before
    returning; with a window, the editor goes on the desktop and the message
    loop runs until its first frame is painted. Message thread only. */
ScreenOpening openScreenOnce (const EditorScreen& screen, bool withWindow);
