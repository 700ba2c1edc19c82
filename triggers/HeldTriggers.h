#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

/** What the triggers hold down right now: the push-to-talk button, the trigger
    keys and the notes whose press began a hold-to-talk (Toggle, Auto or
    RevAuto), and whether a note's press opened a change gesture on "Talk
    Section".

    The key capture and the MIDI filter may change under a held press (another
    key learned, another note typed, a preset, a recall, a new source or
    behaviour), so they cannot tell a release that ends talk from one that is
    not ours. Every trigger asks here instead: a release ends the talk its press
    began, and only once no other trigger still holds it; a latched press, or
    one we never saw, holds nothing.

    Message thread, but for the gesture flag, which a host thread tearing the
    instance down may close. */
class HeldTriggers
{
public:
    enum class Kind { button, key, note };

    struct Press
    {
        Kind kind;
        int code;                 // the key code or the note number; 0 for the button
        juce::String device;      // the note's device; empty for a key

        bool operator== (const Press& other) const noexcept
        {
            return kind == other.kind && code == other.code && device == other.device;
        }
    };

    static Press button()                                           { return { Kind::button, 0, {} }; }
    static Press key (int keyCode)                                  { return { Kind::key, keyCode, {} }; }
    static Press note (int noteNumber, const juce::String& device)  { return { Kind::note, noteNumber, device }; }

    enum class Release
    {
        notHeld,       // no press of ours holds talk with it: nothing changes
        othersHold,    // it held talk, but another held trigger still does
        endsTalk       // the last press holding talk has gone
    };

    HeldTriggers() = default;

    /** A press that began a hold-to-talk; a repeat of a held press changes nothing. */
    void pressed (const Press& press);

    /** Forgets the press and tells what its release does. */
    Release released (const Press& press);

    bool holds (const Press& press) const noexcept;
    bool holdsKey (int keyCode) const noexcept      { return holds (key (keyCode)); }
    bool holdsAny() const noexcept                  { return ! held.empty(); }
    bool holdsAny (Kind kind) const noexcept;

    /** The key capture has gone, and with it every key release still to come:
        the held keys are forgotten as if released at once. */
    Release releaseAllKeys();

    /** Forgets every press (the instance goes). */
    void clear() noexcept                           { held.clear(); }

    /** True when this call opened the gesture: overlapping presses hold one
        gesture, never nested ones. */
    bool openGesture() noexcept                     { return ! gestureOpen.exchange (true); }

    /** True when a gesture was open and is now to be ended by the caller. */
    bool closeGesture() noexcept                    { return gestureOpen.exchange (false); }

    bool isGestureOpen() const noexcept             { return gestureOpen.load(); }

private:
    std::vector<Press> held;
    std::atomic<bool> gestureOpen { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeldTriggers)
};
