#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

/** Keeps a control and a host parameter in step, as the framework's attachments
    do, but never posts a message from the thread that changed the parameter:
    hosts automate on their render thread, which must not lock or post. A change
    made on the message thread reaches the control at once; one made elsewhere is
    only marked, and the message thread picks it up on its next timer tick. */
class ParameterAttachment : private juce::AudioProcessorParameter::Listener
{
public:
    /** The callback gets the parameter's value in its own units, on the message thread. */
    ParameterAttachment (juce::RangedAudioParameter& parameterToFollow, std::function<void (float)> onParameterChanged);
    ~ParameterAttachment() override;

    /** Gives the control the parameter's current value. */
    void sendInitialUpdate();

    /** Writes the value inside its own change gesture, unless the parameter holds it already. */
    void setValueAsCompleteGesture (float newValue);

    void beginGesture();
    void setValueAsPartOfGesture (float newValue);
    void endGesture();

    juce::RangedAudioParameter& getParameter() const noexcept  { return parameter; }

    static constexpr int pollIntervalMs = 10;

private:
    void parameterValueChanged (int, float) override;
    void parameterGestureChanged (int, bool) override {}
    void deliver();

    /** One timer polls every attachment of the process: a timer each would wake
        the message thread at as many moments as there are controls. */
    class Poller;
    void poll();
    bool holds (float newValue) const;

    juce::RangedAudioParameter& parameter;
    const std::function<void (float)> setControl;
    std::atomic<bool> changedOffMessageThread { false };
    juce::SharedResourcePointer<Poller> poller;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ParameterAttachment)
};

/** A slider that shows and sets a parameter, with the parameter's range and texts. */
class SliderAttachment : private juce::Slider::Listener
{
public:
    SliderAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::Slider& sliderToControl);
    ~SliderAttachment() override;

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override    { attachment.beginGesture(); }
    void sliderDragEnded (juce::Slider*) override      { attachment.endGesture(); }
    void setValue (float newValue);

    juce::Slider& slider;
    ParameterAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderAttachment)
};

/** A combo box whose item index is a choice parameter's index. */
class ComboBoxAttachment : private juce::ComboBox::Listener
{
public:
    ComboBoxAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::ComboBox& menuToControl);
    ~ComboBoxAttachment() override;

    /** Writes the menu's choice to the parameter in a gesture now, unless it holds it. */
    void commitSelection();

private:
    void comboBoxChanged (juce::ComboBox*) override;
    void setValue (float newValue);

    juce::ComboBox& comboBox;
    ParameterAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboBoxAttachment)
};

/** A toggle button that shows and sets a boolean parameter. */
class ButtonAttachment : private juce::Button::Listener
{
public:
    ButtonAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID, juce::Button& buttonToControl);
    ~ButtonAttachment() override;

private:
    void buttonClicked (juce::Button*) override;
    void setValue (float newValue);

    juce::Button& button;
    ParameterAttachment attachment;
    bool ignoreCallbacks = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ButtonAttachment)
};
