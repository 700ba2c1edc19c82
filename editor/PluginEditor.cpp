#include "editor/PluginEditor.h"

#include "BinaryData.h"
#include "editor/EmbeddedImageLoader.h"
#include "editor/HostType.h"
#include "engine/MessageThread.h"
#include "engine/PluginProcessor.h"
#include "engine/PresetManager.h"
#include "engine/TalkbackManager.h"
#include "triggers/GlobalKeyVST3Helper.h"
#include "triggers/MenuBarStatusIcon.h"
#include "triggers/MidiManager.h"

namespace
{
    using Names = Params::Names;
    using Type = ToolTips::ToolTipAssetType;

    constexpr int filmstripFrames = 128;

    // The frames a knob may show next, a turn of a few steps either way, stay
    // decoded; a whole sweep decodes each frame as it comes.
    constexpr int filmstripFramesKept = 4;

    /** The knob's 128 frames (650 x 650 pixels each), decoded one at a time from
        the embedded strip. One set serves every open window and goes with the
        last of them. */
    std::shared_ptr<FilmstripFrames> sharedKnobFrames()
    {
        static std::weak_ptr<FilmstripFrames> shared;

        if (auto frames = shared.lock())
            return frames;

        auto frames = FilmstripFrames::fromPng (BinaryData::knobFilmstripCustom_png,
                                                (size_t) BinaryData::knobFilmstripCustom_pngSize,
                                                filmstripFrames, filmstripFramesKept);
        shared = frames;
        return frames;
    }
    constexpr double compactAspectRatio = (double) 1.8409638f;
    constexpr int compactMinWidth = 484, compactMinHeight = 288;
    constexpr int compactMaxWidth = 764, compactMaxHeight = 415;

    const juce::Rectangle<int> functionMenuBounds      { 376, 23, 214, 32 };
    const juce::Rectangle<int> micPresetMenuBounds     { 276, 23, 214, 32 };
    const juce::Rectangle<int> outputPresetMenuBounds  { 135, 23, 194, 32 };
    const juce::Rectangle<int> settingsButtonBounds    { 43, 545, 20, 20 };
    const juce::Rectangle<int> compactSwitchFullBounds { 704, 102, 22, 22 };
    const juce::Rectangle<int> levelMeterAreaBounds    { 76, 470, 300, 52 };
    const juce::Rectangle<int> leftMeterBounds         { 76, 470, 300, 20 };
    const juce::Rectangle<int> rightMeterBounds        { 76, 495, 300, 20 };
    constexpr int triggerRowY = 540, triggerRowHeight = 52;
    constexpr int behaviourRowHeight = 78;
    constexpr int knobSize = 350, knobY = 60;
    constexpr int knobTextBoxWidth = 84, knobTextBoxHeight = 46;
}

namespace
{
    bool readBool (const juce::AudioProcessorValueTreeState& state, const juce::String& parameterID)
    {
        // The parameter, not the tree: the tree's copy lags a change by up to half a second.
        if (auto* parameter = state.getParameter (parameterID))
            return parameter->getValue() >= 0.5f;

        return false;
    }

    int readInt (const juce::AudioProcessorValueTreeState& state, const juce::String& parameterID)
    {
        if (auto* parameter = state.getParameter (parameterID))
            return Params::toInt (parameter->convertFrom0to1 (parameter->getValue()));

        return 0;
    }

    int screenFor (const juce::AudioProcessorValueTreeState& state, int function)
    {
        // A Mic Channel whose window was left compact opens compact, however the
        // function was reached: from a stored state or chosen on the function screen.
        if (function == Params::micChannel && readBool (state, Params::compactModeId))
            return Params::micChannelCompact;

        return juce::jlimit ((int) Params::none, (int) Params::outputChannel, function);
    }

