#pragma once

#include "engine/Params.h"
#include "engine/PostedTaskGuard.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <set>

/** The keyboard trigger of one Mic Channel instance: learns the trigger key,
    applies the latch and hands the trigger key to the processor's key handler.

    The process has one key capture; the GlobalKey that started listening last
    owns it. Keys arrive on the capture's thread and are handled on the message
    thread; a key posted for a GlobalKey that has gone meanwhile is dropped.
    Create, start, stop and delete it on the message thread. */
class GlobalKey
{
public:
    using KeyHandler = std::function<void (int keyCode, bool isDown)>;

    /** Tells whether a press of this key that the owner saw (through this
        capture or an earlier one) still holds talk: its release is handed on
        whatever the trigger key or the behaviour has become meanwhile. */
    using HeldPressQuery = std::function<bool (int keyCode)>;

    /** Not listening until startListening(). */
    GlobalKey (juce::AudioProcessorValueTreeState& state, KeyHandler onKey, HeldPressQuery isHeldPress = {});

    /** Stops the capture when this GlobalKey owns it. */
    ~GlobalKey();

    /** Takes over the process's key capture (stopping another GlobalKey's) and
        returns `listening`: false when the system offers no capture. */
    bool startListening();

    /** Stops the capture when this GlobalKey owns it; safe to repeat. */
    void stopListening();

    /** Handles one key event; called on the message thread. */
    void handleKeyPress (int keyCode, bool isDown);

    /** The next key-down becomes the trigger key instead of triggering. */
    std::atomic<bool> learning { false };

    /** Where "Keyboard Key Code", the four "Mic Muted" switches and "Talk
        Section" are read and the learned key is written. */
    juce::AudioProcessorValueTreeState& state;

    /** This GlobalKey owns the running key capture. */
    std::atomic<bool> listening { false };

    /** Called on the message thread for the trigger key. */
    KeyHandler onKey;

    /** Lets through the release of a key the owner still holds down from before
        this capture started; empty: only presses this capture saw count. */
    HeldPressQuery isHeldPress;

    /** A key code above this would not survive the parameter's float storage. */
    static constexpr int maxStorableKeyCode = (1 << 24) - 1;

private:
    /** True for a key-down of a key that is already down (auto-repeat), and
        for a key-up of a key whose key-down was never seen, neither by this
        capture nor, as a press still held, by its owner. */
    bool isRepeatOrUnseenRelease (int keyCode, bool isDown);

    void learn (int keyCode);
    void trigger (const KeyHandler& handler, int keyCode, bool isDown) const;
    MuteChoice readMuteChoice() const;

    std::set<int> keysDown;
    PostedTaskGuard taskGuard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlobalKey)
};
