/*
 * Binds sliders, combo boxes and buttons to processor parameters in both directions. Each
 * ParameterAttachment listens to its parameter: a change made on the message thread reaches the
 * control's setter at once, while a change from any other thread only raises an atomic flag that a
 * timer-driven Poller checks and delivers on the message thread. Edits made in a control go back
 * through the attachment's write methods, which skip values the parameter already holds. Each
 * wrapper sets a flag while it pushes a parameter value into its control, so that push is not
 * written back as a user edit.
 */
#include "editor/ParameterAttachments.h"

#include "engine/MessageThread.h"

#include <algorithm>
#include <vector>

namespace
{
    juce::RangedAudioParameter& parameterOf (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID)
    {
        auto* parameter = state.getParameter (parameterID);

        // Every attachment is made for a parameter of the layout; a missing one is
        // a programming error, not something a user or a file can cause.
        jassert (parameter != nullptr);
        return *parameter;
    }
}

//==============================================================================
/** Attachments are made and destroyed on the message thread, where the timer
    runs too, so the list needs no lock. */
class ParameterAttachment::Poller : private juce::Timer
{
public:
    Poller()           { startTimer (ParameterAttachment::pollIntervalMs); }
    ~Poller() override { stopTimer(); }

    void add (ParameterAttachment* attachment)     { attachments.push_back (attachment); }

    void remove (ParameterAttachment* attachment)
    {
        // Erase-remove drops every entry equal to the pointer, so a destroyed attachment is never
        // polled again.
        attachments.erase (std::remove (attachments.begin(), attachments.end(), attachment), attachments.end());
    }

private:
    void timerCallback() override
    {
        // A host may have moved the loop here since the last tick: the
        // controls told below then take the direct path at once.
        MessageThread::rememberIfCurrent();

        // A control's update may close a window and take attachments with it.
        const auto snapshot = attachments;

        // The snapshot is walked, but only attachments still in the live list are polled, so one
        // removed by an earlier poll in this tick is skipped and not called after destruction.
        for (auto* attachment : snapshot)
            if (std::find (attachments.begin(), attachments.end(), attachment) != attachments.end())
                attachment->poll();
    }

    std::vector<ParameterAttachment*> attachments;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Poller)
};

// The constructor registers with the parameter and the poller but leaves the control alone; the
// wrapper calls sendInitialUpdate once its own setup is done.
ParameterAttachment::ParameterAttachment (juce::RangedAudioParameter& parameterToFollow,
                                          std::function<void (float)> onParameterChanged)
    : parameter (parameterToFollow),
      setControl (std::move (onParameterChanged))
{
    MessageThread::rememberIfCurrent();
    parameter.addListener (this);
    poller->add (this);
}

ParameterAttachment::~ParameterAttachment()
{
    poller->remove (this);
    parameter.removeListener (this);
}

void ParameterAttachment::sendInitialUpdate()
{
    deliver();
}

bool ParameterAttachment::holds (float newValue) const
{
    // The comparison uses normalised values and exact float equality: with a range of 0 to 10, a
    // newValue of 5 becomes 0.5 and matches only a stored 0.5.
    return std::equal_to<float>() (parameter.getValue(), parameter.convertTo0to1 (newValue));
}

void ParameterAttachment::setValueAsCompleteGesture (float newValue)
{
    // An unchanged value opens no gesture, so setting a control to its current state sends nothing
    // to the host.
    if (holds (newValue))
        return;

    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (newValue));
    parameter.endChangeGesture();
}

void ParameterAttachment::beginGesture()
{
    parameter.beginChangeGesture();
}

void ParameterAttachment::setValueAsPartOfGesture (float newValue)
{
    // No gesture is opened here; beginGesture and endGesture bracket these writes when a caller
    // wants one.
    if (! holds (newValue))
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (newValue));
}

void ParameterAttachment::endGesture()
{
    parameter.endChangeGesture();
}

void ParameterAttachment::parameterValueChanged (int, float)
{
    if (MessageThread::isCurrent())
    {
        // The flag is cleared because deliver reads the parameter's current value, which already
        // includes any change still pending from another thread.
        changedOffMessageThread = false;
        deliver();
        return;
    }

    // Render thread or a host thread: no lock, no post, no allocation.
    changedOffMessageThread = true;
}

void ParameterAttachment::poll()
{
    // exchange reads and clears the flag in one step, so a change arriving during delivery raises
    // it again and is delivered on the next tick.
    if (changedOffMessageThread.exchange (false))
        deliver();
}

void ParameterAttachment::deliver()
{
    if (setControl != nullptr)
        setControl (parameter.convertFrom0to1 (parameter.getValue()));
}