    /** Asks for the large pictures of a screen to be decoded off the message thread. */
    void preloadPicturesOf (int screen)
    {
        if (screen == Params::none)
            EmbeddedImageLoader::preload (BinaryData::backgroundInstantiate_png, BinaryData::backgroundInstantiate_pngSize);
        else if (screen == Params::outputChannel)
            EmbeddedImageLoader::preload (BinaryData::backgroundOutputChannel_png, BinaryData::backgroundOutputChannel_pngSize);

        if (Params::isMicFunction (screen))
        {
            EmbeddedImageLoader::preload (BinaryData::backgroundMicChannel_png, BinaryData::backgroundMicChannel_pngSize);
            MicChannelSection::PTTButtonSection::preloadImages();
        }
    }

    /** The pictures of the screen the window opens on are decoded while the
        rest of it (the typeface first) is made, so this runs before anything
        else of the editor. Hands the processor on to the base class. */
    VarnockAudioProcessor& startDecodingFirstScreen (VarnockAudioProcessor& processor)
    {
        const auto& state = processor.apvts;
        preloadPicturesOf (screenFor (state, readInt (state, Params::id (Names::pluginFunction))));
        return processor;
    }

    /** A lamp item made just now starts dark, and the window never lights it:
        the Mic Channel instance, whichever it is, lights it from its own state. */
    void askMicChannelToLightLamp()
    {
        const juce::SpinLock::ScopedLockType sl (gTalkbackManager.lock);

        if (auto* mic = gTalkbackManager.getMicChannelLocked())
            mic->updateMenuBarStatusIcon();
    }
}

