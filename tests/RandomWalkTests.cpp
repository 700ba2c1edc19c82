#include "EditorFixture.h"
#include "FakeKeyNames.h"
#include "XServerClient.h"
#include "engine/PresetManager.h"
#include "triggers/GlobalKey.h"
#include "triggers/MidiManager.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <utility>

// The framework's own step of its message loop: run here until nothing is
// left, so that every step ends with what it posted handled, without waiting
// on a clock.
namespace juce { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

/*  A seeded random walk over what users and hosts do to four instances: A
    starts as the Mic Channel, B and C as Output Channels, D with no function
    (the would-be second Mic). After every step a model says what talk, the
    gains, the lamp and the registry must be, and the instances are checked
    against it. The model knows nothing of windows (beyond where a click can
    land), so a window open or shut cannot change what it expects.

    A failing walk is cut down (steps removed while the same rule still
    fails, replaying from scratch each time) and printed with the command that
    replays its seed. */

namespace
{
    constexpr int numInstances = 4;
    constexpr int micA = 0, wouldBeMicD = 3;
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 480;

    // The codes FakeKeyNames names; j starts as every instance's trigger key.
    constexpr int keyCodes[] = { FakeKeyNames::j, FakeKeyNames::f9, FakeKeyNames::left };
    constexpr int notes[] = { 60, 62, 64 };
    constexpr int firstNote = 60;
    constexpr float dimLevels[numInstances] = { -6.0f, -20.0f, -12.0f, -30.0f };

    const char* const switchIds[] = { "Mic Muted Toggle", "Mic Muted Latch", "Mic Muted Auto", "Mic Muted Auto Rev" };
    enum Switch { toggleSwitch, latchSwitch, autoSwitch, revAutoSwitch };

    const char* instanceName (int i)
    {
        static const char* const names[] = { "A", "B", "C", "D" };
        return names[juce::jlimit (0, numInstances - 1, i)];
    }

    const char* sourceName (int source)
    {
        static const char* const names[] = { "Mouse", "Keyboard", "MIDI" };
        return names[juce::jlimit (0, 2, source)];
    }

    const char* functionName (int function)
    {
        static const char* const names[] = { "none", "Mic Channel", "Output Channel" };
        return names[juce::jlimit (0, 2, function)];
    }

    //==============================================================================
    /** One thing a user or a host does. */
    enum class Kind
    {
        mouseDown, mouseUp, keyDown, keyUp, noteOn, noteOff,
        source, switchWrite, switchClick, keyCode, learnKey, midiNote, learnNote,
        talkWrite, transport, presetSave, presetLoad, snapshot, recall,
        function, bypass, restart, openWindow, closeWindow, pause,
        numKinds
    };

    const char* kindName (Kind kind)
    {
        static const char* const names[] = {
            "mouseDown", "mouseUp", "keyDown", "keyUp", "noteOn", "noteOff",
            "source", "switchWrite", "switchClick", "keyCode", "learnKey", "midiNote", "learnNote",
            "talkWrite", "transport", "presetSave", "presetLoad", "snapshot", "recall",
            "function", "bypass", "restart", "openWindow", "closeWindow", "pause"
        };
        return names[(int) kind];
    }

    /** Where a change comes from: the host on the message thread, the host on
        a render-like thread, or the instance's window. */
    enum class Via { message, render, window };

    struct Step
    {
        Kind kind = Kind::transport;
        int target = 0;   // the instance
        int value = 0;    // key, note, source, switch, function, talk, preset or slot
        int extra = 0;    // a switch's new value
        Via via = Via::message;

        /** A compact form that VARNOCK_WALK_SEQUENCE takes back: kind:target:value:extra:via. */
        juce::String encode() const
        {
            return juce::String (kindName (kind)) + ":" + juce::String (target) + ":" + juce::String (value)
                 + ":" + juce::String (extra) + ":" + juce::String ((int) via);
        }

        static std::optional<Step> decode (const juce::String& text)
        {
            const auto fields = juce::StringArray::fromTokens (text.trim(), ":", "");

            if (fields.size() != 5)
                return {};

            for (int k = 0; k < (int) Kind::numKinds; ++k)
                if (fields[0] == kindName ((Kind) k))
                {
                    Step step;
                    step.kind = (Kind) k;
                    step.target = fields[1].getIntValue();
                    step.value = fields[2].getIntValue();
                    step.extra = fields[3].getIntValue();
                    step.via = (Via) juce::jlimit (0, 2, fields[4].getIntValue());
                    return step;
                }

            return {};
        }

        juce::String describe() const
        {
            const juce::String who (instanceName (target));
            const juce::String by = via == Via::window ? " in its window"
                                  : (via == Via::render ? " by the host on a render thread" : " by the host");

            switch (kind)
            {
                case Kind::mouseDown:   return "mouse down on " + who + "'s push-to-talk button";
                case Kind::mouseUp:     return "mouse up";
                case Kind::keyDown:     return "key " + juce::String (value) + " down";
                case Kind::keyUp:       return "key " + juce::String (value) + " up";
                case Kind::noteOn:      return "note " + juce::String (value) + " on";
                case Kind::noteOff:     return "note " + juce::String (value) + " off";
                case Kind::source:      return who + ": source " + sourceName (value) + by;
                case Kind::switchWrite: return who + ": \"" + switchIds[value] + "\" " + (extra != 0 ? "on" : "off") + by;
                case Kind::switchClick: return who + ": click \"" + switchIds[value] + "\" in its window";
                case Kind::keyCode:     return who + ": \"Keyboard Key Code\" " + juce::String (value) + by;
                case Kind::learnKey:    return who + ": learn key " + juce::String (value) + " (lock clicked, key held down)";
                case Kind::midiNote:    return who + ": \"MIDI Key Code\" " + juce::String (value) + by;
                case Kind::learnNote:   return who + ": learn note " + juce::String (value) + " (lock clicked, note held down)";
                case Kind::talkWrite:   return who + ": \"Talk Section\" " + (value != 0 ? "on" : "off") + by;
                case Kind::transport:   return value != 0 ? "transport starts" : "transport stops";
                case Kind::presetSave:  return who + ": save preset P" + juce::String (value);
                case Kind::presetLoad:  return who + ": load preset P" + juce::String (value);
                case Kind::snapshot:    return who + ": host keeps its state as S" + juce::String (value);
                case Kind::recall:      return who + ": host restores S" + juce::String (value) + (via == Via::render ? " on another thread" : "");
                case Kind::function:    return who + ": function " + functionName (value) + by;
                case Kind::bypass:      return who + (value != 0 ? ": bypassed" : ": bypass off");
                case Kind::restart:     return who + ": audio restarts (release, prepare)";
                case Kind::openWindow:  return who + ": window opens";
                case Kind::closeWindow: return who + ": window closes";
                case Kind::pause:       return value != 0 ? "the host stops running audio" : "the host runs audio again";
                case Kind::numKinds:    break;
            }

            return "?";
        }
    };

    //==============================================================================
    enum class Choice { toggle, latch, autoMode, revAutoMode };

    /** What an instance's parameters hold, as far as the rules read them. */
    struct Settings
    {
        int function = 0;
        bool switches[4] = { true, false, false, false };
        int source = 0;
        int keyCode = FakeKeyNames::j;
        int midiNote = firstNote;
        bool talk = false;
        float dimDb = 0.0f;

        Choice choice() const
        {
            if (switches[autoSwitch])    return Choice::autoMode;
            if (switches[revAutoSwitch]) return Choice::revAutoMode;
            if (switches[toggleSwitch])  return Choice::toggle;
            if (switches[latchSwitch])   return Choice::latch;
            return Choice::toggle;
        }

        /** The automatic mode the instance follows: 0 none, 1 Auto, 2 RevAuto. */
        int automaticMode() const
        {
            return switches[autoSwitch] ? 1 : (switches[revAutoSwitch] ? 2 : 0);
        }
    };

    struct InstanceModel
    {
        Settings settings;
        bool bypassed = false;
        bool window = false;

