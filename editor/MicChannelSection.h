#pragma once

#include "editor/DropdownMenus.h"
#include "editor/ParameterAttachments.h"
#include "editor/Switches.h"
#include "editor/TriggerInputBoxes.h"
#include "engine/Params.h"
#include "triggers/MidiTriggerListener.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <string>

class VarnockAudioProcessor;

namespace MicChannelSection
{
    /** Holds the push-to-talk button; in the compact view it fills the window
        and paints the compact background behind the button. */
    class PTTButtonSection : public juce::Component
    {
    public:
        /** The big button. It engages talk in the way the current behaviour
            asks and shows what the microphone does. The status lamp is lit by
            the processor, from talk itself: never from how the button looks. */
        class PushToTalkButton : public juce::TextButton
        {
        public:
            PushToTalkButton (juce::AudioProcessorValueTreeState& state, const juce::String& parameterIDToUse);
            ~PushToTalkButton() override;

            void mouseEnter (const juce::MouseEvent& e) override;
            void mouseExit (const juce::MouseEvent& e) override;
            void mouseDown (const juce::MouseEvent& e) override;
            void mouseUp (const juce::MouseEvent& e) override;
            bool keyPressed (const juce::KeyPress& key) override;
            void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

            void setButtonImages (const juce::Image& up, const juce::Image& hover, const juce::Image& down);

            /** True: a click flips talk (Latch); false: the button is momentary. */
            void setLatching (bool shouldLatch);
            bool isLatching() const noexcept             { return latching; }

            /** Ends a press whose release will not arrive (the window closes, the
                button goes): talk and the gesture it opened are closed. */
            void releaseActivePress();

            /** The Auto/RevAuto passing state changed: show it. */
            void passingStateChanged (bool passing);

            enum class Face { none, up, hover, down };

            /** The image the button draws now. */
            Face getShownFace() const;

            enum class Caption { none, open, muted };

            /** The status caption ("MIC OPEN", "MIC MUTED") the button draws
                over its face now; none while the face is too small for it to
                be read. */
            Caption getShownCaption() const;

            /** Whether the button shows its pressed face: the microphone open,
                or, in Toggle and Latch, the mouse holding the button. */
            bool showsOn() const;

            /** What the caption says, as the lamp does: talk in Toggle and
                Latch, the microphone passing in Auto and RevAuto. A held
                button's pressed look is no part of it. */
            bool showsMicOpen() const;

            bool isHoverOverlayShown() const noexcept    { return hoverShown; }

        private:
            /** What a press began, so its release finishes exactly that, whatever
                the behaviour has become meanwhile. */
            enum class Press { none, momentary, automatic, latchClick };

            VarnockAudioProcessor* getProcessor() const;
            MuteChoice currentChoice() const;
            const juce::Image& imageOf (Face face) const;
            void setTalk (float value);
            void holdBegan();
            void endHold();
            void notifyPassingObservers();

            bool hoverShown = false;
            juce::AudioProcessorValueTreeState& apvts;
            const juce::String parameterID;
            bool latching = true;
            juce::Image upImage, hoverImage, downImage;
            juce::Image statusMutedImage, statusOpenImage, statusMutedHeldImage;
            bool imagesSet = false;
            std::unique_ptr<juce::ImageComponent> hoverOverlay;
            Press activePress = Press::none;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PushToTalkButton)
        };

        explicit PTTButtonSection (VarnockAudioProcessor& processorToUse);
        ~PTTButtonSection() override;

        void paint (juce::Graphics& g) override;
        void resized() override;

        /** The full view's place: 788 x 405 centred in the section. */
        void placeButtonForFullView();

        /** The compact view's place: the largest box of the compact ratio that fits,
            within the compact size limits, at 95 %, centred. */
        void placeButtonForCompactView();

        static juce::Rectangle<int> compactButtonBounds (int width, int height);

        /** The button's pictures and the compact background (some 20 MB once
            decoded) come in when a Mic Channel screen is first shown, not with
            the window: taken from the decode that `preloadImages` asked for,
            waited for if it is under way. */
        void loadImages();

        /** Asks for those pictures to be decoded off the message thread. */
        static void preloadImages();

        std::unique_ptr<PushToTalkButton> pushToTalkButton;
        bool isCompact = false;