VarnockProcessorEditor::VarnockProcessorEditor (VarnockAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (startDecodingFirstScreen (processorToEdit)),
      audioProcessor (processorToEdit)
{
    MessageThread::rememberIfCurrent();
    auto& state = audioProcessor.apvts;

    outputChannelSection = std::make_unique<OutputChannelSection>();
    addAndMakeVisible (*outputChannelSection);

    // The menus' attachments exist before the editor listens, so their first
    // update does not reach comboBoxChanged.
    selectFunctionSection = std::make_unique<SelectFunctionSection> (state);
    selectFunctionSection->functionDropdown.addListener (this);
    addAndMakeVisible (*selectFunctionSection);
    toolTips.setTooltip (&selectFunctionSection->functionDropdown, Type::functionMenu);
    selectFunctionSection->updateFunctionAvailability();

    if (audioProcessor.micPresetManager != nullptr)
    {
        micPresetMenu = std::make_unique<PresetMenuPopup> (audioProcessor, *audioProcessor.micPresetManager);
        micPresetMenu->setImageChoice (0);
        addAndMakeVisible (*micPresetMenu);
    }

    if (audioProcessor.outputPresetManager != nullptr)
    {
        outputPresetMenu = std::make_unique<PresetMenuPopup> (audioProcessor, *audioProcessor.outputPresetManager);
        outputPresetMenu->setImageChoice (1);
        addAndMakeVisible (*outputPresetMenu);
    }

    pttButtonSection = std::make_unique<MicChannelSection::PTTButtonSection> (audioProcessor);
    audioProcessor.autoRevAutoManager.syncModeFromParameters();
    addAndMakeVisible (*pttButtonSection);
    toolTips.setTooltip (pttButtonSection->pushToTalkButton.get(), Type::pushToTalkButton);

    // The processor does not know this editor as its active one until the
    // constructor has returned, so the editor takes the shared flag itself. The
    // parameter follows from the message thread once the editor is open: a write
    // here would happen under the framework's active-editor lock.
    toolTips.setEnabled (VarnockAudioProcessor::sharedToolTipsEnabled.load());
    audioProcessor.requestToolTipSync();

    buttonBehaviorModeSection = std::make_unique<MicChannelSection::ButtonBehaviorModeSection> (*pttButtonSection, audioProcessor);
    addAndMakeVisible (*buttonBehaviorModeSection);
    toolTips.setTooltip (&buttonBehaviorModeSection->toggleSwitch,  Type::toggleSwitch);
    toolTips.setTooltip (&buttonBehaviorModeSection->latchSwitch,   Type::latchSwitch);
    toolTips.setTooltip (&buttonBehaviorModeSection->autoSwitch,    Type::autoModeSwitch);
    toolTips.setTooltip (&buttonBehaviorModeSection->revAutoSwitch, Type::revAutoModeSwitch);

    triggerSection = std::make_unique<MicChannelSection::TriggerSection> (audioProcessor, state);
    triggerSection->triggerSourceMenu.addListener (this);
    addAndMakeVisible (*triggerSection);
    toolTips.setTooltip (&triggerSection->triggerSourceMenu, Type::triggerMenu);
    toolTips.setTooltip (&triggerSection->keyboardInputBox,  Type::triggerInputWindow);
    toolTips.setTooltip (&triggerSection->midiInputBox,      Type::triggerInputWindow);

    // The menu's first update does not reach comboBoxChanged, so the button takes
    // the mouse handling of the stored source here: a reopened window must not
    // let the mouse talk while the keyboard or a MIDI controller is the trigger.
    applyButtonMouseHandling (triggerSection->triggerSourceMenu.getSelectedItemIndex());

    pttButtonObserver = std::make_unique<PTTButtonObserver> (pttButtonSection.get());
    audioProcessor.autoRevAutoManager.addObserver (pttButtonObserver.get());

    if (isAutomatic (audioProcessor.getMuteParameterChoice (&audioProcessor)))
        pttButtonObserver->onAudioPassingStateChanged (audioProcessor.autoRevAutoManager.getPassingState());

    addAndMakeVisible (dimLevelKnob);
    toolTips.setTooltip (&dimLevelKnob, Type::dimKnob);

    settingsButton = std::make_unique<SettingsButtons> (audioProcessor,
                                                        juce::ImageCache::getFromMemory (BinaryData::settingsButton_png,
                                                                                         BinaryData::settingsButton_pngSize));
    addChildComponent (*settingsButton);
    toolTips.setTooltip (settingsButton.get(), Type::settingsSwitch);

    dimLevelKnob.setRange (-60.0, 0.0, 0.1);
    dimLevelKnob.setValue (0.0, juce::dontSendNotification);
    dimLevelAttachment = std::make_unique<SliderAttachment> (state, Params::id (Names::dimLevel), dimLevelKnob);

    if (micPresetMenu != nullptr)
        toolTips.setTooltip (micPresetMenu.get(), Type::presetMenu);

    if (outputPresetMenu != nullptr)
        toolTips.setTooltip (outputPresetMenu.get(), Type::presetMenu);

    transparentOverlays = std::make_unique<TransparentOverlays>();
    transparentOverlays->setBounds (0, 0, functionScreenWidth, functionScreenHeight);
    addAndMakeVisible (*transparentOverlays);
    transparentOverlays->updateAvailability();
    toolTips.setTooltip (transparentOverlays->micArea.get(),    Type::micChannelSelect);
    toolTips.setTooltip (transparentOverlays->outputArea.get(), Type::outputChannelSelect);

    currentMode = Params::none;
    switchUIState ((Params::PluginFunctionChoices) screenForFunction (readIntParameter (Params::id (Names::pluginFunction))));

    // The other screens' pictures follow, so that a switch finds them decoded.
    for (const auto screen : { Params::none, Params::micChannel, Params::outputChannel })
        preloadPicturesOf (screen);
}

VarnockProcessorEditor::~VarnockProcessorEditor()
{
    audioProcessor.editorClosing (this);

    for (auto* control : std::initializer_list<juce::Component*> {
             &selectFunctionSection->functionDropdown, pttButtonSection->pushToTalkButton.get(),
             &buttonBehaviorModeSection->toggleSwitch, &buttonBehaviorModeSection->latchSwitch,
             &buttonBehaviorModeSection->autoSwitch, &buttonBehaviorModeSection->revAutoSwitch,
             &triggerSection->triggerSourceMenu, &triggerSection->keyboardInputBox, &triggerSection->midiInputBox,
             &dimLevelKnob, settingsButton.get(), micPresetMenu.get(), outputPresetMenu.get(),
             transparentOverlays->micArea.get(), transparentOverlays->outputArea.get(),
             compactSwitch.get(), levelMeterHoverArea.get() })
        toolTips.removeTooltip (control);

    selectFunctionSection->functionDropdown.removeListener (this);
    triggerSection->triggerSourceMenu.removeListener (this);

    if (pttButtonObserver != nullptr)
    {
        audioProcessor.autoRevAutoManager.removeObserver (pttButtonObserver.get());
        pttButtonObserver.reset();
    }

    // The compact switch's handler must not switch screens while the members go.
    if (compactSwitch != nullptr)
        compactSwitch->onClick = nullptr;
}

//==============================================================================
int VarnockProcessorEditor::screenForFunction (int function) const
{
    return screenFor (audioProcessor.apvts, function);
}

void VarnockProcessorEditor::switchUIState (Params::PluginFunctionChoices screen)
{
    const juce::ScopedValueSetter<bool> switching (switchingScreens, true);

    for (auto* section : std::initializer_list<juce::Component*> {
             outputChannelSection.get(), pttButtonSection.get(), buttonBehaviorModeSection.get(),
             triggerSection.get(), &dimLevelKnob, compactSwitch.get(), settingsButton.get(),
             levelMeterHoverArea.get() })
        if (section != nullptr)
            section->setVisible (false);

    setResizable (false, false);

    auto width = functionScreenWidth, height = functionScreenHeight;

    if (screen == Params::outputChannel)
    {
        width = outputScreenWidth;
        enterOutputChannelScreen();
    }
    else
    {
        leftLevelMeter.reset();
        rightLevelMeter.reset();
        knobFilmstrip.reset();

        if (screen == Params::none)
        {
            loadBackground (Params::none, BinaryData::backgroundInstantiate_png, BinaryData::backgroundInstantiate_pngSize);
            selectFunctionSection->functionDropdown.setImageMode (CustomDropdownMenuLookAndFeel::functionImage);
            settingsButton->setVisible (true);
        }
        else if (screen == Params::micChannel)
        {
            width = micScreenWidth;
            enterMicChannelScreen();
        }
        else if (screen == Params::micChannelCompact)
        {
            enterCompactScreen (width, height);
        }
    }

    const auto onFunctionScreen = screen == Params::none;
    selectFunctionSection->setVisible (onFunctionScreen);

    if (onFunctionScreen)
        selectFunctionSection->updateFunctionAvailability();

    transparentOverlays->setVisible (onFunctionScreen);

    if (Params::isMicFunction (screen))
    {
        auto& icon = MenuBarStatusIcon::getInstance();

        if (VarnockAudioProcessor::sharedMenuBarIconVisible)
        {
            icon.show();
            askMicChannelToLightLamp();
        }
        else
        {
            icon.hide();
        }
    }

    currentMode = screen;

    if (onFunctionScreen)
        transparentOverlays->updateAvailability();

    if (screen != Params::micChannelCompact)
    {
        fixedSizeConstrainer.setSizeLimits (width, height, width, height);
        setConstrainer (&fixedSizeConstrainer);
    }

    setBounds (getX(), getY(), width, height);
    resized();
    repaint();

    if (compactSwitch != nullptr)
        compactSwitch->setVisible (Params::isMicFunction (screen));
}

void VarnockProcessorEditor::enterOutputChannelScreen()
{
    loadBackground (Params::outputChannel, BinaryData::backgroundOutputChannel_png, BinaryData::backgroundOutputChannel_pngSize);

    outputChannelSection->setVisible (true);
    dimLevelKnob.setVisible (true);
    settingsButton->setVisible (true);

    if (knobFilmstrip == nullptr)
        requestKnobFilmstrip();

    if (leftLevelMeter == nullptr)
    {
        leftLevelMeter = std::make_unique<LevelMetersGUI::BulbMeter> ([this] { return audioProcessor.outputLevelLeft.load(); });
        addAndMakeVisible (*leftLevelMeter);
        rightLevelMeter = std::make_unique<LevelMetersGUI::BulbMeter> ([this] { return rightLevel(); });
        addAndMakeVisible (*rightLevelMeter);
    }

    leftLevelMeter->setVisible (true);
    rightLevelMeter->setVisible (true);

    if (levelMeterHoverArea == nullptr)
    {
        levelMeterHoverArea = std::make_unique<TransparentOverlays::MouseoverArea> (Type::levelMeters);
        addAndMakeVisible (*levelMeterHoverArea);
        toolTips.setTooltip (levelMeterHoverArea.get(), Type::levelMeters);
    }

    // New meters are added above the hover area; it must stay on top to keep
    // the meters' tool tip.
    levelMeterHoverArea->toFront (false);
    levelMeterHoverArea->setBounds (levelMeterAreaBounds);
    levelMeterHoverArea->setVisible (true);

    selectFunctionSection->functionDropdown.setImageMode (CustomDropdownMenuLookAndFeel::outputFunctionImage);
    showPresetMenuOf (Params::outputChannel);
}

void VarnockProcessorEditor::requestKnobFilmstrip()
{
    // Every open window shares one set of frames, and the knob keeps the set
    // it was given once the view is left.
    knobFilmstrip = sharedKnobFrames();
    dimLevelKnob.setFilmstripFrames (knobFilmstrip);
}

void VarnockProcessorEditor::enterMicChannelScreen()
{
    loadBackground (Params::micChannel, BinaryData::backgroundMicChannel_png, BinaryData::backgroundMicChannel_pngSize);

    if (compactSwitch == nullptr)
        setupCompactModeSwitch();

    pttButtonSection->loadImages();
    pttButtonSection->setVisible (true);
    pttButtonSection->isCompact = false;
    pttButtonSection->placeButtonForFullView();
    pttButtonSection->repaint();

    buttonBehaviorModeSection->setVisible (true);
    triggerSection->setVisible (true);
    settingsButton->setVisible (true);

    compactSwitch->setVisible (true);
    compactSwitch->setBounds (compactSwitchFullBounds);

    selectFunctionSection->functionDropdown.setImageMode (CustomDropdownMenuLookAndFeel::functionImage);
    showPresetMenuOf (Params::micChannel);
}

void VarnockProcessorEditor::enterCompactScreen (int& width, int& height)
{
    loadBackground (Params::micChannel, BinaryData::backgroundMicChannel_png, BinaryData::backgroundMicChannel_pngSize);

    if (compactSwitch == nullptr)
        setupCompactModeSwitch();

    width  = readIntParameter (Params::id (Names::compactWindowWidth));
    height = readIntParameter (Params::id (Names::compactWindowHeight));

    pttButtonSection->loadImages();
    pttButtonSection->setVisible (true);
    pttButtonSection->isCompact = true;
    pttButtonSection->placeButtonForCompactView();
    pttButtonSection->repaint();

    compactSwitch->setToggleState (true, juce::dontSendNotification);

    compactConstrainer.setFixedAspectRatio (compactAspectRatio);
    compactConstrainer.setSizeLimits (compactMinWidth, compactMinHeight, compactMaxWidth, compactMaxHeight);
    setConstrainer (&compactConstrainer);
    setResizable (true, true);
    showPresetMenuOf (Params::none);
}

void VarnockProcessorEditor::showPresetMenuOf (int function)
{
    if (micPresetMenu != nullptr)
        micPresetMenu->setVisible (function == Params::micChannel);

    if (outputPresetMenu != nullptr)
        outputPresetMenu->setVisible (function == Params::outputChannel);
}

void VarnockProcessorEditor::setupCompactModeSwitch()
{
    compactSwitch = std::make_unique<Switches>();
    compactSwitch->setImages (juce::ImageCache::getFromMemory (BinaryData::compactModeSwitchOn_png,  BinaryData::compactModeSwitchOn_pngSize),
                              juce::ImageCache::getFromMemory (BinaryData::compactModeSwitchOff_png, BinaryData::compactModeSwitchOff_pngSize));
    compactSwitch->repaint();

    compactSwitch->onClick = [this]
    {
        // During a screen switch the screen already follows "CompactMode": the
        // switch's first update must not start a second switch inside it. And
        // only a Mic Channel screen has a compact form: a preset or the host
        // changing the flag must not put the Mic view into an Output window.
        if (switchingScreens || compactSwitch == nullptr || ! Params::isMicFunction (currentMode))
            return;

        switchUIState (compactSwitch->getToggleState() ? Params::micChannelCompact : Params::micChannel);
    };

    toolTips.setTooltip (compactSwitch.get(), Type::compactModeSwitch);

    compactModeAttachment = std::make_unique<ButtonAttachment> (audioProcessor.apvts, Params::compactModeId, *compactSwitch);

    compactSwitch->setVisible (true);
    addAndMakeVisible (*compactSwitch);
}

void VarnockProcessorEditor::loadBackground (Params::PluginFunctionChoices key, const char* data, int size)
{
    if (backgroundCache.find (key) == backgroundCache.end())
        backgroundCache[key] = EmbeddedImageLoader::getNow (data, size);
}

//==============================================================================
void VarnockProcessorEditor::resized()
{
    if (currentMode == Params::micChannelCompact)
    {
        layOutCompactScreen();
        return;
    }

    const auto width = getWidth();
    const auto height = getHeight();

    selectFunctionSection->setBounds (0, 0, width, headerHeight);

    if (currentMode == Params::none)
        selectFunctionSection->functionDropdown.setBounds (functionMenuBounds);

    const auto top = juce::jmin (height, headerHeight);
    const auto rest = height - top;

    if (micPresetMenu != nullptr)
        micPresetMenu->setBounds (micPresetMenuBounds);

    if (outputPresetMenu != nullptr)
        outputPresetMenu->setBounds (outputPresetMenuBounds);

    showPresetMenuOf (currentMode);

    if (outputChannelSection->isVisible())
        outputChannelSection->setBounds (0, top, width, rest);

    if (pttButtonSection->isVisible())
    {
        const auto behaviourHeight = juce::jmin (rest, behaviourRowHeight);
        buttonBehaviorModeSection->setBounds (0, top, width, behaviourHeight);
        pttButtonSection->setBounds (0, top + behaviourHeight, width, rest - behaviourHeight);

        // Whatever the section computed for itself, the full view's button fills
        // the width under the switch row.
        pttButtonSection->pushToTalkButton->setBounds (0, 0, micScreenWidth, 405);

        auto& behaviour = *buttonBehaviorModeSection;
        behaviour.switchRowY = 46;
        behaviour.toggleSwitchX = 39;
        behaviour.latchSwitchX = 208;
        behaviour.autoSwitchX = 359;
        behaviour.revAutoSwitchX = 497;
        behaviour.resized();
    }

    if (triggerSection->isVisible())
    {
        triggerSection->setBounds (0, triggerRowY, width, triggerRowHeight);
        triggerSection->keyboardInputBox.setBounds (530, 0, 114, 32);
        triggerSection->keyboardInputBox.setWantsKeyboardFocus (true);
        triggerSection->triggerSourceMenu.setBounds (256, 0, 254, 32);
        triggerSection->midiInputBox.setBounds (530, 0, 80, 32);
        triggerSection->lockImage.setBounds (617, 7, 15, 18);
    }

    if (currentMode == Params::outputChannel)
    {
        if (dimLevelKnob.isVisible())
        {
            dimLevelKnob.setBounds ((width - knobSize) / 2, knobY, knobSize, knobSize);

            if (dimLevelKnob.getTextBoxPosition() != juce::Slider::TextBoxBelow
                || dimLevelKnob.isTextBoxEditable() == false
                || dimLevelKnob.getTextBoxWidth() != knobTextBoxWidth
                || dimLevelKnob.getTextBoxHeight() != knobTextBoxHeight)
                dimLevelKnob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, knobTextBoxWidth, knobTextBoxHeight);

            dimLevelKnob.setTextBoxIsEditable (true);
        }

        if (leftLevelMeter != nullptr && rightLevelMeter != nullptr)
        {
            leftLevelMeter->setBounds (leftMeterBounds);
            rightLevelMeter->setBounds (rightMeterBounds);
        }
    }

    settingsButton->setBounds (settingsButtonBounds);
    settingsButton->setVisible (true);

    if (compactSwitch != nullptr)
        compactSwitch->setVisible (currentMode == Params::micChannel);
}

