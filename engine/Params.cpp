/*
 * Maps each parameter key to the string that serves as both the parameter's ID and its display
 * name. Params::id looks keys up here with at(). Every enumerator has an entry, so that lookup
 * finds each key.
 */
#include "engine/Params.h"

namespace Params
{
    const std::map<Names, juce::String>& GetParams()
    {
        // A function-local static, built once on the first call. The processor's constructor makes
        // that call early. The pushToTalkModes entry has no parameter made from it.
        static const std::map<Names, juce::String> params {
            { Names::dimLevel,            "Dim Level" },
            { Names::pluginFunction,      "Plugin Function" },
            { Names::talkSection,         "Talk Section" },
            { Names::pushToTalkModes,     "Push To Talk Modes" },
            { Names::pushToTalkSources,   "Push To Talk Sources" },
            { Names::micMutedToggle,      "Mic Muted Toggle" },
            { Names::micMutedLatch,       "Mic Muted Latch" },
            { Names::micMutedAuto,        "Mic Muted Auto" },
            { Names::micMutedAutoRev,     "Mic Muted Auto Rev" },
            { Names::keyboardKeyCode,     "Keyboard Key Code" },
            { Names::keyboardDisplayText, "Keyboard Display Text" },
            { Names::midiDisplayText,     "MIDI Display Text" },
            { Names::midiKeyCode,         "MIDI Key Code" },
            { Names::midiDeviceId,        "MIDI Device ID" },
            { Names::midiDeviceName,      "MIDI Device Name" },
            { Names::compactWindowWidth,  "Compact Window Width" },
            { Names::compactWindowHeight, "Compact Window Height" },
            { Names::menuBarIconVisible,  "Menu Bar Icon Visible" },
            { Names::toolTipsEnabled,     "Tool Tips Enabled" }
        };

        // The reference stays valid for the rest of the process.
        return params;
    }
}
