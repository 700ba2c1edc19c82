/*
 * Provides the Mic Channel screen's push-to-talk button and the section that places it. The button
 * drives the talk parameter itself instead of leaving it to its base class. Each press is recorded
 * as automatic, momentary or a latch click; mouse down sets talk and opens the gesture, and the
 * matching release, on mouse up or when the press is abandoned, ends it. Drawing picks a face (up,
 * hover or down) from the talk state, the mute behaviour and the mouse, and adds a status caption
 * only when it is large enough to read. The section loads the face images once and sizes the
 * button for the full or the compact view.
 */
#include "editor/MicChannelSection.h"

#include "BinaryData.h"
#include "editor/EmbeddedImageLoader.h"
#include "engine/PluginProcessor.h"
#include "resources/TalkButtonLayout.h"

namespace MicChannelSection
{
    namespace
    {
        // Width over height of the compact box. The limits below clamp each side separately.
        constexpr float compactRatio = 1.8409638f;
        constexpr int compactMinWidth = 484, compactMaxWidth = 764;
        constexpr int compactMinHeight = 288, compactMaxHeight = 415;
        constexpr int fullButtonWidth = 788, fullButtonHeight = 405;

        int roundHalfToEven (float value) noexcept
        {
            // std::nearbyint follows the current rounding mode, which is round-half-to-even by
            // default: 2.5 gives 2 and 3.5 gives 4.
            return (int) std::nearbyint (value);
        }

        juce::Image imageFromCache (const char* data, int size)
        {
            return EmbeddedImageLoader::getNow (data, size);
        }

        /** The scale at which a face fits the area. */
        float faceScale (juce::Rectangle<int> area, const juce::Image& face)
        {
            // The smaller of the two ratios, so the whole face fits: a 788 by 405 face in a 394 by
            // 300 area scales by min(0.5, 0.74) = 0.5. The callers here pass only valid faces.
            return juce::jmin ((float) area.getWidth() / (float) face.getWidth(), (float) area.getHeight() / (float) face.getHeight());
        }

        /** Screen pixels per unit of the button's own coordinates. */
        float buttonScale (juce::Rectangle<int> area, const juce::Image& face)
        {
            // Turns the fit scale from image pixels into button units, the face being
            // TalkButtonLayout::width units wide.
            return faceScale (area, face) * (float) face.getWidth() / TalkButtonLayout::width;
        }

        bool captionIsReadable (juce::Rectangle<int> area, const juce::Image& face)
        {
            // Compares the caption's height on screen with the smallest readable height, so a
            // small view drops the caption rather than drawing it too small to read.
            return TalkButtonLayout::statusCaptionHeight * buttonScale (area, face) >= TalkButtonLayout::smallestReadableCaptionHeight;
        }

        /** A face of the button fitted and centred in the area, with its status
            caption over it while the caption is large enough to be read. */
        void drawFace (juce::Graphics& g, juce::Rectangle<int> area, const juce::Image& face, const juce::Image& status)
        {
            const auto width = (float) area.getWidth(), height = (float) area.getHeight();
            const auto scale = faceScale (area, face);
            // These offsets centre the scaled face in the area on both axes.
            const auto dx = (float) area.getX() + (width - (float) face.getWidth() * scale) / 2.0f;
            const auto dy = (float) area.getY() + (height - (float) face.getHeight() * scale) / 2.0f;

            g.drawImageTransformed (face, juce::AffineTransform::scale (scale).translated (dx, dy));

            // The caption is scaled like the face but moved down to the status band, whose
            // position is converted from button units to screen pixels.
            if (status.isValid() && captionIsReadable (area, face))
                g.drawImageTransformed (status, juce::AffineTransform::scale (scale)
                                                    .translated (dx, dy + TalkButtonLayout::statusBand.getY() * buttonScale (area, face)));
        }

        /** The hover face that Auto and RevAuto show over a muted button. */
        class HoverOverlay final : public juce::ImageComponent
        {
        public:
            // Always the Muted caption: the overlay is shown only over a button that looks off,
            // and it is hidden when passing begins.
            HoverOverlay()
                : status (imageFromCache (BinaryData::buttonStatusMuted_png, BinaryData::buttonStatusMuted_pngSize))
            {
            }