void VarnockProcessorEditor::layOutCompactScreen()
{
    const auto width = getWidth();
    const auto height = getHeight();

    pttButtonSection->setBounds (0, 0, width, height);
    pttButtonSection->isCompact = true;
    pttButtonSection->placeButtonForCompactView();
    pttButtonSection->repaint();

    if (compactSwitch != nullptr)
    {
        const auto w = (float) width, h = (float) height;
        compactSwitch->setBounds (width - (int) (w * 0.054973822f),
                                  (int) (h * 0.048192769f),
                                  (int) std::round (w * 0.026178010f),
                                  (int) std::round (h * 0.048192769f));
    }

    storeCompactSize (width, height);

    if (compactSwitch != nullptr)
        compactSwitch->setVisible (true);
}

void VarnockProcessorEditor::storeCompactSize (int width, int height)
{
    const auto store = [this] (Names key, int value)
    {
        if (auto* parameter = audioProcessor.apvts.getParameter (Params::id (key)))
        {
            parameter->setValue (parameter->convertTo0to1 ((float) value));
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
        }
    };

    store (Names::compactWindowWidth, width);
    store (Names::compactWindowHeight, height);
}

void VarnockProcessorEditor::paint (juce::Graphics& g)
{
    if (currentMode == Params::micChannelCompact)
        return;

    const auto found = backgroundCache.find ((Params::PluginFunctionChoices) currentMode);

    if (found == backgroundCache.end() || ! found->second.isValid())
        return;

    const auto& image = found->second;
    g.drawImageTransformed (image, juce::AffineTransform::scale ((float) getWidth() / (float) image.getWidth(),
                                                                 (float) getHeight() / (float) image.getHeight()));
}

