#pragma once

/** The key that last went down system-wide, and the editor's key code paired
    with it. The key capture writes the first; the editor's key handling pairs
    its own key code with it to keep the trigger key from reaching the host
    while the plug-in window has the focus. Process-wide, message thread only. */
struct GlobalKeyVST3Helper
{
    /** The platform's key code of the last key that went down. */
    static int originalKeyCode;

    /** The editor's key code paired with originalKeyCode; 0 when no pair exists. */
    static int translatedKeyCode;

    /** translatedKeyCode holds a valid pair. */
    static bool hasTranslation;
};
