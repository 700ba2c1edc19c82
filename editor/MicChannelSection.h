#pragma once

#include "editor/DropdownMenus.h"
#include "editor/ParameterAttachments.h"
#include "editor/Switches.h"
#include "editor/TriggerInputBoxes.h"
#include "engine/Params.h"

#include <juce_audio_processors/juce_audio_processors.h>

class VarnockAudioProcessor;

namespace MicChannelSection
{
    /** Holds the push-to-talk button; in the compact view it fills the window. */
    class PTTButtonSection : public juce::Component
    {
    public:
        /** The big button, named and labelled after the parameter it drives. */
        class PushToTalkButton : public juce::TextButton
        {
        public:
            PushToTalkButton();
            ~PushToTalkButton() override;

            void paintButton (juce::Graphics&, bool, bool) override {}

        private:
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

        std::unique_ptr<PushToTalkButton> pushToTalkButton;
        bool isCompact = false;

    private:
        [[maybe_unused]] VarnockAudioProcessor& processor;
        juce::Image compactBackground;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PTTButtonSection)
    };

    /** The row of the four behaviour switches. */
    class ButtonBehaviorModeSection : public juce::Component
    {
    public:
        ButtonBehaviorModeSection (PTTButtonSection& section, VarnockAudioProcessor& processorToUse);
        ~ButtonBehaviorModeSection() override;

        void resized() override;

        Switches toggleSwitch, latchSwitch, autoSwitch, revAutoSwitch;

        int switchRowY = 46;
        int toggleSwitchX = 39, latchSwitchX = 208, autoSwitchX = 359, revAutoSwitchX = 497;
        static constexpr int switchSize = 32;

    private:
        [[maybe_unused]] PTTButtonSection& pttSection;
        [[maybe_unused]] VarnockAudioProcessor& processor;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonBehaviorModeSection)
    };

    /** The strip where the user chooses what presses the push-to-talk button. */
    class TriggerSection : public juce::Component
    {
    public:
        TriggerSection (VarnockAudioProcessor& processorToUse, juce::AudioProcessorValueTreeState& state);
        ~TriggerSection() override;

        void paint (juce::Graphics&) override   {}
        void resized() override                 {}

        /** Shows the box of the chosen source: keyboard box for the keyboard, MIDI box
            and its lock for a MIDI controller, neither for the mouse. */
        void updateTriggerInputBoxVisibility();

        /** Writes the menu's choice to "Push To Talk Sources" now, unless it holds it already. */
        void commitSourceChoice();

        CustomDropdownMenu triggerSourceMenu;
        CustomKeyboardInputBox keyboardInputBox;
        CustomMIDITriggerInputBox midiInputBox;
        juce::ImageComponent lockImage;

    private:
        std::unique_ptr<ComboBoxAttachment> sourceAttachment;
        juce::Image lockedImage, unlockedImage;
        [[maybe_unused]] VarnockAudioProcessor& processor;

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
