#pragma once

#include "editor/DimKnobSlider.h"
#include "editor/FunctionSelection.h"
#include "editor/HeldInputRelease.h"
#include "editor/LevelMeters.h"
#include "editor/MicChannelSection.h"
#include "editor/OutputChannelSection.h"
#include "editor/ParameterAttachments.h"
#include "editor/PresetMenu.h"
#include "editor/SettingsButtons.h"
#include "editor/Switches.h"
#include "editor/ToolTips.h"
#include "engine/Params.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

class VarnockAudioProcessor;

/** The instance's window. It builds every section once and shows one screen at
    a time: function selection, the full or compact Mic Channel view, or the
    Output Channel view. Message thread only. */
class VarnockProcessorEditor : public juce::AudioProcessorEditor,
                               public juce::ComboBox::Listener,
                               public juce::SettableTooltipClient
{
public:
    explicit VarnockProcessorEditor (VarnockAudioProcessor& processorToEdit);
    ~VarnockProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (juce::Component::FocusChangeType) override  {}
    void focusLost (juce::Component::FocusChangeType) override    {}
    void resized() override;
    void comboBoxChanged (juce::ComboBox* menu) override;

    /** Shows the given screen (0 to 3) and gives the window its size. */
    void switchUIState (Params::PluginFunctionChoices screen);

    int getCurrentMode() const noexcept     { return currentMode; }

    /** Shows the trigger that a preset load has just set. */
    void refreshTriggerSectionAfterPresetLoad();

    /** Shows or hides the tool tips of every control. */
    void setToolTipsEnabled (bool shouldBeEnabled);
    bool areToolTipsEnabled() const noexcept    { return toolTips.isEnabled(); }

    static constexpr int functionScreenWidth = 841, functionScreenHeight = 600;
    static constexpr int micScreenWidth = 765, micScreenHeight = 600;
    static constexpr int outputScreenWidth = 452, outputScreenHeight = 600;
    static constexpr int headerHeight = 52;

    // First member: every control registers with it, and it goes last.
    ToolTips toolTips { *this };

private:
    // A click on the editor or on a pop-up menu it opens is handled as it
    // comes, though the user makes no further move.
    HeldInputRelease heldInputRelease { *this };

    VarnockAudioProcessor& audioProcessor;
    int currentMode = Params::none;
    std::map<Params::PluginFunctionChoices, juce::Image> backgroundCache;
    juce::ComponentBoundsConstrainer compactConstrainer;

    // The full screens' size rule: a frame that stays resizable (the Standalone
    // fixes that when the window is made) keeps them at their own size.
    juce::ComponentBoundsConstrainer fixedSizeConstrainer;

public:
    // The sections are reached by the function screen's click areas, the engine's
    // preset task and the tests; the editor alone creates and destroys them.
    std::unique_ptr<SelectFunctionSection> selectFunctionSection;
    std::unique_ptr<PresetMenuPopup> micPresetMenu, outputPresetMenu;
    std::unique_ptr<OutputChannelSection> outputChannelSection;
    std::unique_ptr<MicChannelSection::PTTButtonSection> pttButtonSection;
    std::unique_ptr<MicChannelSection::ButtonBehaviorModeSection> buttonBehaviorModeSection;
    std::unique_ptr<MicChannelSection::TriggerSection> triggerSection;
    DimKnobSlider dimLevelKnob;
    std::shared_ptr<FilmstripFrames> knobFilmstrip;
    std::unique_ptr<LevelMetersGUI::BulbMeter> leftLevelMeter, rightLevelMeter;
    std::unique_ptr<Switches> compactSwitch;
    std::unique_ptr<SettingsButtons> settingsButton;
    std::unique_ptr<TransparentOverlays> transparentOverlays;
    std::unique_ptr<TransparentOverlays::MouseoverArea> levelMeterHoverArea;

private:
    /** Runs its check on the message thread at the attachments' pace while started. */
    class PendingChoiceWait final : private juce::Timer
    {
    public:
        explicit PendingChoiceWait (std::function<void()> checkToRun) : check (std::move (checkToRun)) {}
        ~PendingChoiceWait() override   { stopTimer(); }

        void start()    { startTimer (ParameterAttachment::pollIntervalMs); }
        void stop()     { stopTimer(); }

    private:
        void timerCallback() override   { check(); }

        const std::function<void()> check;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PendingChoiceWait)
    };

    std::unique_ptr<SliderAttachment> dimLevelAttachment;
    std::unique_ptr<ButtonAttachment> compactModeAttachment;
    std::unique_ptr<PTTButtonObserver> pttButtonObserver;
    bool switchingScreens = false;

    // A Mic Channel choice the menu shows before the instance has registered it.
    PendingChoiceWait micRegistrationWait { [this] { followPendingMicChoice(); } };

    void setupCompactModeSwitch();
    void enterOutputChannelScreen();
    void requestKnobFilmstrip();
    void enterMicChannelScreen();
    void enterCompactScreen (int& width, int& height);
    void showPresetMenuOf (int function);
    void loadBackground (Params::PluginFunctionChoices key, const char* data, int size);
    void layOutCompactScreen();
    void storeCompactSize (int width, int height);
    void functionChosen (int index);
    void followPendingMicChoice();
    int screenForFunction (int function) const;
    void applyButtonMouseHandling (int triggerSourceIndex);
    void triggerSourceChosen (int index);
    bool readBoolParameter (const juce::String& parameterID) const;
    int readIntParameter (const juce::String& parameterID) const;
    float rightLevel() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VarnockProcessorEditor)
};
