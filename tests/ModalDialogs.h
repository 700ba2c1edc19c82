#pragma once

#include "TestHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Drives the plug-in's modal dialogs as a user would: finds the one in
    front and answers it with its keyboard shortcuts. */
namespace ModalDialogs
{
    inline juce::AlertWindow* front()
    {
        return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
    }

    /** Waits for an alert window to be in front; null when none comes. */
    inline juce::AlertWindow* waitForFront()
    {
        TestHelpers::pumpUntil ([] { return front() != nullptr; });
        return front();
    }

    /** Waits for an alert window to be in front with the keyboard focus on
        its window: what a user waits for before typing into it. Under a
        window manager the manager hands the focus over a while after the
        window shows. Null when none comes. */
    inline juce::AlertWindow* waitForFocusedFront()
    {
        const auto focused = []
        {
            auto* window = front();
            auto* peer = window != nullptr ? window->getPeer() : nullptr;
            return peer != nullptr && peer->isFocused();
        };

        return TestHelpers::pumpUntil (focused, 10000) ? front() : nullptr;
    }

    /** Presses a key in the window in front and waits for it to go. */
    inline bool press (const juce::KeyPress& key)
    {
        juce::Component::SafePointer<juce::AlertWindow> window (front());

        if (window == nullptr || ! static_cast<juce::Component&> (*window).keyPressed (key))
            return false;

        return TestHelpers::pumpUntil ([&window] { return window == nullptr; });
    }

    inline bool pressReturn()   { return press (juce::KeyPress (juce::KeyPress::returnKey)); }
    inline bool pressEscape()   { return press (juce::KeyPress (juce::KeyPress::escapeKey)); }

    /** Closes whatever dialogs a test left open. */
    inline void dismissAll()
    {
        for (int i = 0; i < 10 && front() != nullptr; ++i)
            pressEscape();
    }
}