//==============================================================================
void VarnockProcessorEditor::comboBoxChanged (juce::ComboBox* menu)
{
    // This framework calls the listener added last first, so the menu's attachment,
    // added before the editor, would write the parameter only after this reaction.
    // Each reaction has the attachment write first; the attachment then finds the
    // value in place and writes nothing. A change that came from the parameter
    // finds it in place too.
    if (menu == &selectFunctionSection->functionDropdown)
        functionChosen (menu->getSelectedItemIndex());
    else if (menu == &triggerSection->triggerSourceMenu)
        triggerSourceChosen (menu->getSelectedItemIndex());
}

void VarnockProcessorEditor::functionChosen (int index)
{
    micRegistrationWait.stop();
    selectFunctionSection->commitChoice();

    // Both Mic Channel screens own the key capture; leaving either disarms it.
    if (Params::isMicFunction (currentMode))
        audioProcessor.cleanupGlobalKeyListener();

    if (index == Params::micChannel)
    {
        if (! Params::isMicFunction (audioProcessor.registeredFunction))
        {
            // Not registered: the registry refused (another instance became the
            // Mic Channel since this screen was shown), and the refusal returns
            // the menu to "SELECT A FUNCTION"; or the registration is still to
            // come, for a host's change made on another thread that reached
            // the menu before its hand-over, or for a restore that registers
            // once its parameters are in place. Stay here and show the lock
            // until the one or the other has happened.
            selectFunctionSection->updateFunctionAvailability();
            transparentOverlays->updateAvailability();
            micRegistrationWait.start();
            return;
        }

        // The processor arms the key capture as it registers the function; a
        // capture already armed is kept rather than stopped and started again.
        if (audioProcessor.globalKey == nullptr)
            audioProcessor.reinitializeGlobalKeyListener();
    }

    const auto screen = (Params::PluginFunctionChoices) screenForFunction (index);
    currentMode = screen;
    switchUIState (screen);
    resized();
}

