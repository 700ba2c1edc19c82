#include "editor/MicChannelSection.h"

#include "BinaryData.h"
#include "engine/MessageThread.h"
#include "engine/PluginProcessor.h"

namespace MicChannelSection
{
    using Names = Params::Names;

    ButtonBehaviorModeSection::ButtonBehaviorModeSection (PTTButtonSection& section, VarnockAudioProcessor& processorToUse)
        : pttSection (&section),
          processor (processorToUse)
    {
        switchImages["on"]      = juce::ImageCache::getFromMemory (BinaryData::switchOn_png,      BinaryData::switchOn_pngSize);
        switchImages["off"]     = juce::ImageCache::getFromMemory (BinaryData::switchOff_png,     BinaryData::switchOff_pngSize);
        switchImages["cantUse"] = juce::ImageCache::getFromMemory (BinaryData::switchCantUse_png, BinaryData::switchCantUse_pngSize);

        for (auto* sw : { &toggleSwitch, &latchSwitch, &autoSwitch, &revAutoSwitch })
            addAndMakeVisible (*sw);

        loadSwitchImages (toggleSwitch, "Toggle");
        loadSwitchImages (latchSwitch, "Latch");
        loadSwitchImages (autoSwitch, "Auto");
        loadSwitchImages (revAutoSwitch, "AutoRev");

        toggleSwitch.setRadioGroupId (1);
        latchSwitch.setRadioGroupId (1);

        for (auto* sw : { &toggleSwitch, &latchSwitch, &autoSwitch, &revAutoSwitch })
            sw->addListener (this);

        // The attachments only show: a change made elsewhere never runs the
        // click handler, so an open window neither writes parameters nor moves
        // the mode in answer to a host, a preset or a restored state.
        const auto attach = [this] (Names key)
        {
            auto* parameter = processor.apvts.getParameter (Params::id (key));
            jassert (parameter != nullptr);
            return std::make_unique<ParameterAttachment> (*parameter, [this] (float) { updateLatchSwitchVisualState(); });
        };

        toggleAttachment  = attach (Names::micMutedToggle);
        latchAttachment   = attach (Names::micMutedLatch);
        autoAttachment    = attach (Names::micMutedAuto);
        revAutoAttachment = attach (Names::micMutedAutoRev);

        updateLatchSwitchVisualState();
        isInitialising = false;
    }

    ButtonBehaviorModeSection::~ButtonBehaviorModeSection()
    {
        for (auto* sw : { &toggleSwitch, &latchSwitch, &autoSwitch, &revAutoSwitch })
            sw->removeListener (this);
    }

    void ButtonBehaviorModeSection::loadSwitchImages (Switches& aSwitch, const juce::String&)
    {
        aSwitch.setImages (switchImages["on"], switchImages["off"]);
    }

    void ButtonBehaviorModeSection::resized()
    {
        toggleSwitch.setBounds  (toggleSwitchX,  switchRowY, switchSize, switchSize);
        latchSwitch.setBounds   (latchSwitchX,   switchRowY, switchSize, switchSize);
        autoSwitch.setBounds    (autoSwitchX,    switchRowY, switchSize, switchSize);
        revAutoSwitch.setBounds (revAutoSwitchX, switchRowY, switchSize, switchSize);
    }

    bool ButtonBehaviorModeSection::parameterIsOn (Names key) const
    {
        if (auto* parameter = processor.apvts.getParameter (Params::id (key)))
            return parameter->getValue() >= 0.5f;

        return false;
    }

    void ButtonBehaviorModeSection::writeSwitch (Names key, bool on)
    {
        auto* parameter = processor.apvts.getParameter (Params::id (key));

        if (parameter == nullptr || (parameter->getValue() >= 0.5f) == on)
            return;

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (on ? 1.0f : 0.0f);
        parameter->endChangeGesture();
    }

