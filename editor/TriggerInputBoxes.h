#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The box that shows and learns the keyboard trigger key. */
class CustomKeyboardInputBox : public juce::Label
{
public:
    CustomKeyboardInputBox() = default;
    ~CustomKeyboardInputBox() override = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomKeyboardInputBox)
};

/** The box that shows, learns or takes a typed MIDI trigger note. */
class CustomMIDITriggerInputBox : public juce::Label
{
public:
    CustomMIDITriggerInputBox() = default;
    ~CustomMIDITriggerInputBox() override = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomMIDITriggerInputBox)
};