        // The presses of ours that hold talk: their releases end it.
        int heldKey = -1;
        std::set<int> heldNotes;

        /** The note the instance listens for with MIDI as its source: the
            editor's box, a restore and a MIDI preset set it; a host's write of
            "MIDI Key Code" alone does not. */
        int triggerNote = firstNote;
        bool holdsMouse = false;

        // A click begun in Latch: it flips talk when it ends.
        bool latchClick = false;

        /** Whether any press of ours still holds talk: the button, a key or a
            note; talk ends with the release of the last of them. */
        bool holdsTalk() const    { return holdsMouse || heldKey >= 0 || ! heldNotes.empty(); }

        /** The key whose hold the last step's disarm ended (-1: none). */
        int disarmedKey = -1;

        // The rules do not say what this step left talk at: take the instance's.
        bool talkOpen = false;
    };

    /** What the rules say the instances must do. */
    class WalkModel
    {
    public:
        WalkModel()
        {
            for (int i = 0; i < numInstances; ++i)
            {
                auto& s = instances[(size_t) i].settings;
                s.function = i == micA ? Params::micChannel : (i == wouldBeMicD ? Params::none : Params::outputChannel);
                s.dimDb = dimLevels[i];
            }
        }

        InstanceModel& at (int i)               { return instances[(size_t) i]; }
        const InstanceModel& at (int i) const   { return instances[(size_t) i]; }

        int mic() const
        {
            for (int i = 0; i < numInstances; ++i)
                if (at (i).settings.function == Params::micChannel)
                    return i;

            return -1;
        }

        bool passes (int i) const
        {
            const auto& s = at (i).settings;

            switch (s.choice())
            {
                case Choice::autoMode:    return s.talk == playing;
                case Choice::revAutoMode: return s.talk != playing;
                case Choice::toggle:
                case Choice::latch:       return s.talk;
            }

            return false;
        }

        /** The gain a constant input of 1 leaves an instance with. */
        float expectedGain (int i) const
        {
            if (at (i).bypassed)
                return 1.0f;

            const auto m = mic();

            if (m < 0)
                return 1.0f;

            const auto dim = juce::Decibels::decibelsToGain (at (i).settings.dimDb, -100.0f);

            // The microphone opens at unity: "Dim Level" is the Outputs'.
            if (m == i)
                return passes (i) ? 1.0f : 0.0f;

            if (at (i).settings.function == Params::outputChannel)
                return passes (m) ? dim : 1.0f;

            return 1.0f;
        }

        bool noTriggerHeld() const
        {
            return mouseOn < 0 && keysDown.empty() && notesDown.empty();
        }

        //==============================================================================
        void press (int i, bool& holdFlag)
        {
            auto& instance = at (i);

            if (instance.settings.choice() == Choice::latch)
            {
                instance.settings.talk = ! instance.settings.talk;
                return;
            }

            instance.settings.talk = true;
            holdFlag = true;
        }

        /** One switch written by a host or the window (a restore writes them otherwise). */
        void writeSwitch (int i, int which, bool on)
        {
            auto& s = at (i).settings;
            const auto modeBefore = s.automaticMode();
            s.switches[which] = on;

            // An automatic mode taking over ends a latched talk: the engine's
            // design, which a restore does not follow.
            if (s.automaticMode() != modeBefore && s.automaticMode() != 0 && s.switches[latchSwitch] && s.talk)
                s.talk = false;
        }

        /** A click on a switch of the window, as the switch row writes it. */
        void clickSwitch (int i, int which)
        {
            auto& s = at (i).settings;
            const auto autoShown = s.switches[autoSwitch];
            const auto revAutoShown = ! autoShown && s.switches[revAutoSwitch];

            switch (which)
            {
                case toggleSwitch:
                    writeSwitch (i, latchSwitch, false);
                    writeSwitch (i, toggleSwitch, true);
                    break;

                case latchSwitch:
                    if (autoShown || revAutoShown)
                        break;   // barred

                    writeSwitch (i, toggleSwitch, false);
                    writeSwitch (i, latchSwitch, true);
                    break;

                case autoSwitch:
                case revAutoSwitch:
                {
                    const auto own = which;
                    const auto other = which == autoSwitch ? revAutoSwitch : autoSwitch;
                    const auto shownOn = which == autoSwitch ? autoShown : revAutoShown;

                    writeSwitch (i, other, false);

                    if (shownOn)
                    {
                        writeSwitch (i, own, false);
                        break;
                    }

                    writeSwitch (i, own, true);
                    writeSwitch (i, latchSwitch, false);
                    writeSwitch (i, toggleSwitch, true);
                    break;
                }

                default:
                    break;
            }
        }

        void setFunction (int i, int function)
        {
            const auto m = mic();

            if (function == Params::micChannel && m >= 0 && m != i)
                return;   // refused: the instance keeps what it had

            at (i).settings.function = function;
        }

        /** A key whose capture goes while it is held can no longer be released. */
        void endDisarmedHolds()
        {
            const auto m = mic();

            for (int i = 0; i < numInstances; ++i)
            {
                auto& instance = at (i);

                if (instance.heldKey >= 0 && (i != m || instance.settings.source != (int) TriggerSource::keyboard))
                {
                    instance.disarmedKey = std::exchange (instance.heldKey, -1);

                    if (! instance.holdsTalk())
                    {
                        instance.settings.talk = false;
                        disarmedHoldEnded = true;
                    }
                }
            }
        }

        /** A note pressed on the controller; every instance but `learner` hears it. */
        void playNote (int note, int learner)
        {
            notesDown.insert (note);

            for (int j = 0; j < numInstances; ++j)
            {
                auto& other = at (j);

                // A learning box lets every note through, and its note is a
                // press like any other.
                if (other.settings.source == (int) TriggerSource::midiController
                    && (j == learner || other.triggerNote == -1 || other.triggerNote == note))
                {
                    bool held = false;
                    press (j, held);

                    if (held)
                        other.heldNotes.insert (note);
                }
            }
        }