            void paint (juce::Graphics& g) override
            {
                if (const auto face = getImage(); face.isValid())
                    drawFace (g, getLocalBounds(), face, status);
            }

        private:
            juce::Image status;

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoverOverlay)
        };
    }

    //==============================================================================
    PTTButtonSection::PushToTalkButton::PushToTalkButton (juce::AudioProcessorValueTreeState& state,
                                                          const juce::String& parameterIDToUse)
        : juce::TextButton (parameterIDToUse),
          apvts (state),
          parameterID (parameterIDToUse)
    {
        setButtonText (parameterIDToUse);
        // The base class toggles on click only while latching; setLatching keeps the two in step.
        setClickingTogglesState (latching);

        // The captions are small bands, unlike the faces, which arrive with
        // the Mic screen's pictures.
        statusMutedImage = imageFromCache (BinaryData::buttonStatusMuted_png, BinaryData::buttonStatusMuted_pngSize);
        statusOpenImage = imageFromCache (BinaryData::buttonStatusOpen_png, BinaryData::buttonStatusOpen_pngSize);
        statusMutedHeldImage = imageFromCache (BinaryData::buttonStatusMutedHeld_png, BinaryData::buttonStatusMutedHeld_pngSize);

        hoverOverlay = std::make_unique<HoverOverlay>();
        // The overlay never takes the mouse, so clicks and moves over it still reach the button.
        hoverOverlay->setInterceptsMouseClicks (false, false);
        // Added hidden; mouseEnter shows it.
        addChildComponent (*hoverOverlay);
    }

    PTTButtonSection::PushToTalkButton::~PushToTalkButton()
    {
        // A press that is still held is ended first, so talk and its gesture are closed before the
        // button goes.
        releaseActivePress();
        hoverOverlay.reset();
    }

    VarnockAudioProcessor* PTTButtonSection::PushToTalkButton::getProcessor() const
    {
        // Null when the state belongs to another type of processor; every caller then falls back
        // to a default.
        return dynamic_cast<VarnockAudioProcessor*> (&apvts.processor);
    }

    MuteChoice PTTButtonSection::PushToTalkButton::currentChoice() const
    {
        if (auto* instance = getProcessor())
            return instance->getMuteParameterChoice (instance);

        // With no processor, the button behaves as Toggle.
        return MuteChoice::toggle;
    }

    void PTTButtonSection::PushToTalkButton::setTalk (float value)
    {
        // The value is normalised: 1 turns talk on, 0 turns it off.
        if (auto* parameter = apvts.getParameter (parameterID))
            parameter->setValueNotifyingHost (value);
    }

    void PTTButtonSection::PushToTalkButton::holdBegan()
    {
        if (auto* instance = getProcessor())
            instance->buttonHoldBegan();
    }

    void PTTButtonSection::PushToTalkButton::endHold()
    {
        // The button is one of the triggers that may hold talk: while a key or
        // a note pressed meanwhile still holds it, its release leaves talk on
        // and only closes its own gesture.
        auto* instance = getProcessor();
        // With no processor, nothing else can hold talk, so the release always ends it.
        const auto endsTalk = instance == nullptr || instance->buttonHoldEnded();

        if (auto* parameter = apvts.getParameter (parameterID))
        {
            if (endsTalk)
                setTalk (0.0f);

            // The gesture is closed whether or not talk ends, pairing the beginChangeGesture of
            // the press.
            parameter->endChangeGesture();
        }
    }

    void PTTButtonSection::PushToTalkButton::notifyPassingObservers()
    {
        // Has the processor's Auto/RevAuto manager notify its observers of the passing state.
        if (auto* instance = getProcessor())
            instance->autoRevAutoManager.notifyObservers();
    }

    void PTTButtonSection::PushToTalkButton::setButtonImages (const juce::Image& up, const juce::Image& hover, const juce::Image& down)
    {
        upImage = up;
        hoverImage = hover;
        downImage = down;
        imagesSet = true;
        // The overlay shows the same hover image, drawn through drawFace so it lines up with the
        // button's faces.
        hoverOverlay->setImage (hover);
        repaint();
    }

    void PTTButtonSection::PushToTalkButton::setLatching (bool shouldLatch)
    {
        latching = shouldLatch;
        setClickingTogglesState (shouldLatch);
        repaint();
    }

    void PTTButtonSection::PushToTalkButton::mouseEnter (const juce::MouseEvent& e)
    {
        juce::TextButton::mouseEnter (e);

        // The overlay appears only for the automatic behaviours while the button looks off; other
        // behaviours show hover through getShownFace.
        if (isAutomatic (currentChoice()) && ! showsOn())
        {
            hoverOverlay->setBounds (getLocalBounds());
            hoverOverlay->setVisible (true);
            hoverShown = true;
        }
    }

    void PTTButtonSection::PushToTalkButton::mouseExit (const juce::MouseEvent& e)
    {
        juce::TextButton::mouseExit (e);
        // Hidden however it was shown.
        hoverOverlay->setVisible (false);
        hoverShown = false;
    }

    void PTTButtonSection::PushToTalkButton::mouseDown (const juce::MouseEvent& e)
    {
        // A press whose release never came (another button, a lost grab) ends first.
        releaseActivePress();

        auto* parameter = apvts.getParameter (parameterID);

        // In the automatic behaviours the base class never sees the press, so it never toggles or
        // shows its down state; talk stays on for as long as the button is held.
        if (isAutomatic (currentChoice()))
        {
            // No base press: the button shows the microphone, not the mouse.
            if (parameter == nullptr)
                return;

            parameter->beginChangeGesture();
            activePress = Press::automatic;
            holdBegan();
            setTalk (1.0f);
            notifyPassingObservers();
            return;
        }

        // Momentary: talk turns on at the press, and the gesture stays open until the release.
        if (! latching && parameter != nullptr)
        {
            parameter->beginChangeGesture();
            activePress = Press::momentary;
            holdBegan();
            setTalk (1.0f);
        }
        else if (latching)
        {
            // A latch click changes nothing yet; mouseUp decides whether it flips talk.
            activePress = Press::latchClick;
        }

        // Only the non-automatic paths reach here, so the base class shows its down state for
        // them.
        juce::TextButton::mouseDown (e);
    }

    void PTTButtonSection::PushToTalkButton::mouseUp (const juce::MouseEvent& e)
    {
        // The press is cleared before it is handled, so a later releaseActivePress finds nothing
        // left to end.
        const auto press = std::exchange (activePress, Press::none);

        switch (press)
        {
            case Press::automatic:
                endHold();
                notifyPassingObservers();
                return;

            case Press::momentary:
            {
                endHold();

                // Latch may have come in while the button was held: the base
                // click must not turn talk on again as this press ends.
                const auto toggles = getClickingTogglesState();
                // Toggling is turned off just for the base mouseUp and then restored, so the
                // latching setting survives.
                setClickingTogglesState (false);
                juce::TextButton::mouseUp (e);
                setClickingTogglesState (toggles);

                // The behaviour may have become automatic while the button was held, so the
                // observers refresh the passing display.
                if (isAutomatic (currentChoice()))
                    notifyPassingObservers();

                return;
            }

            case Press::latchClick:
            case Press::none:
            {
                // Only a click that began as a latch click, in a behaviour that
                // still latches, may flip talk.
                const auto mayFlip = press == Press::latchClick && latching && currentChoice() == MuteChoice::latch;
                const auto toggles = getClickingTogglesState();
                setClickingTogglesState (mayFlip);
                juce::TextButton::mouseUp (e);
                setClickingTogglesState (toggles);
                return;
            }
        }
    }

    void PTTButtonSection::PushToTalkButton::releaseActivePress()
    {
        const auto press = std::exchange (activePress, Press::none);

        // Only momentary and automatic presses hold talk; a latch click or no press has nothing to
        // release.
        if (press != Press::momentary && press != Press::automatic)
            return;

        endHold();

        // Observers are told when the press was automatic or the behaviour is automatic now.
        if (press == Press::automatic || isAutomatic (currentChoice()))
            notifyPassingObservers();
    }

    bool PTTButtonSection::PushToTalkButton::keyPressed (const juce::KeyPress& key)
    {
        // Return clicks a focused button. Decided like the mouse: only while the
        // mouse is the trigger, and only a Latch click flips talk.
        if (! key.isKeyCode (juce::KeyPress::returnKey))
            return false;

        auto* instance = getProcessor();

        // Return is always reported as handled, even when it changes nothing, so it goes no
        // further. Talk flips only while the mouse is the trigger and the behaviour is a latching
        // Latch.
        if (instance == nullptr || instance->triggerSource != (int) TriggerSource::mouse
            || currentChoice() != MuteChoice::latch || ! latching)
            return true;

        if (auto* parameter = apvts.getParameter (parameterID))
        {
            parameter->beginChangeGesture();
            // Flips by the current normalised value, where 0.5 or more counts as on; one gesture
            // wraps the single change.
            setTalk (parameter->getValue() >= 0.5f ? 0.0f : 1.0f);
            parameter->endChangeGesture();
        }

        return true;
    }

    void PTTButtonSection::PushToTalkButton::passingStateChanged (bool passing)
    {
        // Passing turns the button on, so the muted overlay goes, and it does not return until the
        // mouse enters again.
        if (passing && hoverShown)
            hoverOverlay->setVisible (false);

        repaint();
    }

    bool PTTButtonSection::PushToTalkButton::showsMicOpen() const
    {
        // For the automatic behaviours the manager's passing state decides; for the others it is
        // the base toggle state.
        if (isAutomatic (currentChoice()))
            if (auto* instance = getProcessor())
                return instance->autoRevAutoManager.getPassingState();

        return getToggleState();
    }

    bool PTTButtonSection::PushToTalkButton::showsOn() const
    {
        // A held button looks pressed, though a Latch click has not completed
        // yet, or the host or a restart of the audio turned talk off under it.
        return showsMicOpen() || (! isAutomatic (currentChoice()) && getState() == juce::Button::buttonDown);
    }

    PTTButtonSection::PushToTalkButton::Face PTTButtonSection::PushToTalkButton::getShownFace() const
    {
        // No face until images are set and the up image is valid; paintButton then draws nothing.
        if (! imagesSet || ! upImage.isValid())
            return Face::none;

        if (showsOn())
            return Face::down;

        // The hover face is used only for non-automatic behaviours; the automatic ones show hover
        // through the overlay.
        if (! isAutomatic (currentChoice()) && getState() == juce::Button::buttonOver && hoverImage.isValid())
            return Face::hover;

        return Face::up;
    }

    const juce::Image& PTTButtonSection::PushToTalkButton::imageOf (Face face) const
    {
        return face == Face::down ? downImage : (face == Face::hover ? hoverImage : upImage);
    }

    PTTButtonSection::PushToTalkButton::Caption PTTButtonSection::PushToTalkButton::getShownCaption() const
    {
        const auto face = getShownFace();

        // Readability is tested against the face actually drawn, so the caption follows that
        // face's size.
        if (face == Face::none || ! imageOf (face).isValid() || ! captionIsReadable (getLocalBounds(), imageOf (face)))
            return Caption::none;

        return showsMicOpen() ? Caption::open : Caption::muted;
    }

    void PTTButtonSection::PushToTalkButton::paintButton (juce::Graphics& g, bool, bool)
    {
        const auto face = getShownFace();

        if (face == Face::none)
            return;

        const auto& image = imageOf (face);

        if (! image.isValid() || g.getClipBounds().isEmpty())
            return;

        // Muted over the pressed face is drawn in that face's ink, where it can be read.
        const auto caption = getShownCaption();
        // Open has one band; Muted uses its held variant over the down face and the plain band
        // over any other.
        const auto status = caption == Caption::open ? statusOpenImage
                          : caption == Caption::none ? juce::Image()
                          : face == Face::down ? statusMutedHeldImage : statusMutedImage;

        drawFace (g, getLocalBounds(), image, status);
    }

    //==============================================================================
    PTTButtonSection::PTTButtonSection (VarnockAudioProcessor& processorToUse)
        : processor (processorToUse)
    {
        const auto& talkID = Params::id (Params::Names::talkSection);
        pushToTalkButton = std::make_unique<PushToTalkButton> (processor.apvts, talkID);
        // The button exists before the attachment that binds it to the talk parameter, and the
        // destructor drops them in the reverse order.
        talkAttachment = std::make_unique<ButtonAttachment> (processor.apvts, talkID, *pushToTalkButton);

        addAndMakeVisible (*pushToTalkButton);
        // Focus lets Return reach keyPressed.
        pushToTalkButton->setWantsKeyboardFocus (true);
    }

    void PTTButtonSection::loadImages()
    {
        // A valid compact background stands for "already loaded"; while it is not valid, each call
        // fetches all four images again.
        if (compactBackground.isValid())
            return;

        compactBackground = imageFromCache (BinaryData::backgroundCompact_png, BinaryData::backgroundCompact_pngSize);
        buttonImages["up"]    = imageFromCache (BinaryData::buttonUp_png,    BinaryData::buttonUp_pngSize);
        buttonImages["hover"] = imageFromCache (BinaryData::buttonHover_png, BinaryData::buttonHover_pngSize);
        buttonImages["down"]  = imageFromCache (BinaryData::buttonDown_png,  BinaryData::buttonDown_pngSize);
        // The button keeps the three faces in its own members and draws from those.
        pushToTalkButton->setButtonImages (buttonImages["up"], buttonImages["hover"], buttonImages["down"]);
    }

    void PTTButtonSection::preloadImages()
    {
        // Asks ahead of need for the same four images that loadImages fetches.
        for (const auto& [data, size] : { std::pair { BinaryData::backgroundCompact_png, BinaryData::backgroundCompact_pngSize },
                                          std::pair { BinaryData::buttonUp_png,          BinaryData::buttonUp_pngSize },
                                          std::pair { BinaryData::buttonHover_png,       BinaryData::buttonHover_pngSize },
                                          std::pair { BinaryData::buttonDown_png,        BinaryData::buttonDown_pngSize } })
            EmbeddedImageLoader::preload (data, size);
    }

    PTTButtonSection::~PTTButtonSection()
    {
        // No mouse-up will come once the window has gone: talk must not stay on.
        pushToTalkButton->releaseActivePress();
        talkAttachment.reset();
        pushToTalkButton.reset();
    }

    void PTTButtonSection::paint (juce::Graphics& g)
    {
        // Only the compact view has a background; the full view paints nothing of its own.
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
        // Full view: a fixed 788 by 405 button, centred whatever the section's size.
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

        // The widest box of the compact ratio that fits. In an 800 by 400 section, tw =
        // min(736.39, 800) = 736.39 and th = 400, and both stay inside the limits.
        const auto tw = juce::jmin (h * compactRatio, w);
        const auto th = tw / compactRatio;

        // Each side is limited on its own, so the box may leave the ratio at a limit.
        const auto cw = juce::jlimit ((float) compactMinWidth, (float) compactMaxWidth, tw);
        const auto ch = juce::jlimit ((float) compactMinHeight, (float) compactMaxHeight, th);

        // The button takes 95 % of the box, the rest split evenly on both sides; the example gives
        // x = 50.22, y = 10 and w = 699.57, which rounds to {50, 10, 700, 380}.
        const auto bw = 0.95f * cw;
        const auto bh = 0.95f * ch;

        return { roundHalfToEven (w / 2.0f - cw / 2.0f + (cw - bw) / 2.0f),
                 roundHalfToEven (h / 2.0f - ch / 2.0f + (ch - bh) / 2.0f),
                 roundHalfToEven (bw),
                 roundHalfToEven (bh) };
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
    // A null section or button makes the call do nothing.
    if (section != nullptr && section->pushToTalkButton != nullptr)
        section->pushToTalkButton->passingStateChanged (passing);
}
