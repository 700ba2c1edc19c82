#pragma once

#include "triggers/KeyNames.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

/** Stands in for the platform's key names while it exists: a keyboard whose
    keys are the ones listed here, whatever keymap the display has. */
class FakeKeyNames
{
public:
    /** Platform key codes as a US keyboard on X11 has them. */
    static constexpr int j = 44, f9 = 75, left = 113, leftShift = 50, unknown = 254;

    FakeKeyNames()
    {
        KeyNames::setFactoryForTesting ([] { return std::make_unique<Names>(); });
    }

    ~FakeKeyNames()
    {
        KeyNames::setFactoryForTesting (nullptr);
    }

private:
    class Names final : public KeyNames
    {
    public:
        Key find (int platformKeyCode) const override
        {
            static const std::map<int, Key> keys {
                { j,         { 'j',                       "j" } },
                { f9,        { juce::KeyPress::F9Key,     "F9" } },
                { left,      { juce::KeyPress::leftKey,   "Left" } },
                { leftShift, { 0,                         "Shift_L" } },
            };

            const auto found = keys.find (platformKeyCode);
            return found != keys.end() ? found->second : Key {};
        }
    };

    JUCE_DECLARE_NON_COPYABLE (FakeKeyNames)
};
