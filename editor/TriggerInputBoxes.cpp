#include "editor/TriggerInputBoxes.h"

#include "BinaryData.h"
#include "editor/Fonts.h"
#include "editor/Palette.h"
#include "engine/Params.h"

namespace
{
    constexpr int lockX = 87, lockWidth = 15, lockHeight = 18;
    constexpr int keyboardTextRightBorder = 34;
    constexpr float boxFontHeight = 15.0f;

    void drawStretched (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> area)
    {
        if (image.isValid())
            g.drawImage (image, area.toFloat(), juce::RectanglePlacement::stretchToFit);
    }
}

//==============================================================================
CustomInputBoxLookAndFeel::CustomInputBoxLookAndFeel() = default;
CustomInputBoxLookAndFeel::~CustomInputBoxLookAndFeel() = default;

//==============================================================================
CustomKeyboardInputBox::CustomKeyboardInputBox (juce::AudioProcessorValueTreeState* state)
    : background (juce::ImageCache::getFromMemory (BinaryData::keyboardTriggerInputWindow_png,
                                                   BinaryData::keyboardTriggerInputWindow_pngSize)),
      apvts (state),
      lockedImage (juce::ImageCache::getFromMemory (BinaryData::locked_png, BinaryData::locked_pngSize)),
      unlockedImage (juce::ImageCache::getFromMemory (BinaryData::unlocked_png, BinaryData::unlocked_pngSize))
{
    setLookAndFeel (&lookAndFeel);

    if (apvts != nullptr)
        if (auto* parameter = apvts->getParameter (Params::id (Params::Names::keyboardDisplayText)))
            setText (textForKeyCode ((int) (parameter->getValue() * 255.0f)), juce::dontSendNotification);

    setJustificationType (juce::Justification::centred);
    setBorderSize ({ 0, 0, 0, keyboardTextRightBorder });
    setFont (Fonts::getInstance().getFont ("Inter", boxFontHeight));
    setColour (juce::Label::textColourId, lookAndFeel.findColour (Palette::mainTextColourId));
    setColour (juce::Label::textWhenEditingColourId, lookAndFeel.findColour (Palette::mainTextColourId));

    // The box takes the key itself while learning; it never opens a text
    // editor, which would take the key before the box's own logic sees it.
    setEditable (false, false, false);
    setWantsKeyboardFocus (true);
}

CustomKeyboardInputBox::~CustomKeyboardInputBox()
{
    setLookAndFeel (nullptr);
}

juce::String CustomKeyboardInputBox::textForKeyCode (int keyCode)
{
    if (keyCode <= 0)
        return {};

    // The framework's own description, upper case for letters whichever case
    // the platform reports, so a reopened box shows what learning showed.
    return juce::KeyPress (juce::jmin (keyCode, 255)).getTextDescription();
}

int CustomKeyboardInputBox::displayCodeFor (const juce::KeyPress& key)
{
    return juce::jlimit (0, 255, key.getKeyCode());
}

void CustomKeyboardInputBox::setLocked (bool shouldBeLocked)
{
    locked = shouldBeLocked;
    repaint();
}

void CustomKeyboardInputBox::mouseDown (const juce::MouseEvent& e)
{
    if (! lockArea.contains (e.getPosition()))
        return;

    locked = ! locked;

    if (! locked)
    {
        textBeforeLearning = getText();
        grabKeyboardFocus();
    }
    else
    {
        // Re-locked without a key: learning is over and the old key stays.
        setText (textBeforeLearning, juce::dontSendNotification);
    }

    if (onLockClicked != nullptr)
        onLockClicked();

    repaint();
}

void CustomKeyboardInputBox::paint (juce::Graphics& g)
{
    drawStretched (g, background, getLocalBounds());

    lockArea = { lockX, (getHeight() - lockHeight) / 2, lockWidth, lockHeight };

    const auto& image = locked ? lockedImage : unlockedImage;

    if (image.isValid())
        g.drawImage (image, lockArea.toFloat(), juce::RectanglePlacement::centred);

    juce::Label::paint (g);
}

bool CustomKeyboardInputBox::keyPressed (const juce::KeyPress& key)
{
    if (locked)
        return true;

    const auto code = displayCodeFor (key);
    setText (textForKeyCode (code), juce::dontSendNotification);
    setJustificationType (juce::Justification::centred);
    setBorderSize ({ 0, 0, 0, keyboardTextRightBorder });

    if (apvts != nullptr)
        if (auto* parameter = apvts->getParameter (Params::id (Params::Names::keyboardDisplayText)))
            parameter->setValueNotifyingHost ((float) code / 255.0f);

    locked = true;
    repaint();

    if (onKeyLearned != nullptr)
        onKeyLearned();

    return true;
}

void CustomKeyboardInputBox::resized()
{
    juce::Label::resized();

    if (auto* textEditor = getCurrentTextEditor())
        textEditor->setBounds (getLocalBounds());
}

//==============================================================================
CustomMIDITriggerInputBox::CustomMIDITriggerInputBox()
    : background (juce::ImageCache::getFromMemory (BinaryData::midiTriggerInputWindow_png,
                                                   BinaryData::midiTriggerInputWindow_pngSize))
{
    setLookAndFeel (&lookAndFeel);
    setEditable (true, false, false);
    setJustificationType (juce::Justification::centred);
    setFont (Fonts::getInstance().getFont ("Inter", boxFontHeight));
}

CustomMIDITriggerInputBox::~CustomMIDITriggerInputBox()
{
    setLookAndFeel (nullptr);
}

void CustomMIDITriggerInputBox::paint (juce::Graphics& g)
{
    drawStretched (g, background, getLocalBounds());
    juce::Label::paint (g);
}

void CustomMIDITriggerInputBox::resized()
{
    juce::Label::resized();

    if (auto* textEditor = getCurrentTextEditor())
        textEditor->setBounds (getLocalBounds());
}

void CustomMIDITriggerInputBox::editorShown (juce::TextEditor* textEditor)
{
    if (useMidiFilter && textEditor != nullptr)
    {
        textEditor->setInputFilter (new MidiInputFilter (*this), true);
        return;
    }

    juce::Label::editorShown (textEditor);
}

CustomMIDITriggerInputBox::MidiInputFilter::MidiInputFilter (CustomMIDITriggerInputBox& ownerBox)
    : owner (&ownerBox)
{
}

juce::String CustomMIDITriggerInputBox::MidiInputFilter::filterNewText (juce::TextEditor& textEditor, const juce::String& newText)
{
    if (newText.containsAnyOf ("0123456789()ABCDEFG#"))
        return newText;

    if (newText == "a")
    {
        juce::MessageManager::callAsync ([safeEditor = juce::Component::SafePointer<juce::TextEditor> (&textEditor),
                                          safeOwner = owner]
        {
            if (safeEditor != nullptr)
                safeEditor->moveCaretToEnd();

            if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
                focused->giveAwayKeyboardFocus();

            if (safeOwner != nullptr && safeOwner->onAnyNote != nullptr)
                safeOwner->onAnyNote();
        });

        return newText;
    }

    return {};
}