        void apply (const Step& step)
        {
            disarmedHoldEnded = false;

            for (auto& instance : instances)
            {
                instance.talkOpen = false;
                instance.disarmedKey = -1;
            }

            const auto i = step.target;
            auto& instance = at (juce::jlimit (0, numInstances - 1, i));

            switch (step.kind)
            {
                case Kind::mouseDown:
                    mouseOn = i;

                    if (instance.settings.source == (int) TriggerSource::mouse)
                    {
                        if (instance.settings.choice() == Choice::latch)
                            instance.latchClick = true;
                        else
                            press (i, instance.holdsMouse);
                    }
                    break;

                case Kind::mouseUp:
                    if (mouseOn >= 0)
                    {
                        auto& pressed = at (mouseOn);

                        if (std::exchange (pressed.holdsMouse, false) && ! pressed.holdsTalk())
                            pressed.settings.talk = false;

                        // A click begun in Latch flips talk when it ends, if it still latches.
                        if (std::exchange (pressed.latchClick, false) && pressed.settings.choice() == Choice::latch)
                            pressed.settings.talk = ! pressed.settings.talk;
                    }

                    mouseOn = -1;
                    break;

                case Kind::keyDown:
                {
                    keysDown.insert (step.value);
                    const auto m = mic();

                    if (m >= 0 && at (m).settings.source == (int) TriggerSource::keyboard && at (m).settings.keyCode == step.value)
                    {
                        bool held = false;
                        press (m, held);

                        if (held)
                            at (m).heldKey = step.value;
                    }
                    break;
                }

                case Kind::keyUp:
                    keysDown.erase (step.value);

                    for (auto& other : instances)
                        if (other.heldKey == step.value)
                        {
                            other.heldKey = -1;

                            if (! other.holdsTalk())
                                other.settings.talk = false;
                        }
                    break;

                case Kind::noteOn:
                    playNote (step.value, -1);
                    break;

                case Kind::noteOff:
                    notesDown.erase (step.value);

                    for (auto& other : instances)
                        if (other.heldNotes.erase (step.value) != 0 && ! other.holdsTalk())
                            other.settings.talk = false;
                    break;

                case Kind::source:
                    instance.settings.source = step.value;
                    break;

                case Kind::switchWrite:
                {
                    // Turning Toggle or Latch on chooses it: the other goes off.
                    const auto on = step.extra != 0;
                    const auto chooses = on && ! instance.settings.switches[step.value]
                                         && (step.value == toggleSwitch || step.value == latchSwitch);
                    writeSwitch (i, step.value, on);

                    if (chooses)
                        writeSwitch (i, step.value == toggleSwitch ? latchSwitch : toggleSwitch, false);
                    break;
                }

                case Kind::switchClick:
                    clickSwitch (i, step.value);
                    break;

                case Kind::keyCode:
                    instance.settings.keyCode = step.value;
                    break;

                case Kind::learnKey:
                    // The learned press does not talk, and no release of it will.
                    keysDown.insert (step.value);
                    instance.settings.keyCode = step.value;
                    break;

                case Kind::midiNote:
                    instance.settings.midiNote = step.value;
                    break;

                case Kind::learnNote:
                    playNote (step.value, i);
                    instance.settings.midiNote = step.value;
                    instance.triggerNote = step.value;
                    break;

                case Kind::talkWrite:
                    instance.settings.talk = step.value != 0;
                    break;

                case Kind::transport:
                    playing = step.value != 0;
                    transportUnknown = transportUnknown || audioPaused;
                    break;

                case Kind::presetSave:
                    presets[(size_t) step.value] = instance.settings;
                    break;

                case Kind::presetLoad:
                {
                    const auto before = instance.settings;
                    auto loaded = *presets[(size_t) step.value];
                    loaded.function = before.function;
                    instance.settings = loaded;

                    if (loaded.source == (int) TriggerSource::midiController)
                        instance.triggerNote = loaded.midiNote;

                    // Whether a latched talk survives a preset that moves into an
                    // automatic mode is the engine's choice, not a rule's.
                    if (before.automaticMode() != loaded.automaticMode()
                        && (before.switches[latchSwitch] || loaded.switches[latchSwitch])
                        && (before.talk || loaded.talk))
                        instance.talkOpen = true;
                    break;
                }

                case Kind::snapshot:
                    snapshots[(size_t) step.value] = instance.settings;
                    break;

                case Kind::recall:
                {
                    const auto wasFunction = instance.settings.function;
                    instance.settings = *snapshots[(size_t) step.value];
                    instance.triggerNote = instance.settings.midiNote;
                    const auto restored = instance.settings.function;

                    // The registry refuses a second Mic; the instance is then left with none.
                    instance.settings.function = wasFunction;
                    const auto m = mic();

                    if (restored == Params::micChannel && m >= 0 && m != i)
                        instance.settings.function = Params::none;
                    else
                        instance.settings.function = restored;
                    break;
                }

                case Kind::function:
                    setFunction (i, step.value);
                    break;

                case Kind::bypass:
                    instance.bypassed = step.value != 0;
                    break;

                case Kind::restart:
                    // The engine ends the Mic Channel's talk when the host releases it.
                    if (instance.settings.function == Params::micChannel)
                        instance.settings.talk = false;

                    transportUnknown = transportUnknown || audioPaused;
                    break;

                case Kind::pause:
                    audioPaused = step.value != 0;
                    transportUnknown = false;
                    break;

                case Kind::openWindow:
                    instance.window = true;
                    break;

                case Kind::closeWindow:
                    instance.window = false;

                    if (mouseOn == i)
                    {
                        // The press ends with the window: no release will come.
                        if (std::exchange (instance.holdsMouse, false))
                            instance.settings.talk = false;

                        instance.latchClick = false;
                        mouseOn = -1;
                    }
                    break;

                case Kind::numKinds:
                    break;
            }

            endDisarmedHolds();
        }

        std::array<InstanceModel, numInstances> instances;
        std::array<std::optional<Settings>, 2> presets;
        std::array<std::optional<Settings>, 3> snapshots;
        std::set<int> keysDown, notesDown;
        int mouseOn = -1;
        bool playing = false;

        /** The host runs no audio (it may stop processing while stopped, or
            its engine is paused): no gain can be measured. */
        bool audioPaused = false;

        /** While no audio runs, the transport moved or an instance's audio was
            restarted: no instance can know the transport, so the lamp may show
            a guess until the first block. */
        bool transportUnknown = false;

        /** The last step ended a key's hold because its capture went. */
        bool disarmedHoldEnded = false;
    };

    //==============================================================================
    /** Counts the host's gesture calls on one instance's "Talk Section". */
    class GestureCounter final : public juce::AudioProcessorListener
    {
    public:
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int i) override  { if (i == index) ++begins; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int i) override    { if (i == index) ++ends; }

        int index = -1;
        int begins = 0, ends = 0;
    };

    struct Failure
    {
        int rule = 0;
        juce::String message;

        /** What a cut-down walk must still break: the rule and how. */
        juce::String kind;
    };

    struct WalkLimits
    {
        int seedsPerCase, steps, shrinkReplays;
    };

    // Each case is a test process of its own, so ctest may run them side by
    // side; odd cases walk twice (without windows, then with all open).
   #if defined (VARNOCK_WALK_UNDER_SANITIZER)
    constexpr WalkLimits defaultLimits { 1, 50, 12 };
    constexpr int numCases = 2;
   #else
    constexpr WalkLimits defaultLimits { 2, 200, 150 };
    constexpr int numCases = 8;
   #endif

    int environmentInt (const char* name, int fallback)
    {
        if (const auto* text = std::getenv (name); text != nullptr && *text != 0)
            return juce::String (text).getIntValue();

        return fallback;
    }
}