void VarnockProcessorEditor::followPendingMicChoice()
{
    const auto menuShowsMic = selectFunctionSection->functionDropdown.getSelectedItemIndex() == Params::micChannel;

    // A refusal has moved the menu, and its change has done the rest.
    if (! menuShowsMic)
    {
        micRegistrationWait.stop();
        return;
    }

    if (Params::isMicFunction (audioProcessor.registeredFunction))
        functionChosen (Params::micChannel);
}

void VarnockProcessorEditor::triggerSourceChosen (int index)
{
    triggerSection->commitSourceChoice();

    if (index == (int) TriggerSource::keyboard)
        audioProcessor.reinitializeGlobalKeyListener();
    else
        audioProcessor.cleanupGlobalKeyListener();

    applyButtonMouseHandling (index);

    if (index != (int) TriggerSource::mouse && index != (int) TriggerSource::keyboard
        && audioProcessor.midiManager != nullptr)
        audioProcessor.midiManager->setTriggerNote (audioProcessor.midiTriggerNote.load(),
                                                    audioProcessor.getMidiTriggerDeviceIdentifier(),
                                                    audioProcessor.getMidiTriggerDeviceName());
}

void VarnockProcessorEditor::applyButtonMouseHandling (int triggerSourceIndex)
{
    const auto mouseTalks = triggerSourceIndex == (int) TriggerSource::mouse;
    pttButtonSection->pushToTalkButton->setInterceptsMouseClicks (mouseTalks, mouseTalks);
}

