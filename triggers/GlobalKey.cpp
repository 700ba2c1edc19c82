#include "triggers/GlobalKey.h"

#include "engine/Params.h"
#include "triggers/GlobalKeyVST3Helper.h"
#include "triggers/KeyCapture.h"

#include <mutex>

namespace
{
    /** The process's one key capture and the GlobalKey it delivers to. The
        lock serialises starting and stopping, which may also happen where a
        GlobalKey is destroyed. */
    struct CurrentCapture
    {
        std::mutex lock;
        std::unique_ptr<KeyCapture> capture;
        GlobalKey* owner = nullptr;

        /** Cleared when the capture stops: keys it posted before then and not
            yet handled are dropped rather than handled after the stop. */
        std::shared_ptr<std::atomic<bool>> delivering;

        /** Call with the lock held. */
        void release()
        {
            if (capture != nullptr)
                capture->stop();

            if (delivering != nullptr)
                *delivering = false;

            if (owner != nullptr)
                owner->listening = false;

            capture.reset();
            delivering.reset();
            owner = nullptr;
        }
    };

    CurrentCapture& getCurrentCapture()
    {
        static CurrentCapture current;
        return current;
    }

    juce::RangedAudioParameter* findParameter (juce::AudioProcessorValueTreeState& state, Params::Names key)
    {
        return state.getParameter (Params::id (key));
    }
}

GlobalKey::GlobalKey (juce::AudioProcessorValueTreeState& stateToUse, KeyHandler handler, HeldPressQuery heldPressQuery)
    : state (stateToUse), onKey (std::move (handler)), isHeldPress (std::move (heldPressQuery))
{
}

GlobalKey::~GlobalKey()
{
    // First wait for a key being handled and drop those still queued, so none
    // runs on a half-destroyed object.
    taskGuard.invalidate();
    stopListening();
}

bool GlobalKey::startListening()
{
    if (listening)
        return true;

    keysDown.clear();

    auto& current = getCurrentCapture();
    const std::lock_guard<std::mutex> lock (current.lock);

    current.release();

    auto capture = KeyCapture::create();
    auto delivering = std::make_shared<std::atomic<bool>> (true);

    // The capture stops before this GlobalKey goes (here, in a later takeover,
    // or in the destructor), so the worker never posts through a dead guard.
    const auto started = capture->start ([this, delivering] (int keyCode, bool isDown)
    {
        taskGuard.post ([this, delivering, keyCode, isDown]
        {
            if (*delivering)
                handleKeyPress (keyCode, isDown);
        });
    });

    if (started)
    {
        current.capture = std::move (capture);
        current.delivering = std::move (delivering);
        current.owner = this;
    }

    listening = started;
    return started;
}

void GlobalKey::stopListening()
{
    auto& current = getCurrentCapture();

    {
        const std::lock_guard<std::mutex> lock (current.lock);

        if (current.owner == this)
            current.release();
    }

    listening = false;
}

void GlobalKey::handleKeyPress (int keyCode, bool isDown)
{
    if (! listening && ! learning)
        return;

    if (isRepeatOrUnseenRelease (keyCode, isDown))
        return;

    if (isDown)
    {
        if (keyCode != GlobalKeyVST3Helper::originalKeyCode)
        {
            GlobalKeyVST3Helper::hasTranslation = false;
            GlobalKeyVST3Helper::translatedKeyCode = 0;
        }

        GlobalKeyVST3Helper::originalKeyCode = keyCode;
    }

    // A copy: the handler may delete this GlobalKey (a re-arm), so nothing
    // below touches a member after calling it.
    const auto handler = onKey;

    if (handler == nullptr)
        return;

    try
    {
        if (learning && isDown)
            learn (keyCode);
        else
            trigger (handler, keyCode, isDown);
    }
    catch (...)
    {
        // A failing lookup or key handler loses this key only.
    }
}

bool GlobalKey::isRepeatOrUnseenRelease (int keyCode, bool isDown)
{
    if (isDown)
        return ! keysDown.insert (keyCode).second;

    if (keysDown.erase (keyCode) != 0)
        return false;

    // A key already held when the capture started must not end a talk engaged
    // some other way, unless its press is the one holding talk: the owner
    // re-armed (a restore, a preset) while the key was down.
    return isHeldPress == nullptr || ! isHeldPress (keyCode);
}

void GlobalKey::learn (int keyCode)
{
    auto* keyCodeParameter = findParameter (state, Params::Names::keyboardKeyCode);

    // The parameter keeps its value as a float, exact only below 2^24.
    if (keyCodeParameter == nullptr || keyCode < 0 || keyCode > maxStorableKeyCode)
        return;

    // Cleared first: the parameter's listeners may look at it.
    learning = false;
    keyCodeParameter->setValueNotifyingHost (keyCodeParameter->convertTo0to1 ((float) keyCode));
}

void GlobalKey::trigger (const KeyHandler& handler, int keyCode, bool isDown) const
{
    // The release of a press that holds talk ends it, whatever the trigger key
    // or the behaviour has become while it was held.
    if (! isDown && isHeldPress != nullptr && isHeldPress (keyCode))
    {
        handler (keyCode, false);
        return;
    }

    // The parameter's own value: the tree's copy lags behind it.
    const auto* keyCodeParameter = findParameter (state, Params::Names::keyboardKeyCode);

    if (keyCodeParameter == nullptr || Params::toInt (keyCodeParameter->convertFrom0to1 (keyCodeParameter->getValue())) != keyCode)
        return;

    if (readMuteChoice() == MuteChoice::latch)
    {
        if (! isDown)
            return;

        // The latch follows "Talk Section" itself, so a talk engaged or
        // released any other way (button, host, another trigger) is released
        // or engaged by the next key-down.
        const auto* talk = findParameter (state, Params::Names::talkSection);
        const auto talking = talk != nullptr && talk->getValue() >= 0.5f;

        handler (keyCode, ! talking);
        return;
    }

    handler (keyCode, isDown);
}

MuteChoice GlobalKey::readMuteChoice() const
{
    // As the button and the notes read it, so that two switches a host set at
    // once give every trigger the same behaviour.
    const auto isOn = [this] (Params::Names key)
    {
        const auto* parameter = findParameter (state, key);
        return parameter != nullptr && parameter->getValue() >= 0.5f;
    };

    return muteChoiceFromSwitches (isOn (Params::Names::micMutedAuto), isOn (Params::Names::micMutedAutoRev),
                                   isOn (Params::Names::micMutedToggle), isOn (Params::Names::micMutedLatch));
}