//==============================================================================
class RandomWalkTest : public EditorTest,
                       public ::testing::WithParamInterface<int>
{
protected:
    /** The four instances, their windows and what stands in for the keyboard,
        the MIDI input and the host's transport. */
    class Rig
    {
    public:
        /** With `windowsOpen`, every instance's window is open from the start. */
        explicit Rig (bool windowsOpen)
        {
            juce::Desktop::setMousePosition ({ 1200, 1000 });

            for (int i = 0; i < numInstances; ++i)
            {
                auto processor = std::make_unique<VarnockAudioProcessor>();
                processor->prepareToPlay (sampleRate, blockSize);
                processor->setPlayHead (&playHead);
                gestures[(size_t) i].index = processor->talkSectionParameter->getParameterIndex();
                processor->addListener (&gestures[(size_t) i]);
                processors[(size_t) i] = std::move (processor);
            }

            for (int i = 0; i < numInstances; ++i)
            {
                auto& p = processor (i);
                setParameter (p, "Dim Level", dimLevels[i]);
                setParameter (p, "Keyboard Key Code", (float) FakeKeyNames::j);
                setParameter (p, "MIDI Key Code", (float) firstNote);
                setParameter (p, "MIDI Display Text", (float) firstNote);
                p.midiTriggerNote = firstNote;
            }

            // As a host sets up a session: the Mic first, then its Outputs.
            setParameter (processor (micA), "Plugin Function", 1.0f);
            setParameter (processor (1), "Plugin Function", 2.0f);
            setParameter (processor (2), "Plugin Function", 2.0f);

            if (windowsOpen)
                for (int i = 0; i < numInstances; ++i)
                    perform ({ Kind::openWindow, i });

            settle();
        }

        ~Rig()
        {
            for (auto& editor : editors)
                editor.reset();

            for (auto& p : processors)
                if (p != nullptr)
                    p->setPlayHead (nullptr);
        }

        VarnockAudioProcessor& processor (int i)    { return *processors[(size_t) i]; }

        VarnockProcessorEditor* editor (int i)      { return editors[(size_t) i].get(); }

        /** Whether the instance's window shows the Mic Channel's screen, where its
            button, switches and trigger row can be clicked. */
        bool showsMicScreen (int i)
        {
            auto* e = editor (i);
            return e != nullptr && e->getCurrentMode() == Params::micChannel;
        }

        bool showsFunctionScreen (int i)
        {
            auto* e = editor (i);
            return e != nullptr && e->getCurrentMode() == Params::none;
        }

        //==============================================================================
        void perform (const Step& step)
        {
            const auto i = step.target;

            switch (step.kind)
            {
                case Kind::mouseDown:
                {
                    auto& e = *editor (i);
                    auto& button = *e.pttButtonSection->pushToTalkButton;
                    auto& peer = pointAt (e, button, [&] { return boundsInWindow (e, button).getCentre(); });
                    mousePeer = i;
                    mouseEvent (peer, mousePoint, true);
                    break;
                }

                case Kind::mouseUp:
                    if (auto* e = editor (mousePeer); e != nullptr && e->getPeer() != nullptr)
                        mouseEvent (*e->getPeer(), mousePoint, false);

                    mousePeer = -1;
                    break;

                case Kind::keyDown:   keyboard.press (step.value); break;
                case Kind::keyUp:     keyboard.release (step.value); break;
                case Kind::noteOn:    sendNote (step.value, true); break;
                case Kind::noteOff:   sendNote (step.value, false); break;

                case Kind::source:
                    if (step.via == Via::window)
                        editor (i)->triggerSection->triggerSourceMenu.setSelectedItemIndex (step.value, juce::sendNotificationSync);
                    else
                        writeParameter (i, "Push To Talk Sources", (float) step.value, step.via);
                    break;

                case Kind::switchWrite:
                    writeParameter (i, switchIds[step.value], (float) step.extra, step.via);
                    break;

                case Kind::switchClick:
                    clickSwitch (i, step.value);
                    break;

                case Kind::keyCode:
                    writeParameter (i, "Keyboard Key Code", (float) step.value, step.via);
                    break;

                case Kind::learnKey:
                {
                    auto& e = *editor (i);
                    auto& box = e.triggerSection->keyboardInputBox;
                    clickAt (e, box, [&] { return keyboardLockInWindow (e, box); });
                    keyboard.press (step.value);
                    break;
                }

                case Kind::midiNote:
                    writeParameter (i, "MIDI Key Code", (float) step.value, step.via);
                    break;

                case Kind::learnNote:
                {
                    auto& e = *editor (i);
                    auto& lock = e.triggerSection->lockImage;
                    clickAt (e, lock, [&] { return boundsInWindow (e, lock).getCentre(); });
                    sendNote (step.value, true);
                    break;
                }

                case Kind::talkWrite:
                    writeParameter (i, "Talk Section", (float) step.value, step.via);
                    break;

                case Kind::transport:
                    playHead.playing = step.value != 0;
                    break;

                case Kind::presetSave:
                    EXPECT_TRUE (processor (i).micPresetManager->savePreset ("P" + juce::String (step.value)));
                    break;

                case Kind::presetLoad:
                    EXPECT_TRUE (processor (i).micPresetManager->loadPreset ("P" + juce::String (step.value)));
                    break;

                case Kind::snapshot:
                    // A host hands over an empty block: the state is appended to what it holds.
                    snapshots[(size_t) step.value].reset();
                    processor (i).getStateInformation (snapshots[(size_t) step.value]);
                    break;

                case Kind::recall:
                {
                    const auto& block = snapshots[(size_t) step.value];
                    auto& p = processor (i);
                    const auto restore = [&p, &block] { p.setStateInformation (block.getData(), (int) block.getSize()); };

                    if (step.via == Via::render)
                    {
                        // Joined without pumping, so nothing the message thread
                        // does can interleave with it differently from run to run.
                        std::thread (restore).join();
                        deliverAllHandoffs();
                    }
                    else
                    {
                        restore();
                    }
                    break;
                }

                case Kind::function:
                    if (step.via == Via::window)
                        editor (i)->selectFunctionSection->functionDropdown.setSelectedId (step.value + 1, juce::sendNotificationSync);
                    else
                        writeParameter (i, "Plugin Function", (float) step.value, step.via);
                    break;

                case Kind::bypass:
                    bypassed[(size_t) i] = step.value != 0;
                    break;

                case Kind::restart:
                    processor (i).releaseResources();
                    processor (i).prepareToPlay (sampleRate, blockSize);
                    break;

                case Kind::pause:
                    audioPaused = step.value != 0;
                    break;

                case Kind::openWindow:
                {
                    auto* e = dynamic_cast<VarnockProcessorEditor*> (processor (i).createEditorIfNeeded());
                    editors[(size_t) i].reset (e);
                    putOnDesktop (*e);
                    break;
                }

                case Kind::closeWindow:
                    if (mousePeer == i)
                        mousePeer = -1;

                    editors[(size_t) i].reset();
                    break;

                case Kind::numKinds:
                    break;
            }

            settle();
        }

        /** Handles what the step posted and handed over, runs the audio long
            enough for every gain ramp to end, and lets the key handler's copy
            of the key code catch up with the parameter. */
        void settle()
        {
            for (int round = 0; round < 3; ++round)
            {
                drain();
                runBlocks (2);
            }

            // The key handler compares with the tree's copy of the key code,
            // which follows the parameter on a timer.
            for (int i = 0; i < numInstances; ++i)
            {
                auto& p = processor (i);
                const auto wanted = Params::toInt (p.apvts.getRawParameterValue ("Keyboard Key Code")->load());
                TestHelpers::pumpUntil ([&p, wanted]
                {
                    return Params::toInt ((float) (double) p.apvts.getParameterAsValue ("Keyboard Key Code").getValue()) == wanted;
                });
            }

            // A window follows a change made off the message thread on its next
            // poll: the controls catch up before the step ends.
            TestHelpers::pumpUntil ([this] { drain(); return windowsShowTheParameters(); });

            drain();
            runBlocks (11);   // 0.11 s, twice the ramp
            drain();

            // A window on screen paints its button every frame or so, and the
            // button lights the lamp as it paints: painted here, at the end of
            // every step, it does so at a moment the walk decides.
            for (int i = 0; i < numInstances; ++i)
                if (auto* e = editor (i); e != nullptr && showsMicScreen (i))
                    if (auto& button = *e->pttButtonSection->pushToTalkButton; button.isShowing())
                        juce::ignoreUnused (button.createComponentSnapshot (button.getLocalBounds()));
        }

        /** Checks every rule the model can judge after a step. */
        std::optional<Failure> check (const WalkModel& model)
        {
            const auto m = model.mic();

            // 7: one Mic Channel at most, and the one the model has.
            int registeredMics = 0;

            for (int i = 0; i < numInstances; ++i)
                if (Params::isMicFunction (processor (i).registeredFunction))
                    ++registeredMics;

            {
                const juce::SpinLock::ScopedLockType sl (gTalkbackManager.lock);

                if (registeredMics > 1 || gTalkbackManager.micProcessors.size() > 1
                    || VarnockAudioProcessor::micChannelInstanceCount.load() > 1)
                    return Failure { 7, "more than one Mic Channel: " + juce::String (registeredMics) + " registered, "
                                          + juce::String ((int) gTalkbackManager.micProcessors.size()) + " listed", "two Mics" };
            }

            for (int i = 0; i < numInstances; ++i)
            {
                auto& p = processor (i);
                const auto wanted = model.at (i).settings.function;
                const auto registered = p.registeredFunction.load();
                const auto shown = Params::toInt (p.apvts.getRawParameterValue ("Plugin Function")->load());

                if (registered != wanted || shown != wanted)
                    return Failure { 7, juce::String (instanceName (i)) + " is registered as " + functionName (registered)
                                          + " and shows " + functionName (shown) + "; it should be " + functionName (wanted),
                                     juce::String ("function ") + functionName (wanted) };
            }

            // 1 to 3: talk, of the Mic Channel; what another instance's talk is
            // the rules leave open (the model takes it on from the instance).
            for (int i = 0; i < numInstances; ++i)
            {
                const auto& instance = model.at (i);

                if (instance.talkOpen || i != m)
                    continue;

                const auto talks = processor (i).talkSectionParameter->get();

                if (talks != instance.settings.talk)
                    return Failure { 3, juce::String (instanceName (i)) + "'s talk is " + (talks ? "on" : "off")
                                          + ", the rules want it " + (instance.settings.talk ? "on" : "off")
                                          + (model.disarmedHoldEnded ? " (a key held while its capture went)" : ""),
                                     juce::String (talks ? "talk on" : "talk off") + (i == m ? " on the Mic" : " elsewhere")
                                         + (model.disarmedHoldEnded ? " after a disarm" : "") };
            }

            // 5: the gains, read from the audio itself (none runs while paused).
            for (int i = 0; i < numInstances && ! model.audioPaused; ++i)
            {
                const auto measured = lastSample[(size_t) i];
                const auto wanted = model.expectedGain (i);

                if (std::abs (measured - wanted) > 1.0e-3f)
                    return Failure { 5, juce::String (instanceName (i)) + " (" + functionName (model.at (i).settings.function)
                                          + ") passes " + juce::String (measured, 4) + ", the talk state asks for "
                                          + juce::String (wanted, 4),
                                     juce::String (functionName (model.at (i).settings.function)) + (measured > wanted ? " too loud" : " too quiet") };
            }

            // 6: the lamp.
            if (m >= 0)
            {
                const auto lit = model.passes (m);

                if (lamp->liveItems() < 1 || ! lamp->visible)
                    return Failure { 6, juce::String ("the Mic Channel ") + instanceName (m) + " shows no lamp", "no lamp" };

                if (lamp->iconOn != lit && ! (model.audioPaused && model.transportUnknown))
                    return Failure { 6, juce::String ("the lamp is ") + (lamp->iconOn ? "lit" : "dark")
                                          + " while the microphone " + (lit ? "passes" : "is muted"),
                                     lit ? "lamp dark" : "lamp lit" };
            }
            else if (lamp->liveItems() > 0 && lamp->visible)
            {
                return Failure { 6, "a lamp is shown with no Mic Channel", "lamp without Mic" };
            }

            // 9: every change gesture on talk is closed once nothing is held.
            if (model.noTriggerHeld())
                for (int i = 0; i < numInstances; ++i)
                    if (const auto& g = gestures[(size_t) i]; g.begins != g.ends)
                        return Failure { 9, juce::String (instanceName (i)) + "'s talk gestures: " + juce::String (g.begins)
                                              + " begun, " + juce::String (g.ends) + " ended, with no trigger held",
                                         "gestures" };

            // 10: an open window shows the screen of its instance's function.
            for (int i = 0; i < numInstances; ++i)
                if (auto* e = editor (i); e != nullptr && ! showsScreenOf (*e, model.at (i).settings.function))
                    return Failure { 10, juce::String (instanceName (i)) + "'s window shows screen " + juce::String (e->getCurrentMode())
                                           + " while it is " + functionName (model.at (i).settings.function),
                                     juce::String ("screen of ") + functionName (model.at (i).settings.function) };

            return {};
        }

        /** The recording lamp's log, shared with the fixture. */
        std::shared_ptr<RecordingStatusItem::Log> lamp;

        /** What the display shows, as the fixture's connection to it reads it. */
        XServerClient* display = nullptr;

    private:
        void writeParameter (int i, const juce::String& id, float value, Via via)
        {
            auto& p = processor (i);
            auto* parameter = p.apvts.getParameter (id);
            jassert (parameter != nullptr);
            const auto normalised = parameter->convertTo0to1 (value);

            if (via == Via::render)
            {
                // As the VST3 and LV2 wrappers apply a host's change.
                std::thread ([parameter, normalised]
                {
                    parameter->setValue (normalised);
                    parameter->sendValueChangedMessageToListeners (normalised);
                }).join();

                // What the render thread handed over is delivered first, as the
                // pump does at once on an idle machine, and before a window's
                // next poll sees the change: the same order on every run.
                deliverAllHandoffs();
            }
            else
            {
                parameter->setValueNotifyingHost (normalised);
            }
        }

        static bool showsScreenOf (const VarnockProcessorEditor& e, int function)
        {
            const auto screen = e.getCurrentMode();
            return function == Params::micChannel ? Params::isMicFunction (screen) : screen == function;
        }

        bool windowsShowTheParameters()
        {
            for (int i = 0; i < numInstances; ++i)
            {
                auto* e = editor (i);

                if (e == nullptr)
                    continue;

                auto& p = processor (i);
                const auto value = [&p] (const char* id) { return Params::toInt (p.apvts.getRawParameterValue (id)->load()); };

                // The switches show the mute choice: Auto before RevAuto, Toggle before Latch.
                const auto autoOn = value ("Mic Muted Auto") != 0;
                const auto revAutoOn = ! autoOn && value ("Mic Muted Auto Rev") != 0;
                const auto latchOn = value ("Mic Muted Toggle") == 0 && value ("Mic Muted Latch") != 0;
                const auto& row = *e->buttonBehaviorModeSection;

                if (! showsScreenOf (*e, p.registeredFunction.load())
                    || e->pttButtonSection->pushToTalkButton->getToggleState() != p.talkSectionParameter->get()
                    || e->triggerSection->triggerSourceMenu.getSelectedItemIndex() != value ("Push To Talk Sources")
                    || e->selectFunctionSection->functionDropdown.getSelectedItemIndex() != value ("Plugin Function")
                    || row.autoSwitch.getToggleState() != autoOn || row.revAutoSwitch.getToggleState() != revAutoOn
                    || row.latchSwitch.getToggleState() != latchOn || row.toggleSwitch.getToggleState() == latchOn)
                    return false;
            }

            return true;
        }

        /** The windows overlap, so a user brings the one to click to the front
            first (a window manager raises the window clicked into), and clicks
            once it shows the control there. The pointer then rests on the
            control, at `mousePoint`.

            The framework keeps an order of its windows of its own, and without
            a window manager its toFront() leaves the display's order as it
            was: a configure or map event of another window, read off the
            connection late on a busy machine, then puts that window back in
            front of this one in the framework's order, and a click given to
            this window finds it covered and reaches nothing. So the window is
            raised on the display too, and the click waits until the display
            and the framework both show it in front with the control laid out
            under the point. */
        juce::ComponentPeer& pointAt (VarnockProcessorEditor& e, const juce::Component& control,
                                      const std::function<juce::Point<int>()>& where)
        {
            auto& peer = *e.getPeer();

            const auto userSees = [&]
            {
                return control.isShowing()
                    && boundsInWindow (e, control).contains (mousePoint)
                    && e.contains (mousePoint.toFloat())
                    && display->isInFrontAt (peer.getNativeHandle(), e.localPointToGlobal (mousePoint));
            };

            for (int attempt = 0; attempt < 5; ++attempt)
            {
                e.toFront (false);
                display->raise (peer.getNativeHandle());

                if (! TestHelpers::pumpUntil ([&] { mousePoint = where(); return userSees(); }, 5000))
                    continue;

                // Handling the move lets late events in as well: the press
                // follows only while the window still shows the control there.
                moveMouse (peer, mousePoint);

                if (userSees())
                    return peer;
            }

            ADD_FAILURE() << "the window never showed the control to click in front, under the pointer";
            return peer;
        }

        void clickAt (VarnockProcessorEditor& e, const juce::Component& control,
                      const std::function<juce::Point<int>()>& where)
        {
            auto& peer = pointAt (e, control, where);
            mouseEvent (peer, mousePoint, true);
            mouseEvent (peer, mousePoint, false);
            TestHelpers::pumpMessages (20);
        }

        void clickSwitch (int i, int which)
        {
            auto& e = *editor (i);
            auto& row = *e.buttonBehaviorModeSection;
            Switches* switches[] = { &row.toggleSwitch, &row.latchSwitch, &row.autoSwitch, &row.revAutoSwitch };
            auto& control = *switches[which];
            clickAt (e, control, [&] { return boundsInWindow (e, control).getCentre(); });
        }

        void sendNote (int note, bool on)
        {
            const auto message = on ? juce::MidiMessage::noteOn (1, note, (juce::uint8) 100)
                                    : juce::MidiMessage::noteOff (1, note);

            // Every instance opens every input: each hears the note.
            for (auto& p : processors)
                p->midiManager->handleMessageFrom ("dev-1", "Keys", message);
        }

        void deliverAllHandoffs()
        {
            for (auto& p : processors)
                p->deliverHandoffs();
        }

        /** Delivers the hand-overs before anything posted, as the pump would on
            an idle machine, then runs the queue dry, until nothing is left. */
        void drain()
        {
            for (int round = 0; round < 4; ++round)
            {
                deliverAllHandoffs();

                for (int n = 0; n < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++n) {}

                if (std::none_of (processors.begin(), processors.end(), [] (const auto& p) { return p->hasPendingHandoffs(); }))
                    break;
            }
        }

        void runBlocks (int count)
        {
            if (audioPaused)
                return;

            juce::MidiBuffer midi;

            for (int b = 0; b < count; ++b)
            {
                for (int i = 0; i < numInstances; ++i)
                {
                    buffer.setSize (2, blockSize, false, false, true);

                    for (int c = 0; c < 2; ++c)
                        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f, blockSize);

                    if (bypassed[(size_t) i])
                        processor (i).processBlockBypassed (buffer, midi);
                    else
                        processor (i).processBlock (buffer, midi);

                    lastSample[(size_t) i] = buffer.getSample (0, blockSize - 1);
                }
            }
        }

        // Made first, gone last: every capture and listener of the instances uses them.
        const FakeKeyNames keyNames;
        FakeKeyboard keyboard;
        FakePlayHead playHead;
        std::array<GestureCounter, numInstances> gestures;

        std::array<std::unique_ptr<VarnockAudioProcessor>, numInstances> processors;
        std::array<bool, numInstances> bypassed {};
        bool audioPaused = false;
        std::array<juce::MemoryBlock, 3> snapshots;
        std::array<float, numInstances> lastSample {};
        juce::AudioBuffer<float> buffer;
        juce::Point<int> mousePoint;
        int mousePeer = -1;

        std::array<std::unique_ptr<VarnockProcessorEditor>, numInstances> editors;
    };

    //==============================================================================
    /** Whether the step can be taken now; a replay of a cut-down walk skips the
        steps that cannot (a release whose press was cut, say). */
    static bool applies (const Step& step, const WalkModel& model, Rig& rig)
    {
        const auto i = step.target;

        if (i < 0 || i >= numInstances)
            return false;

        // A sequence typed into VARNOCK_WALK_SEQUENCE may hold anything.
        const auto valueBelow = [&step] (int end) { return step.value >= 0 && step.value < end; };

        switch (step.kind)
        {
            case Kind::switchWrite:
            case Kind::switchClick: if (! valueBelow (4)) return false; break;
            case Kind::source:
            case Kind::function:
            case Kind::snapshot:
            case Kind::recall:      if (! valueBelow (3)) return false; break;
            case Kind::presetSave:
            case Kind::presetLoad:  if (! valueBelow (2)) return false; break;
            case Kind::mouseDown: case Kind::mouseUp: case Kind::keyDown: case Kind::keyUp:
            case Kind::noteOn: case Kind::noteOff: case Kind::keyCode: case Kind::learnKey:
            case Kind::midiNote: case Kind::learnNote: case Kind::talkWrite: case Kind::transport:
            case Kind::bypass: case Kind::restart: case Kind::openWindow: case Kind::closeWindow:
            case Kind::pause:
            case Kind::numKinds:    break;
        }

        const auto& instance = model.at (i);

        switch (step.kind)
        {
            case Kind::mouseDown:   return model.mouseOn < 0 && instance.window && rig.showsMicScreen (i);
            case Kind::mouseUp:     return model.mouseOn >= 0;
            case Kind::keyDown:     return model.keysDown.count (step.value) == 0;
            case Kind::keyUp:       return model.keysDown.count (step.value) != 0;
            case Kind::noteOn:      return model.notesDown.count (step.value) == 0;
            case Kind::noteOff:     return model.notesDown.count (step.value) != 0;
            // A click elsewhere would first release the held button.
            case Kind::switchClick: return model.mouseOn < 0 && instance.window && rig.showsMicScreen (i);
            case Kind::source:      return step.via != Via::window || (instance.window && rig.showsMicScreen (i));
            case Kind::switchWrite:
            case Kind::keyCode:
            case Kind::midiNote:
            case Kind::talkWrite:
            case Kind::transport:
            case Kind::snapshot:
            case Kind::restart:
            case Kind::pause:
            case Kind::bypass:      return true;

            case Kind::learnKey:
                return model.mouseOn < 0 && instance.window && rig.showsMicScreen (i) && model.mic() == i
                    && instance.settings.source == (int) TriggerSource::keyboard
                    && model.keysDown.count (step.value) == 0;

            case Kind::learnNote:
                return model.mouseOn < 0 && instance.window && rig.showsMicScreen (i)
                    && instance.settings.source == (int) TriggerSource::midiController
                    && model.notesDown.count (step.value) == 0;

            case Kind::presetSave:  return instance.settings.function == Params::micChannel;
            case Kind::presetLoad:  return instance.settings.function == Params::micChannel && model.presets[(size_t) step.value].has_value();
            case Kind::recall:      return model.snapshots[(size_t) step.value].has_value();
            case Kind::function:    return step.via != Via::window || (instance.window && rig.showsFunctionScreen (i));
            case Kind::openWindow:  return ! instance.window;
            case Kind::closeWindow: return instance.window;
            case Kind::numKinds:    break;
        }

        return false;
    }

    /** How often each kind of step is drawn; VARNOCK_WALK_SKIP="noteOn,recall"
        leaves kinds out while a fault is looked for behind another. */
    static std::array<int, (size_t) Kind::numKinds> kindWeights()
    {
        std::array<int, (size_t) Kind::numKinds> w {};
        const auto set = [&w] (Kind k, int weight) { w[(size_t) k] = weight; };

        set (Kind::mouseDown, 8);   set (Kind::mouseUp, 8);
        set (Kind::keyDown, 10);    set (Kind::keyUp, 10);
        set (Kind::noteOn, 10);     set (Kind::noteOff, 10);
        set (Kind::source, 8);      set (Kind::switchWrite, 6);   set (Kind::switchClick, 5);
        set (Kind::keyCode, 3);     set (Kind::learnKey, 3);
        set (Kind::midiNote, 3);    set (Kind::learnNote, 3);
        set (Kind::talkWrite, 4);   set (Kind::transport, 5);
        set (Kind::presetSave, 2);  set (Kind::presetLoad, 3);
        set (Kind::snapshot, 3);    set (Kind::recall, 4);
        set (Kind::function, 4);    set (Kind::bypass, 2);        set (Kind::restart, 2);
        set (Kind::openWindow, 4);  set (Kind::closeWindow, 3);
        set (Kind::pause, 2);

        if (const auto* skip = std::getenv ("VARNOCK_WALK_SKIP"))
            for (const auto& name : juce::StringArray::fromTokens (skip, ",", ""))
                for (int k = 0; k < (int) Kind::numKinds; ++k)
                    if (name.trim() == kindName ((Kind) k))
                        w[(size_t) k] = 0;

        return w;
    }

    /** Draws a step that applies now. The instance is mostly the Mic Channel. */
    static Step drawStep (std::mt19937& rng, const WalkModel& model, Rig& rig, bool windowSteps)
    {
        static const auto weights = kindWeights();
        auto chosen = weights;

        if (! windowSteps)
            for (const auto k : { Kind::mouseDown, Kind::mouseUp, Kind::switchClick, Kind::learnKey, Kind::learnNote,
                                  Kind::openWindow, Kind::closeWindow })
                chosen[(size_t) k] = 0;

        std::discrete_distribution<int> kinds (chosen.begin(), chosen.end());
        const auto pick = [&rng] (int n) { return std::uniform_int_distribution<int> (0, n - 1) (rng); };
        const auto vias = [&] (bool window) { return (Via) pick (window && windowSteps ? 3 : 2); };

        for (;;)
        {
            // A pause lasts a few steps: long enough for the transport or a
            // function to change meanwhile, short enough to leave most steps
            // where the gains are measured.
            if (model.audioPaused && pick (5) == 0)
                return { Kind::pause, 0, 0 };

            Step step;
            step.kind = (Kind) kinds (rng);

            const auto m = model.mic();
            step.target = (m >= 0 && pick (3) != 0) ? m : pick (numInstances);

            switch (step.kind)
            {
                case Kind::keyDown:
                case Kind::keyUp:
                case Kind::learnKey:    step.value = keyCodes[pick (3)]; break;
                case Kind::noteOn:
                case Kind::noteOff:
                case Kind::learnNote:   step.value = notes[pick (3)]; break;
                case Kind::source:      step.value = pick (3); step.via = vias (true); break;
                case Kind::switchWrite: step.value = pick (4); step.extra = pick (2); step.via = vias (false); break;
                case Kind::switchClick: step.value = pick (4); step.via = Via::window; break;
                case Kind::keyCode:     step.value = keyCodes[pick (3)]; step.via = vias (false); break;
                case Kind::midiNote:    step.value = pick (4) == 0 ? -1 : notes[pick (3)]; step.via = vias (false); break;
                case Kind::talkWrite:   step.value = pick (2); step.via = vias (false); break;
                case Kind::transport:   step.value = model.playing ? 0 : 1; break;
                case Kind::presetSave:
                case Kind::presetLoad:  step.value = pick (2); break;
                case Kind::snapshot:
                case Kind::recall:      step.value = pick (3); step.via = pick (2) == 0 ? Via::render : Via::message; break;
                case Kind::function:    step.value = pick (3); step.via = vias (true); break;
                case Kind::bypass:      step.value = model.at (step.target).bypassed ? 0 : 1; break;
                case Kind::pause:       step.value = model.audioPaused ? 0 : 1; break;
                case Kind::mouseDown:
                case Kind::mouseUp:
                case Kind::restart:
                case Kind::openWindow:
                case Kind::closeWindow:
                case Kind::numKinds:    break;
            }

            if (applies (step, model, rig))
                return step;
        }
    }

    //==============================================================================
    struct Outcome
    {
        std::vector<Step> steps;        // the steps taken, up to and with the failing one
        std::optional<Failure> failure;
        std::array<bool, numInstances> talk {};   // where talk ended
    };

    /** How the walk treats windows: as steps of their own, never open, or all
        open throughout (a walk without windows replayed under open ones). */
    enum class Windows { asSteps, none, allOpen };

    /** The cases alternate: odd ones walk without windows, then walk the same
        steps again with every window open, and must end alike. */
    static bool walksWithoutWindows (std::uint32_t seed)   { return (seed / 100) % 2 == 1; }

    static void noteWhereTalkEnded (Outcome& outcome, Rig& rig)
    {
        for (int i = 0; i < numInstances; ++i)
            outcome.talk[(size_t) i] = rig.processor (i).talkSectionParameter->get();
    }

    /** A fresh process: the instances of the walk before have gone with their rig. */
    void startFresh()
    {
        resetProcessWideState();
        statusItems = RecordingStatusItem::install();
    }

    static bool tracing()    { return environmentInt ("VARNOCK_WALK_TRACE", 0) != 0; }

    /** Takes a step on both sides and checks; false once a rule fails. */
    bool take (const Step& step, WalkModel& model, Rig& rig, Outcome& outcome)
    {
        rig.perform (step);
        model.apply (step);
        outcome.steps.push_back (step);

        if (tracing())
            std::cout << "  " << outcome.steps.size() << ": " << step.describe() << std::endl;

        // Held loosely for now: a key whose capture went may keep its talk
        // until its release arrives, provided the release still ends it.
        for (int i = 0; i < numInstances; ++i)
            if (auto& instance = model.at (i); instance.disarmedKey >= 0 && i == model.mic()
                                               && rig.processor (i).talkSectionParameter->get())
            {
                instance.settings.talk = true;
                instance.heldKey = std::exchange (instance.disarmedKey, -1);
                ++disarmedHoldsKept;
            }

        // Where the rules do not say what talk is, the model goes on from what the instance has.
        for (int i = 0; i < numInstances; ++i)
            if (model.at (i).talkOpen || i != model.mic())
                model.at (i).settings.talk = rig.processor (i).talkSectionParameter->get();

        outcome.failure = rig.check (model);

        if (tracing())
            for (int i = 0; i < numInstances; ++i)
            {
                const auto& s = model.at (i).settings;
                auto& p = rig.processor (i);
                std::cout << "      " << instanceName (i) << ": " << functionName (s.function)
                          << " (registered " << p.registeredFunction.load() << "), source " << sourceName (s.source)
                          << " (" << p.triggerSource.load() << "), choice " << (int) s.choice()
                          << ", talk " << s.talk << " (" << p.talkSectionParameter->get() << ")"
                          << ", key " << s.keyCode << ", note " << s.midiNote << " (" << p.midiTriggerNote.load()
                          << "/" << p.midiManager->getTriggerNote() << ")"
                          << ", mode " << p.autoRevAutoManager.getMode() << " pending " << p.autoRevAutoManager.isPending()
                          << "/" << p.autoRevAutoManager.getPendingValue() << " playing " << p.autoRevAutoManager.getTransportPlaying()
                          << " seen " << (int) p.autoRevAutoManager.getTransportSeen()
                          << " passing " << p.autoRevAutoManager.getPassingState() << " switches "
                          << p.apvts.getRawParameterValue (switchIds[0])->load() << p.apvts.getRawParameterValue (switchIds[1])->load()
                          << p.apvts.getRawParameterValue (switchIds[2])->load() << p.apvts.getRawParameterValue (switchIds[3])->load()
                          << std::endl;
            }

        return ! outcome.failure.has_value();
    }

    /** How often a key's talk outlived its capture, for the report. */
    int disarmedHoldsKept = 0;

    XServerClient displayClient;

    Outcome walk (std::uint32_t seed, int steps, Windows windows)
    {
        startFresh();
        Outcome outcome;
        WalkModel model;
        Rig rig (windows == Windows::allOpen);
        rig.lamp = statusItems;
        rig.display = &displayClient;
        std::mt19937 rng (seed);

        for (auto& instance : model.instances)
            instance.window = windows == Windows::allOpen;

        if ((outcome.failure = rig.check (model)))
            return outcome;

        for (int s = 0; s < steps; ++s)
            if (! take (drawStep (rng, model, rig, windows == Windows::asSteps), model, rig, outcome))
                break;

        noteWhereTalkEnded (outcome, rig);
        return outcome;
    }

    Outcome replay (const std::vector<Step>& steps, Windows windows)
    {
        startFresh();
        Outcome outcome;
        WalkModel model;
        Rig rig (windows == Windows::allOpen);
        rig.lamp = statusItems;
        rig.display = &displayClient;

        for (auto& instance : model.instances)
            instance.window = windows == Windows::allOpen;

        if ((outcome.failure = rig.check (model)))
            return outcome;

        for (const auto& step : steps)
            if (applies (step, model, rig) && ! take (step, model, rig, outcome))
                break;

        noteWhereTalkEnded (outcome, rig);
        return outcome;
    }

    /** Steps that act on no instance in particular. */
    static bool isGlobal (Kind kind)
    {
        return kind == Kind::keyDown || kind == Kind::keyUp || kind == Kind::noteOn || kind == Kind::noteOff
            || kind == Kind::transport || kind == Kind::mouseUp || kind == Kind::pause;
    }

    /** Removes steps while the same rule still fails (delta debugging), within
        a budget of replays; each replay starts from a fresh process. */
    std::pair<std::vector<Step>, Failure> shrink (std::vector<Step> steps, Failure failure, Windows windows, int budget)
    {
        const auto stillFails = [&] (const std::vector<Step>& candidate) -> std::optional<Outcome>
        {
            auto outcome = replay (candidate, windows);

            if (outcome.failure.has_value() && outcome.failure->rule == failure.rule && outcome.failure->kind == failure.kind)
                return outcome;

            return {};
        };

        // Whole kinds of step first (every window, every snapshot...), then
        // every step on one instance: cheap cuts that often take most steps.
        const auto cutWhere = [&] (const std::function<bool (const Step&)>& cut)
        {
            if (budget <= 0)
                return;

            std::vector<Step> candidate;
            std::copy_if (steps.begin(), steps.end(), std::back_inserter (candidate), [&cut] (const Step& st) { return ! cut (st); });

            if (candidate.size() == steps.size() || candidate.empty())
                return;

            --budget;

            if (auto outcome = stillFails (candidate))
            {
                steps = outcome->steps;
                failure = *outcome->failure;
            }
        };

        for (int k = 0; k < (int) Kind::numKinds; ++k)
            cutWhere ([k] (const Step& st) { return (int) st.kind == k; });

        for (int i = 0; i < numInstances; ++i)
            cutWhere ([i] (const Step& st) { return st.target == i && ! isGlobal (st.kind); });

        size_t granularity = 2;

        while (steps.size() > 1 && budget > 0)
        {
            const auto chunk = (steps.size() + granularity - 1) / granularity;
            bool reduced = false;

            for (size_t start = 0; start < steps.size() && budget > 0; start += chunk)
            {
                std::vector<Step> candidate (steps.begin(), steps.begin() + (std::ptrdiff_t) start);
                candidate.insert (candidate.end(), steps.begin() + (std::ptrdiff_t) juce::jmin (steps.size(), start + chunk), steps.end());
                --budget;

                if (auto outcome = stillFails (candidate))
                {
                    // What the replay took, up to where it failed: skipped steps go too.
                    steps = outcome->steps;
                    failure = *outcome->failure;
                    granularity = juce::jmax ((size_t) 2, granularity - 1);
                    reduced = true;
                    break;
                }
            }

            if (! reduced)
            {
                if (granularity >= steps.size())
                    break;

                granularity = juce::jmin (steps.size(), granularity * 2);
            }
        }

        return { steps, failure };
    }

    /** Walks one seed; on a failure prints the shortest failing walk found. */
    void walkSeed (std::uint32_t seed, int steps, int shrinkBudget)
    {
        disarmedHoldsKept = 0;
        const auto withoutWindows = walksWithoutWindows (seed);
        auto windows = withoutWindows ? Windows::none : Windows::asSteps;
        auto outcome = walk (seed, steps, windows);

        // 8: the same steps with every window open keep to the rules as well, and end alike.
        if (withoutWindows && ! outcome.failure.has_value())
        {
            const auto withWindows = replay (outcome.steps, Windows::allOpen);

            if (withWindows.failure.has_value())
            {
                outcome = withWindows;
                windows = Windows::allOpen;
            }
            else if (withWindows.talk != outcome.talk)
            {
                juce::String ends;

                for (int i = 0; i < numInstances; ++i)
                    ends << instanceName (i) << " " << (outcome.talk[(size_t) i] ? "on" : "off") << "/"
                         << (withWindows.talk[(size_t) i] ? "on" : "off") << " ";

                outcome.failure = Failure { 8, "talk ends differently without and with windows: " + ends, "windows" };
            }
        }

        if (disarmedHoldsKept > 0)
            std::cout << "Seed " << seed << ": " << disarmedHoldsKept << " time(s) a key's talk outlived its"
                      << " capture until the key's release" << std::endl;

        if (! outcome.failure.has_value())
            return;

        auto [shortest, failure] = outcome.failure->rule == 8 ? std::make_pair (outcome.steps, *outcome.failure)
                                                              : shrink (outcome.steps, *outcome.failure, windows, shrinkBudget);

        std::ostringstream text;
        text << "Rule " << failure.rule << " fails: " << failure.message << "\n"
             << "The walk of seed " << seed << (windows == Windows::allOpen ? ", replayed with every window open," : "")
             << " failed at step " << outcome.steps.size() << " of " << steps
             << " (rule " << outcome.failure->rule << ": " << outcome.failure->message << ").\n"
             << "Shortest failing sequence found (" << shortest.size() << " steps; A starts as the Mic Channel,"
             << " B and C as Outputs, D with no function; trigger key " << FakeKeyNames::j << ", trigger note "
             << firstNote << (windows == Windows::allOpen ? "; every window open" : "") << "):\n";

        for (size_t s = 0; s < shortest.size(); ++s)
            text << "  " << (s + 1) << ". " << shortest[s].describe() << "\n";

        juce::StringArray encoded;

        for (const auto& step : shortest)
            encoded.add (step.encode());

        text << "Replay the walk: VARNOCK_WALK_SEED=" << seed << " VARNOCK_WALK_STEPS=" << steps
             << " VarnockTests --gtest_filter=RandomWalkReplayTest.*\n"
             << "Replay the sequence: " << (windows == Windows::allOpen ? "VARNOCK_WALK_WINDOWS=open " : "")
             << "VARNOCK_WALK_SEQUENCE=\"" << encoded.joinIntoString (" ")
             << "\" VarnockTests --gtest_filter=RandomWalkReplayTest.*\n"
             << "(VARNOCK_WALK_TRACE=1 lists every step and what each instance holds after it)";

        ADD_FAILURE() << text.str();
    }
};