//==============================================================================
bool VarnockProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    const auto triggerKey = readIntParameter (Params::id (Names::keyboardKeyCode));
    const auto keyCode = key.getKeyCode();

    // The key capture saw the trigger key go down just before this press reached
    // the window: pair the two codes. Code 0 means the capture has seen no key yet.
    if (! GlobalKeyVST3Helper::hasTranslation
        && GlobalKeyVST3Helper::originalKeyCode != 0
        && GlobalKeyVST3Helper::originalKeyCode == triggerKey)
    {
        GlobalKeyVST3Helper::translatedKeyCode = keyCode;
        GlobalKeyVST3Helper::hasTranslation = true;
    }

    return GlobalKeyVST3Helper::hasTranslation
        && keyCode == GlobalKeyVST3Helper::translatedKeyCode
        && ! HostType::isCubase();
}

void VarnockProcessorEditor::refreshTriggerSectionAfterPresetLoad()
{
    if (triggerSection != nullptr)
        triggerSection->refreshAfterPresetLoad();
}

void VarnockProcessorEditor::setToolTipsEnabled (bool shouldBeEnabled)
{
    toolTips.setEnabled (shouldBeEnabled);
}

//==============================================================================
bool VarnockProcessorEditor::readBoolParameter (const juce::String& parameterID) const
{
    return readBool (audioProcessor.apvts, parameterID);
}

int VarnockProcessorEditor::readIntParameter (const juce::String& parameterID) const
{
    return readInt (audioProcessor.apvts, parameterID);
}

float VarnockProcessorEditor::rightLevel() const
{
    // A one-channel instance shows its one level on both meters.
    if (audioProcessor.getTotalNumInputChannels() == 1)
        return audioProcessor.outputLevelLeft.load();

    return audioProcessor.outputLevelRight.load();
}