    void ButtonBehaviorModeSection::buttonClicked (juce::Button* button)
    {
        if (isUpdatingButtons || isInitialising)
            return;

        // The framework tells the radio partner going off first; the switch
        // going on follows and writes both.
        if ((button == &toggleSwitch || button == &latchSwitch) && ! button->getToggleState())
            return;

        {
            const juce::ScopedValueSetter<bool> updating (isUpdatingButtons, true);

            // Each branch follows the switch's new state.
            if (button == &toggleSwitch)
            {
                writeSwitch (Names::micMutedLatch, false);
                writeSwitch (Names::micMutedToggle, true);
            }
            else if (button == &latchSwitch)
            {
                writeSwitch (Names::micMutedToggle, false);
                writeSwitch (Names::micMutedLatch, true);
            }
            else if (button == &autoSwitch)
            {
                automaticSwitchClicked (autoSwitch);
            }
            else if (button == &revAutoSwitch)
            {
                automaticSwitchClicked (revAutoSwitch);
            }
        }

        updateLatchSwitchVisualState();
    }

    void ButtonBehaviorModeSection::automaticSwitchClicked (Switches& clicked)
    {
        const auto ownKey   = &clicked == &autoSwitch ? Names::micMutedAuto : Names::micMutedAutoRev;
        const auto otherKey = &clicked == &autoSwitch ? Names::micMutedAutoRev : Names::micMutedAuto;

        if (! clicked.getToggleState())
        {
            // Off means no automatic mode at all, even when a state left both on.
            writeSwitch (otherKey, false);
            writeSwitch (ownKey, false);
            return;
        }

        // The other one goes first, so the mode moves straight to the clicked one.
        writeSwitch (otherKey, false);
        writeSwitch (ownKey, true);

        // Toggle stays selected underneath: when the automatic mode ends, the
        // button is momentary.
        writeSwitch (Names::micMutedLatch, false);
        writeSwitch (Names::micMutedToggle, true);
    }

    void ButtonBehaviorModeSection::updateLatchSwitchVisualState()
    {
        if (MessageThread::isCurrent())
        {
            showSwitchStates();
            return;
        }

        // Made under the framework's lock on a host's thread, or on a message
        // thread that no message of ours has run on yet: the message does the
        // work itself. Asking again there could only answer "post again", and
        // the framework's queue runs messages for as long as any remain.
        juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<ButtonBehaviorModeSection> (this)]
        {
            MessageThread::rememberIfCurrent();

            if (safe != nullptr)
                safe->showSwitchStates();
        });
    }

    void ButtonBehaviorModeSection::showSwitchStates()
    {
        // Our own writes arrive here one by one; the handler shows the end result.
        if (isUpdatingButtons)
            return;

        // The same order as the processor's mute choice: Auto, RevAuto, Toggle, Latch.
        const auto autoOn = parameterIsOn (Names::micMutedAuto);
        const auto revAutoOn = ! autoOn && parameterIsOn (Names::micMutedAutoRev);
        const auto latchOn = ! parameterIsOn (Names::micMutedToggle) && parameterIsOn (Names::micMutedLatch);

        autoSwitch.setToggleState (autoOn, juce::dontSendNotification);
        revAutoSwitch.setToggleState (revAutoOn, juce::dontSendNotification);
        (latchOn ? toggleSwitch : latchSwitch).setToggleState (false, juce::dontSendNotification);
        (latchOn ? latchSwitch : toggleSwitch).setToggleState (true, juce::dontSendNotification);

        const auto barred = autoOn || revAutoOn;
        latchSwitch.setImages (barred ? switchImages["cantUse"] : switchImages["on"],
                               barred ? switchImages["cantUse"] : switchImages["off"]);
        latchSwitch.setEnabled (! barred);

        if (pttSection != nullptr && pttSection->pushToTalkButton != nullptr)
        {
            pttSection->pushToTalkButton->setLatching (latchOn);
            pttSection->pushToTalkButton->repaint();
        }
    }
}
