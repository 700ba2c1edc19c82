#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

namespace Params
{
    /** The parameter keys. Key 3 has a table entry but no parameter: the button
        behaviour lives in the four "Mic Muted" switches. */
    enum class Names
    {
        dimLevel = 0,
        pluginFunction,
        talkSection,
        pushToTalkModes,
        pushToTalkSources,
        micMutedToggle,
        micMutedLatch,
        micMutedAuto,
        micMutedAutoRev,
        keyboardKeyCode,
        keyboardDisplayText,
        midiDisplayText,
        midiKeyCode,
        midiDeviceId,
        midiDeviceName,
        compactWindowWidth,
        compactWindowHeight,
        menuBarIconVisible,
        toolTipsEnabled
    };

    /** Key to parameter ID; the ID doubles as the display name. */
    const std::map<Names, juce::String>& GetParams();

    /** Convenience for the common lookup. */
    inline const juce::String& id (Names key) { return GetParams().at (key); }

    /** The only parameter that has no key. */
    inline const char* const compactModeId = "CompactMode";

    /** An instance's function; 3 is the compact view of a Mic Channel, used by
        the editor's screen switching and accepted by the Mic tests. */
    enum PluginFunctionChoices
    {
        none = 0,
        micChannel = 1,
        outputChannel = 2,
        micChannelCompact = 3
    };

    /** A parameter's value as an integer. The widest integer parameters end at
        2147483647, which their float rounds up to 2^31: a plain cast of that is
        undefined, so values beyond either end saturate (and NaN reads 0). */
    inline int toInt (float value) noexcept
    {
        if (value != value)
            return 0;

        return (int) juce::jlimit (-2147483648.0, 2147483647.0, (double) value);
    }

    inline bool isMicFunction (int function) noexcept
    {
        return function == micChannel || function == micChannelCompact;
    }

    /** Told on the message thread whenever the Auto/RevAuto passing state changes. */
    class AudioPassingStateObserver
    {
    public:
        virtual ~AudioPassingStateObserver() = default;
        virtual void onAudioPassingStateChanged (bool passing) = 0;
    };
}

/** The processor's mirror of "Push To Talk Sources". */
enum class TriggerSource
{
    mouse = 0,
    keyboard = 1,
    midiController = 2
};

/** The Mic Channel's button behaviour, derived from the four "Mic Muted" switches. */
enum class MuteChoice
{
    toggle = 0,
    latch = 1,
    autoMode = 2,
    revAutoMode = 3
};

inline bool isAutomatic (MuteChoice choice) noexcept
{
    return choice == MuteChoice::autoMode || choice == MuteChoice::revAutoMode;
}

/** The one order in which the switches decide the behaviour, whoever reads
    them: a host may set two at once, and every trigger must then agree. */
inline MuteChoice muteChoiceFromSwitches (bool autoOn, bool revAutoOn, bool toggleOn, bool latchOn) noexcept
{
    if (autoOn)     return MuteChoice::autoMode;
    if (revAutoOn)  return MuteChoice::revAutoMode;
    if (toggleOn)   return MuteChoice::toggle;
    if (latchOn)    return MuteChoice::latch;

    return MuteChoice::toggle;
}
