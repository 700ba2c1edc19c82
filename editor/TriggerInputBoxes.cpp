/*
 * Provides two label-based trigger boxes: a keyboard box that learns a key behind a clickable
 * lock, and an editable MIDI box. In the keyboard box, clicking the lock area unlocks it, saves
 * the shown text and takes keyboard focus. The next key press goes through learn, which shows the
 * key's name, writes its display code as code / 255 to the keyboardDisplayText parameter, locks
 * the box again and calls onKeyLearned. Reopening the box rebuilds the text from that parameter
 * and, for code 255, from the keyboardKeyCode parameter. The MIDI box can swap its editor's input
 * for a filter that reacts to a single "a".
 */
#include "editor/TriggerInputBoxes.h"

#include "BinaryData.h"
#include "editor/Fonts.h"
#include "editor/Palette.h"
#include "engine/Params.h"
#include "triggers/KeyNames.h"

namespace
{
    // The lock's x and size are fixed in pixels; only its vertical position follows the box
    // height.
    constexpr int lockX = 87, lockWidth = 15, lockHeight = 18;
    // The lock and its divider take the box's right 34 pixels.
    constexpr int keyboardLockWidth = 34, keyboardTextMargin = 6;
    constexpr float boxFontHeight = 15.0f;

    // An image that failed to load is skipped, so the box still paints its text.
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
    // The destructor resets this to nullptr, so the component holds no pointer to its own
    // look-and-feel member once that member is destroyed.
    setLookAndFeel (&lookAndFeel);
    // The stored key is shown at once, so a reopened editor shows the last learned key.
    setText (textForStoredKey(), juce::dontSendNotification);
    placeText();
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

juce::String CustomKeyboardInputBox::textForKeyCode (int frameworkCode)
{
    // Zero or a negative code names no key and yields an empty string.
    if (frameworkCode <= 0)
        return {};

    // The framework's own description, upper case for letters whichever case
    // the platform reports, so a reopened box shows what learning showed.
    return juce::KeyPress (frameworkCode).getTextDescription();
}

juce::String CustomKeyboardInputBox::textForPlatformKeyCode (int platformKeyCode)
{
    // The lookup gives the key's framework code, when there is one, and its platform name.
    const auto key = KeyNames::create()->find (platformKeyCode);

    if (key.frameworkCode > 0)
        return textForKeyCode (key.frameworkCode);

    // Keys the framework has no code for (modifiers, media keys) in the
    // framework's manner: "Shift_L" reads "left shift".
    auto name = key.platformName;

    // With no name either, a positive code reads as, for example, "key 300".
    if (name.isEmpty())
        return platformKeyCode > 0 ? "key " + juce::String (platformKeyCode) : textForKeyCode (255);

    // Suffix handling turns "Shift_L" into "left Shift". The underscore replacement and
    // lower-casing then give, for example, "Caps_Lock" -> "caps lock".
    for (const auto& [suffix, side] : { std::pair<const char*, const char*> { "_L", "left " }, { "_R", "right " } })
        if (name.endsWith (suffix))
            name = side + name.dropLastCharacters (2);

    return name.replaceCharacter ('_', ' ').toLowerCase();
}

int CustomKeyboardInputBox::displayCodeFor (int frameworkCode)
{
    // Clamps the code to 0..255 so the stored value code / 255 stays within the parameter's 0..1
    // range: 300 becomes 255 and -5 becomes 0.
    return juce::jlimit (0, 255, frameworkCode);
}

juce::String CustomKeyboardInputBox::textForStoredKey() const
{
    if (apvts == nullptr)
        return {};

    const auto* displayText = apvts->getParameter (Params::id (Params::Names::keyboardDisplayText));

    if (displayText == nullptr)
        return {};

    // The normalised value is scaled back to the 0..255 display code.
    const auto code = (int) (displayText->getValue() * 255.0f);

    if (code < 255)
        return textForKeyCode (code);

    // 255 stands for every code above it, so only the trigger's own key code
    // tells which key it is.
    if (const auto* keyCode = apvts->getParameter (Params::id (Params::Names::keyboardKeyCode)))
        return textForPlatformKeyCode (Params::toInt (keyCode->convertFrom0to1 (keyCode->getValue())));

    // Reached only when the key-code parameter is absent, so code 255 is named directly.
    return textForKeyCode (code);
}

void CustomKeyboardInputBox::showStoredKey()
{
    const auto text = textForStoredKey();

    // An empty result leaves whatever the box shows now.
    if (text.isNotEmpty())
        setText (text, juce::dontSendNotification);
}

void CustomKeyboardInputBox::learnPlatformKey (int platformKeyCode)
{
    const auto key = KeyNames::create()->find (platformKeyCode);

    // A key the framework has no code for is stored as 255, so that it is
    // named from its own key code from then on.
    learn (key.frameworkCode > 0 ? displayCodeFor (key.frameworkCode) : 255,
           textForPlatformKeyCode (platformKeyCode));
}

void CustomKeyboardInputBox::learn (int displayCode, const juce::String& text)
{
    // The text is set without notification, so no label listener runs while learning.
    setText (text, juce::dontSendNotification);
    placeText();

    if (apvts != nullptr)
        if (auto* parameter = apvts->getParameter (Params::id (Params::Names::keyboardDisplayText)))
            parameter->setValueNotifyingHost ((float) displayCode / 255.0f);

    // Learning always ends locked, so a second key press is swallowed until the lock is clicked
    // again.
    locked = true;
    repaint();

    if (onKeyLearned != nullptr)
        onKeyLearned();
}

void CustomKeyboardInputBox::placeText()
{
    setJustificationType (juce::Justification::centred);

    // The margins keep a long text ("CLICK LOCK") off the box's edge and the
    // lock's divider: it is squeezed instead.
    setBorderSize ({ 0, keyboardTextMargin, 0, keyboardLockWidth + keyboardTextMargin });
}

void CustomKeyboardInputBox::setLocked (bool shouldBeLocked)
{
    locked = shouldBeLocked;
    repaint();
}

void CustomKeyboardInputBox::mouseDown (const juce::MouseEvent& e)
{
    // lockArea is computed in paint, so clicks are tested against where the lock was last drawn.
    if (! lockArea.contains (e.getPosition()))
        return;

    locked = ! locked;

    if (! locked)
    {
        textBeforeLearning = getText();
        // Focus lets keyPressed receive the next key.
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

    // The lock is centred vertically: in a 30-pixel-high box it starts at (30 - 18) / 2 = 6.
    lockArea = { lockX, (getHeight() - lockHeight) / 2, lockWidth, lockHeight };

    const auto& image = locked ? lockedImage : unlockedImage;

    if (image.isValid())
        g.drawImage (image, lockArea.toFloat(), juce::RectanglePlacement::centred);

    // The label's text is drawn last, over the background and the lock.
    juce::Label::paint (g);
}

bool CustomKeyboardInputBox::keyPressed (const juce::KeyPress& key)
{
    // A locked box still reports every key as handled, so keys sent to it go no further.
    if (locked)
        return true;

    // Keys arriving here carry framework codes, so they are named by textForKeyCode, not through
    // the platform lookup.
    learn (displayCodeFor (key.getKeyCode()), textForKeyCode (key.getKeyCode()));
    return true;
}

void CustomKeyboardInputBox::resized()
{
    juce::Label::resized();

    // Any label editor is stretched over the whole box instead of the label's text area.
    if (auto* textEditor = getCurrentTextEditor())
        textEditor->setBounds (getLocalBounds());
}

//==============================================================================
CustomMIDITriggerInputBox::CustomMIDITriggerInputBox()
    : background (juce::ImageCache::getFromMemory (BinaryData::midiTriggerInputWindow_png,
                                                   BinaryData::midiTriggerInputWindow_pngSize))
{
    setLookAndFeel (&lookAndFeel);
    // One click opens the label's text editor.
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
        // The editor takes ownership of the filter (the true argument). The label's own
        // editorShown is not called in this case.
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
    // Text containing any digit, bracket, note letter A to G or sharp sign is let through
    // unchanged. The check is case-sensitive, so "a" is not matched here.
    if (newText.containsAnyOf ("0123456789()ABCDEFG#"))
        return newText;

    if (newText == "a")
    {
        // The work is posted so that it runs after the editor has finished inserting the text. The
        // SafePointer is null if the editor is deleted before then.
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

    // Any other input is dropped, so nothing is inserted.
    return {};
}