    private:
        VarnockAudioProcessor& processor;
        std::unique_ptr<ButtonAttachment> talkAttachment;
        juce::Image compactBackground;
        std::map<std::string, juce::Image> buttonImages;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PTTButtonSection)
    };

    /** The row of the four behaviour switches: Toggle and Latch choose how the
        button works, Auto and RevAuto hand the choice to the host transport.

        A click writes the switch's parameter and, for Auto and RevAuto, the
        switches it excludes; the processor follows the parameters into its
        Auto/RevAuto mode, wherever a change comes from. Changes made elsewhere
        only change what the row shows, so an open window never rewrites what a
        host, a preset or a restored state set. */
    class ButtonBehaviorModeSection : public juce::Component,
                                      private juce::Button::Listener
    {
    public:
        ButtonBehaviorModeSection (PTTButtonSection& section, VarnockAudioProcessor& processorToUse);
        ~ButtonBehaviorModeSection() override;

        void paint (juce::Graphics&) override    {}
        void resized() override;

        /** Shows the parameters and the mode, makes the button momentary or
            latching, and bars Latch under Auto or RevAuto. Any thread: off the
            message thread it moves there. */
        void updateLatchSwitchVisualState();

        Switches toggleSwitch, latchSwitch, autoSwitch, revAutoSwitch;

        int switchRowY = 46;
        int toggleSwitchX = 39, latchSwitchX = 208, autoSwitchX = 359, revAutoSwitchX = 497;
        static constexpr int switchSize = 32;

    private:
        void buttonClicked (juce::Button* button) override;
        void automaticSwitchClicked (Switches& clicked);
        void writeSwitch (Params::Names key, bool on);
        bool parameterIsOn (Params::Names key) const;
        void showSwitchStates();
        void loadSwitchImages (Switches& aSwitch, const juce::String& name);

        PTTButtonSection* pttSection;
        VarnockAudioProcessor& processor;
        std::unique_ptr<ParameterAttachment> toggleAttachment, latchAttachment, autoAttachment, revAutoAttachment;
        std::map<std::string, juce::Image> switchImages;
        bool isInitialising = true;
        bool isUpdatingButtons = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonBehaviorModeSection)
    };

    /** The strip where the user chooses what presses the push-to-talk button and
        learns the keyboard key or the MIDI note that does. */
    class TriggerSection : public juce::Component,
                           public MidiTriggerListener
    {
    public:
        TriggerSection (VarnockAudioProcessor& processorToUse, juce::AudioProcessorValueTreeState& state);

        /** An unfinished learn is abandoned: the stored trigger is put back. */
        ~TriggerSection() override;

        void mouseUp (const juce::MouseEvent& e) override;
        void paint (juce::Graphics&) override   {}
        void resized() override                 {}

        void onTriggerNoteOn (int note, const juce::String& deviceIdentifier, const juce::String& deviceName) override;
        void onTriggerNoteOff (int note, const juce::String& deviceIdentifier, const juce::String& deviceName) override;

        /** Shows the box of the chosen source: keyboard box for the keyboard, MIDI box
            and its lock for a MIDI controller, neither for the mouse. */
        void updateTriggerInputBoxVisibility();
        void handleMIDIVisibility();
        void handleKeyboardVisibility();

        /** Stores the note as the trigger: box text, processor, MIDI filter and
            the two note parameters. -1 is any note. */
        void setMidiTriggerNote (int note);

        /** Shows the trigger a preset load has just set. */
        void refreshAfterPresetLoad();

        /** Writes the menu's choice to "Push To Talk Sources" now, unless it holds it already. */
        void commitSourceChoice();

        /** Ends a MIDI learn without a note: the stored note and device filter
            the input again and the box shows the stored note. */
        void cancelMidiLearn();

        bool isMidiLocked() const noexcept      { return isLocked; }
        int getCurrentMidiNote() const noexcept { return currentMidiNote; }

        /** A typed note: "60" or "60 (C3)"; -1 when the text holds no note 0 to 127. */
        static int parseTypedNote (const juce::String& text);

        /** "60 (C3)": the number and its name with middle C in octave 3. */
        static juce::String noteText (int note);

        CustomDropdownMenu triggerSourceMenu;
        CustomKeyboardInputBox keyboardInputBox;
        CustomMIDITriggerInputBox midiInputBox;
        juce::ImageComponent lockImage;

    private:
        void onMidiTextCommitted();
        void onAnyNoteChosen();
        void onSourceChanged();
        void onKeyCodeChanged (int keyCode);
        void lockMidiBox();
        void learnNote (int note, const juce::String& deviceIdentifier, const juce::String& deviceName);
        void writeNoteParameter (Params::Names key, int note);
        int storedMidiNote() const;

        std::unique_ptr<ComboBoxAttachment> sourceAttachment;
        std::unique_ptr<ParameterAttachment> keyCodeAttachment;
        juce::Image lockedImage, unlockedImage;
        VarnockAudioProcessor& processor;
        juce::AudioProcessorValueTreeState& apvts;
        bool isLocked = true;
        int currentMidiNote = -1;

        /** The keyboard lock was opened and the key capture has not yet stored a key. */
        bool awaitingCapturedKey = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TriggerSection)
    };
}

/** Makes the push-to-talk button show whether the Mic Channel's audio passes
    while Auto or RevAuto decides it. */
class PTTButtonObserver : public Params::AudioPassingStateObserver
{
public:
    explicit PTTButtonObserver (MicChannelSection::PTTButtonSection* sectionToShowOn);
    ~PTTButtonObserver() override;

    void onAudioPassingStateChanged (bool passing) override;

private:
    MicChannelSection::PTTButtonSection* section;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PTTButtonObserver)
};