//==============================================================================
SliderAttachment::SliderAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                                    juce::Slider& sliderToControl)
    : slider (sliderToControl),
      attachment (parameterOf (state, parameterID), [this] (float f) { setValue (f); })
{
    auto& parameter = attachment.getParameter();

    // Both text lambdas capture the parameter by reference and go through its own text conversion,
    // so the slider shows and parses exactly what the host shows.
    slider.valueFromTextFunction = [&parameter] (const juce::String& text)
    {
        return (double) parameter.convertFrom0to1 (parameter.getValueForText (text));
    };

    slider.textFromValueFunction = [&parameter] (double value)
    {
        return parameter.getText (parameter.convertTo0to1 ((float) value), 0);
    };

    slider.setDoubleClickReturnValue (true, parameter.convertFrom0to1 (parameter.getDefaultValue()));

    // The slider works in the parameter's own units and steps.
    auto range = parameter.getNormalisableRange();
    // Each lambda copies the parameter's range and swaps in the start and end it is given, so the
    // skew and snapping follow the slider's limits if they change.
    juce::NormalisableRange<double> sliderRange ((double) range.start, (double) range.end,
        [range] (double start, double end, double normalised) mutable
        {
            range.start = (float) start; range.end = (float) end;
            return (double) range.convertFrom0to1 ((float) normalised);
        },
        [range] (double start, double end, double value) mutable
        {
            range.start = (float) start; range.end = (float) end;
            return (double) range.convertTo0to1 ((float) value);
        },
        [range] (double start, double end, double value) mutable
        {
            range.start = (float) start; range.end = (float) end;
            return (double) range.snapToLegalValue ((float) value);
        });

    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    // The initial value goes in and the slider's valueChanged hook runs before the listener is
    // added, so neither writes anything back to the parameter.
    attachment.sendInitialUpdate();
    slider.valueChanged();
    slider.addListener (this);
}

SliderAttachment::~SliderAttachment()
{
    slider.removeListener (this);
}

void SliderAttachment::setValue (float newValue)
{
    // The slider notifies its listeners synchronously, so the flag is still set when
    // sliderValueChanged runs and the pushed value is not written back.
    const juce::ScopedValueSetter<bool> svs (ignoreCallbacks, true);
    slider.setValue (newValue, juce::sendNotificationSync);
}

void SliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (! ignoreCallbacks)
        attachment.setValueAsPartOfGesture ((float) slider.getValue());
}

//==============================================================================
ComboBoxAttachment::ComboBoxAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                                        juce::ComboBox& menuToControl)
    : comboBox (menuToControl),
      attachment (parameterOf (state, parameterID), [this] (float f) { setValue (f); })
{
    attachment.sendInitialUpdate();
    comboBox.addListener (this);
}

ComboBoxAttachment::~ComboBoxAttachment()
{
    comboBox.removeListener (this);
}

void ComboBoxAttachment::setValue (float newValue)
{
    const auto normalised = attachment.getParameter().convertTo0to1 (newValue);
    // The items are taken as evenly spread over the range: with three items, a normalised 0.5
    // gives round(0.5 × 2) = 1.
    const auto index = juce::roundToInt (normalised * (float) (comboBox.getNumItems() - 1));

    // Reselecting the current item is skipped, so no change notification goes out.
    if (index == comboBox.getSelectedItemIndex())
        return;

    const juce::ScopedValueSetter<bool> svs (ignoreCallbacks, true);
    comboBox.setSelectedItemIndex (index, juce::sendNotificationSync);
}

void ComboBoxAttachment::commitSelection()
{
    const auto numItems = comboBox.getNumItems();
    const auto selected = (float) comboBox.getSelectedItemIndex();

    // No selection gives index -1, and then nothing is written.
    if (selected < 0.0f)
        return;

    // This mirrors setValue: index 1 of three items gives 0.5, and a menu with a single item
    // always writes 0.
    const auto normalised = numItems > 1 ? selected / (float) (numItems - 1) : 0.0f;
    attachment.setValueAsCompleteGesture (attachment.getParameter().convertFrom0to1 (normalised));
}

void ComboBoxAttachment::comboBoxChanged (juce::ComboBox*)
{
    if (! ignoreCallbacks)
        commitSelection();
}

//==============================================================================
ButtonAttachment::ButtonAttachment (juce::AudioProcessorValueTreeState& state, const juce::String& parameterID,
                                    juce::Button& buttonToControl)
    : button (buttonToControl),
      attachment (parameterOf (state, parameterID), [this] (float f) { setValue (f); })
{
    attachment.sendInitialUpdate();
    button.addListener (this);
}

ButtonAttachment::~ButtonAttachment()
{
    button.removeListener (this);
}

void ButtonAttachment::setValue (float newValue)
{
    const juce::ScopedValueSetter<bool> svs (ignoreCallbacks, true);
    // Any value of 0.5 or more turns the button on.
    button.setToggleState (newValue >= 0.5f, juce::sendNotificationSync);
}

void ButtonAttachment::buttonClicked (juce::Button*)
{
    // A click writes 1 or 0 as a complete gesture; a click that leaves the parameter's value
    // unchanged sends nothing.
    if (! ignoreCallbacks)
        attachment.setValueAsCompleteGesture (button.getToggleState() ? 1.0f : 0.0f);
}
