#pragma once

#include "editor/CustomFontsLookAndFeel.h"
#include "engine/Params.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/** The trigger boxes' colours: the palette's text colour for the label and its
    text editor, as every custom look of the editor has them. */
class CustomInputBoxLookAndFeel : public CustomFontsLookAndFeel
{
public:
    CustomInputBoxLookAndFeel();
    ~CustomInputBoxLookAndFeel() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomInputBoxLookAndFeel)
};

/** The box that shows and learns the keyboard trigger key. A click on its lock
    starts learning; while learning, the next key pressed in the box, or the
    key the system-wide capture learns, is shown, stored for display and locks
    the box again. A second click on the lock ends learning and puts the
    previous text back.

    A key is shown by the framework's key code, stored up to 255 in "Keyboard
    Display Text"; a key stored as 255 (the framework's codes above it: F
    keys, arrows, ...) is named from the trigger's own "Keyboard Key Code". */
class CustomKeyboardInputBox : public juce::Label
{
public:
    explicit CustomKeyboardInputBox (juce::AudioProcessorValueTreeState* state = nullptr);
    ~CustomKeyboardInputBox() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    /** The framework's description of a key code alone; empty for 0. */
    static juce::String textForKeyCode (int frameworkCode);

    /** The text for a platform key code, as the framework names the same key,
        or else as the platform does. */
    static juce::String textForPlatformKeyCode (int platformKeyCode);

    /** The display code a key is stored under: 0 to 255. */
    static int displayCodeFor (int frameworkCode);

    /** The text for the stored key; empty when none is stored. */
    juce::String textForStoredKey() const;

    /** Shows the stored key, when one is stored. */
    void showStoredKey();

    /** The key capture has learned this platform key code while the box was
        learning: shown, stored for display and locked, as a key pressed in
        the box would be. */
    void learnPlatformKey (int platformKeyCode);

    bool isLocked() const noexcept                  { return locked; }

    /** Locks the box without a key; learning, if any, is over. */
    void setLocked (bool shouldBeLocked);

    juce::Rectangle<int> getLockArea() const noexcept  { return lockArea; }

    /** Called after every click on the lock, locking and unlocking alike. */
    std::function<void()> onLockClicked;

    /** Called when a key has been learned and the box locked again. */
    std::function<void()> onKeyLearned;

private:
    void learn (int displayCode, const juce::String& text);
    void placeText();

    juce::Image background;
    juce::AudioProcessorValueTreeState* apvts;
    juce::Image lockedImage, unlockedImage;
    bool locked = true;
    juce::Rectangle<int> lockArea;
    juce::String textBeforeLearning;
    CustomInputBoxLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomKeyboardInputBox)
};

/** The box that shows, learns or takes a typed MIDI trigger note. */
class CustomMIDITriggerInputBox : public juce::Label
{
public:
    CustomMIDITriggerInputBox();
    ~CustomMIDITriggerInputBox() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Lets note text through and turns a lone "a" into the any-note shortcut. */
    class MidiInputFilter : public juce::TextEditor::InputFilter
    {
    public:
        explicit MidiInputFilter (CustomMIDITriggerInputBox& ownerBox);
        juce::String filterNewText (juce::TextEditor& textEditor, const juce::String& newText) override;

    private:
        juce::Component::SafePointer<CustomMIDITriggerInputBox> owner;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiInputFilter)
    };

    /** Called by the filter's any-note shortcut. */
    std::function<void()> onAnyNote;

    bool useMidiFilter = false;

protected:
    void editorShown (juce::TextEditor* textEditor) override;

private:
    juce::Image background;
    CustomInputBoxLookAndFeel lookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CustomMIDITriggerInputBox)
};