TEST_P (RandomWalkTest, EveryStepKeepsTalkGainsLampAndRegistryToTheRules)
{
    const auto seeds = environmentInt ("VARNOCK_WALK_SEEDS_PER_CASE", defaultLimits.seedsPerCase);
    const auto steps = environmentInt ("VARNOCK_WALK_STEPS", defaultLimits.steps);
    const auto budget = environmentInt ("VARNOCK_WALK_SHRINK", defaultLimits.shrinkReplays);

    for (int s = 0; s < seeds; ++s)
    {
        // Fixed seeds: the same walks on every run.
        const auto seed = (std::uint32_t) (1000 + GetParam() * 100 + s);
        SCOPED_TRACE ("seed " + std::to_string (seed));
        walkSeed (seed, steps, budget);
    }
}

INSTANTIATE_TEST_SUITE_P (Seeds, RandomWalkTest, ::testing::Range (0, numCases));

/** Replays the seed given in VARNOCK_WALK_SEED; skipped without it. */
class RandomWalkReplayTest : public RandomWalkTest {};

TEST_F (RandomWalkReplayTest, TheSeedFromTheEnvironment)
{
    if (const auto* sequence = std::getenv ("VARNOCK_WALK_SEQUENCE"))
    {
        std::vector<Step> steps;

        for (const auto& token : juce::StringArray::fromTokens (sequence, " ", ""))
            if (token.isNotEmpty())
            {
                const auto step = Step::decode (token);
                ASSERT_TRUE (step.has_value()) << "not a step: " << token;
                steps.push_back (*step);
            }

        const auto windowsOpen = juce::String (std::getenv ("VARNOCK_WALK_WINDOWS")) == "open";
        const auto outcome = replay (steps, windowsOpen ? Windows::allOpen : Windows::asSteps);

        if (outcome.failure.has_value())
            ADD_FAILURE() << "Rule " << outcome.failure->rule << " fails at step " << outcome.steps.size()
                          << ": " << outcome.failure->message;
        return;
    }

    const auto seed = environmentInt ("VARNOCK_WALK_SEED", -1);

    if (seed < 0)
        GTEST_SKIP() << "set VARNOCK_WALK_SEED (and VARNOCK_WALK_STEPS), or VARNOCK_WALK_SEQUENCE, to replay a walk";

    walkSeed ((std::uint32_t) seed,
              environmentInt ("VARNOCK_WALK_STEPS", defaultLimits.steps),
              environmentInt ("VARNOCK_WALK_SHRINK", 400));
}
