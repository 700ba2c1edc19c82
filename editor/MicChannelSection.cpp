#include "editor/MicChannelSection.h"

#include "BinaryData.h"
#include "engine/PluginProcessor.h"

namespace MicChannelSection
{
    namespace
    {
        constexpr float compactRatio = 1.8409638f;
        constexpr int compactMinWidth = 484, compactMaxWidth = 764;
        constexpr int compactMinHeight = 288, compactMaxHeight = 415;
        constexpr int fullButtonWidth = 788, fullButtonHeight = 405;

        int roundHalfToEven (float value) noexcept
        {
            return (int) std::nearbyint (value);
        }
    }

    //==============================================================================
    PTTButtonSection::PushToTalkButton::PushToTalkButton()
        : juce::TextButton (Params::id (Params::Names::talkSection))
    {
        setButtonText (Params::id (Params::Names::talkSection));
    }

    PTTButtonSection::PushToTalkButton::~PushToTalkButton() = default;

    PTTButtonSection::PTTButtonSection (VarnockAudioProcessor& processorToUse)
        : pushToTalkButton (std::make_unique<PushToTalkButton>()),
          processor (processorToUse),
          compactBackground (juce::ImageCache::getFromMemory (BinaryData::backgroundCompact_png,
                                                              BinaryData::backgroundCompact_pngSize))
    {
        addAndMakeVisible (*pushToTalkButton);
    }

    PTTButtonSection::~PTTButtonSection() = default;

    void PTTButtonSection::paint (juce::Graphics& g)
    {
        if (isCompact && compactBackground.isValid())
            g.drawImage (compactBackground, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    }

    void PTTButtonSection::resized()
    {
        if (isCompact)
            placeButtonForCompactView();
        else
            placeButtonForFullView();
    }

    void PTTButtonSection::placeButtonForFullView()
    {
        pushToTalkButton->setBounds (getLocalBounds().withSizeKeepingCentre (fullButtonWidth, fullButtonHeight));
    }

    void PTTButtonSection::placeButtonForCompactView()
    {
        pushToTalkButton->setBounds (compactButtonBounds (getWidth(), getHeight()));
    }

    juce::Rectangle<int> PTTButtonSection::compactButtonBounds (int width, int height)
    {
        const auto w = (float) width;
        const auto h = (float) height;

        const auto tw = juce::jmin (h * compactRatio, w);
        const auto th = tw / compactRatio;

        // Each side is limited on its own, so the box may leave the ratio at a limit.
        const auto cw = juce::jlimit ((float) compactMinWidth, (float) compactMaxWidth, tw);
        const auto ch = juce::jlimit ((float) compactMinHeight, (float) compactMaxHeight, th);

        const auto bw = 0.95f * cw;
        const auto bh = 0.95f * ch;

        return { roundHalfToEven (w / 2.0f - cw / 2.0f + (cw - bw) / 2.0f),
                 roundHalfToEven (h / 2.0f - ch / 2.0f + (ch - bh) / 2.0f),
                 roundHalfToEven (bw),
                 roundHalfToEven (bh) };
    }

    //==============================================================================
    ButtonBehaviorModeSection::ButtonBehaviorModeSection (PTTButtonSection& section, VarnockAudioProcessor& processorToUse)
        : pttSection (section),
          processor (processorToUse)
    {
        const auto on  = juce::ImageCache::getFromMemory (BinaryData::switchOn_png,  BinaryData::switchOn_pngSize);
        const auto off = juce::ImageCache::getFromMemory (BinaryData::switchOff_png, BinaryData::switchOff_pngSize);

        for (auto* sw : { &toggleSwitch, &latchSwitch, &autoSwitch, &revAutoSwitch })
        {
            sw->setImages (on, off);
            addAndMakeVisible (*sw);
        }
    }

    ButtonBehaviorModeSection::~ButtonBehaviorModeSection() = default;

    void ButtonBehaviorModeSection::resized()
    {
        toggleSwitch.setBounds  (toggleSwitchX,  switchRowY, switchSize, switchSize);
        latchSwitch.setBounds   (latchSwitchX,   switchRowY, switchSize, switchSize);
        autoSwitch.setBounds    (autoSwitchX,    switchRowY, switchSize, switchSize);
        revAutoSwitch.setBounds (revAutoSwitchX, switchRowY, switchSize, switchSize);
    }

    //==============================================================================
    TriggerSection::TriggerSection (VarnockAudioProcessor& processorToUse, juce::AudioProcessorValueTreeState& state)
        : processor (processorToUse)
    {
        const auto sourcesId = Params::id (Params::Names::pushToTalkSources);

        if (auto* parameter = state.getParameter (sourcesId))
            triggerSourceMenu.addItemList (parameter->getAllValueStrings(), 1);

        addAndMakeVisible (triggerSourceMenu);

        sourceAttachment = std::make_unique<ComboBoxAttachment> (state, sourcesId, triggerSourceMenu);
        triggerSourceMenu.setImageMode (CustomDropdownMenuLookAndFeel::triggerImage);

        lockedImage   = juce::ImageCache::getFromMemory (BinaryData::locked_png,   BinaryData::locked_pngSize);
        unlockedImage = juce::ImageCache::getFromMemory (BinaryData::unlocked_png, BinaryData::unlocked_pngSize);

        lockImage.addMouseListener (this, false);
        lockImage.setImage (lockedImage);
        addAndMakeVisible (lockImage);

        addAndMakeVisible (midiInputBox);
        addAndMakeVisible (keyboardInputBox);

        triggerSourceMenu.onChange = [this] { updateTriggerInputBoxVisibility(); };
        updateTriggerInputBoxVisibility();
    }

    TriggerSection::~TriggerSection()
    {
        lockImage.removeMouseListener (this);
        sourceAttachment.reset();
    }

    void TriggerSection::commitSourceChoice()
    {
        if (sourceAttachment != nullptr)
            sourceAttachment->commitSelection();
    }

    void TriggerSection::updateTriggerInputBoxVisibility()
    {
        const auto source = triggerSourceMenu.getSelectedItemIndex();
        const auto keyboard = source == (int) TriggerSource::keyboard;
        const auto midi = source == (int) TriggerSource::midiController;

        keyboardInputBox.setEnabled (keyboard);
        keyboardInputBox.setVisible (keyboard);
        midiInputBox.setEnabled (midi);
        midiInputBox.setVisible (midi);
        lockImage.setVisible (midi);
    }
}

//==============================================================================
PTTButtonObserver::PTTButtonObserver (MicChannelSection::PTTButtonSection* sectionToShowOn)
    : section (sectionToShowOn)
{
}

PTTButtonObserver::~PTTButtonObserver() = default;

void PTTButtonObserver::onAudioPassingStateChanged (bool passing)
{
    if (section != nullptr && section->pushToTalkButton != nullptr)
        section->pushToTalkButton->setToggleState (passing, juce::dontSendNotification);
}
