/*
 * Implements the preset button and its look: on each click it reads the preset names from the
 * PresetManager, builds a pop-up menu, and sends the chosen item id to reset, load, save, save-as
 * or delete code. The current name lives in a juce::Value whose source is a PresetNameValueSource
 * over the processor's currentPresetName. Writing that value notifies valueChanged, which keeps
 * the button text in step. Saves go through saveUnderName, which may ask in a Replace dialog
 * before writePreset. Deletion runs a choose dialog and then a confirm dialog before
 * deleteConfirmed. Every asynchronous callback holds a SafePointer, so it does nothing once the
 * button is gone. Keys typed between the menu closing and its result are buffered and handed to
 * the Save As dialog.
 */
#include "editor/PresetMenu.h"

#include "BinaryData.h"
#include "editor/DetachedWindows.h"
#include "editor/Fonts.h"
#include "editor/Palette.h"
#include "editor/PresetDialogs.h"
#include "engine/PluginProcessor.h"
#include "engine/PresetManager.h"
#include "engine/PresetNameValueSource.h"
#include "triggers/MidiManager.h"

#include <utility>

namespace
{
    // Point height shared by the button text and the pop-up menu items, both set in "Inter".
    constexpr float textHeight = 16.0f;
    // Used both as the menu's first item and as a name isSavableName refuses, so "Save" is greyed
    // out while the defaults are current.
    const juce::String defaultName ("Default");
    // Offered as Save As's starting text whenever the current name is not savable, for example
    // right after a reset to the defaults.
    const juce::String firstSaveAsName ("My Preset");
}

//==============================================================================
PresetMenuPopupLookAndFeel::PresetMenuPopupLookAndFeel()
{
    // The label and both button text colours take the palette's main text colour read from
    // customFonts, so the name drawn over the image looks the same whether or not the button is
    // toggled.
    const auto mainText = customFonts.findColour (Palette::mainTextColourId);
    setColour (juce::Label::textColourId, mainText);
    setColour (juce::TextButton::textColourOnId, mainText);
    setColour (juce::TextButton::textColourOffId, mainText);

    // Both images come from embedded binary data through the ImageCache. If a load fails the image
    // is invalid, and drawButtonBackground then falls back to a solid fill.
    micImage    = juce::ImageCache::getFromMemory (BinaryData::presetMenuMic_png, BinaryData::presetMenuMic_pngSize);
    outputImage = juce::ImageCache::getFromMemory (BinaryData::presetMenuOutput_png, BinaryData::presetMenuOutput_pngSize);
}

PresetMenuPopupLookAndFeel::~PresetMenuPopupLookAndFeel() = default;

// The colour and the highlighted and down flags are ignored, so hovering or pressing never changes
// the drawn image.
void PresetMenuPopupLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                       const juce::Colour&, bool, bool)
{
    // The image is the whole button, in every state.
    const auto bounds = button.getLocalBounds().toFloat();
    // Chosen by imageChoice, which setImageChoice sets.
    const auto& image = getButtonImage();

    if (image.isValid())
        g.drawImage (image, bounds, juce::RectanglePlacement::stretchToFit);
    else
        g.fillAll (juce::Colour (missingImageColour));
}

juce::Font PresetMenuPopupLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return Fonts::getInstance().getFont ("Inter", textHeight);
}

juce::Font PresetMenuPopupLookAndFeel::getPopupMenuFont()
{
    return Fonts::getInstance().getFont ("Inter", textHeight);
}

//==============================================================================
PresetMenuPopup::PresetMenuPopup (VarnockAudioProcessor& processorToUse, PresetManager& manager)
    : processor (processorToUse), presetManager (manager)
{
    // The look-and-feel is a member declared before the others, so it is built first and destroyed
    // last; the destructor still detaches it explicitly.
    setLookAndFeel (&menuLookAndFeel);
    setButtonText ("PRESETS");
    // The button never stays toggled; each click only opens the menu.
    setClickingTogglesState (false);

    // The text shown comes from this source's string, which may be a shortened form of the full
    // name (see getFullCurrentName).
    currentPresetValue.referTo (juce::Value (new PresetNameValueSource (processor.currentPresetName)));
    currentPresetValue.addListener (this);
    setButtonText (currentPresetValue.toString());
}

PresetMenuPopup::~PresetMenuPopup()
{
    // Stops valueChanged from being called on a button that is being destroyed.
    currentPresetValue.removeListener (this);
    setLookAndFeel (nullptr);
}

void PresetMenuPopup::setImageChoice (int newChoice)
{
    menuLookAndFeel.imageChoice = newChoice;
    // The image depends on imageChoice, so the button must be redrawn for the change to show.
    repaint();
}

void PresetMenuPopup::valueChanged (juce::Value&)
{
    const auto shown = currentPresetValue.toString();

    // The text is set only when it differs, which avoids repaints when the same name is written
    // again.
    if (shown != getButtonText())
        setButtonText (shown);
}

void PresetMenuPopup::setCurrentPresetName (const juce::String& name)
{
    // Assigning to the Value goes through its source and notifies listeners; valueChanged then
    // updates the text.
    currentPresetValue = name;
}

juce::String PresetMenuPopup::getFullCurrentName() const
{
    // The button shows at most 15 characters; saving goes by the name itself.
    return processor.getCurrentPresetName();
}

// For example "" and "Default" are refused and "Bass" is accepted. The comparison is
// case-sensitive, so "default" passes.
bool PresetMenuPopup::isSavableName (const juce::String& name)
{
    return name.isNotEmpty() && name != defaultName;
}

//==============================================================================
juce::PopupMenu PresetMenuPopup::buildMenu (const juce::StringArray& names)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLookAndFeel);
    menu.addItem (defaultItem, defaultName);

    // At most 98 names get ids 2 to 99, which stay below saveAsItem (100), so a preset id never
    // clashes with an action. With 120 names, only the first 98 appear.
    for (int i = 0; i < juce::jmin (names.size(), maxPresetItems); ++i)
        menu.addItem (firstPresetItem + i, names[i]);

    menu.addSeparator();
    // Enabled only when the full current name is savable.
    menu.addItem (saveItem, "Save", isSavableName (getFullCurrentName()));
    menu.addItem (saveAsItem, "Save As...");

    // Delete is offered only when at least one preset exists.
    if (! names.isEmpty())
        menu.addItem (deleteItem, "Delete preset...");

    return menu;
}

void PresetMenuPopup::clicked()
{
    // Read anew at every click: the folder is the user's to change.
    const auto names = presetManager.getPresetNames();

    // Set while the menu shows. keyPressed buffers keys while it is set.
    menuChoicePending = true;
    // Drops keys left over from an earlier menu.
    keysTypedAfterTheChoice.clear();

    // The lambda captures names by value, so a result id maps to the list the menu was built from
    // even if the folder changes while the menu is open.
    buildMenu (names).showMenuAsync (juce::PopupMenu::Options()
                                         .withTargetComponent (this)
                                         .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards),
                                     [safeThis = juce::Component::SafePointer<PresetMenuPopup> (this), names] (int result)
                                     {
                                         // A null pointer means the button was deleted while the
                                         // menu was open, and the result is dropped.
                                         if (auto* menu = safeThis.getComponent())
                                         {
                                             // Cleared before the result is handled, so keys typed
                                             // into any dialog that opens are no longer captured
                                             // here.
                                             menu->menuChoicePending = false;
                                             menu->handleMenuResult (result, names);
                                             // Save As has already taken the buffered keys by
                                             // then; for any other choice they are discarded.
                                             menu->keysTypedAfterTheChoice.clear();
                                         }
                                     });
}

bool PresetMenuPopup::keyPressed (const juce::KeyPress& key)
{
    // The menu hands its choice over a moment after it has closed; keys typed
    // in that moment come here, the button clicked last having the focus. A
    // user who chose "Save As..." is typing the name: they belong to its
    // dialog. The moment is long when the framework read the click late (it
    // may take a click off its connection while asking the server something,
    // and act on it only with the next event, the first key) or the machine
    // is busy. Keys the open menu passes on (the arrows) are the menu's.
    if (menuChoicePending && ! isCurrentlyBlockedByAnotherModalComponent())
    {
        // Returning true keeps the buffered key away from the button's own key handling.
        keysTypedAfterTheChoice.add (key);
        return true;
    }

    return juce::TextButton::keyPressed (key);
}

void PresetMenuPopup::handleMenuResult (int result, const juce::StringArray& names)
{
    // A dismissed menu returns 0, which matches no branch, so nothing happens.
    if (result == defaultItem)
        resetToDefaults();
    else if (result >= firstPresetItem && result < firstPresetItem + maxPresetItems)
    {
        // An id inside the preset range but past the list (for example 50 with 10 names) is
        // ignored.
        if (juce::isPositiveAndBelow (result - firstPresetItem, names.size()))
            loadPreset (names[result - firstPresetItem]);
    }
    else if (result == saveAsItem)
        saveAsPreset();
    else if (result == deleteItem)
        deletePreset (names);
    else if (result == saveItem)
        saveCurrentPreset();
}

//==============================================================================
void PresetMenuPopup::resetToDefaults()
{
    // The plug-in function parameter is left out of the reset. Its value is read first and sent to
    // the host again after the others are reset.
    auto* function = processor.apvts.getParameter (Params::id (Params::Names::pluginFunction));
    // 0 is used only as a placeholder; the value is never applied when the parameter is missing.
    const auto functionValue = function != nullptr ? function->getValue() : 0.0f;

    // Every other parameter goes to its default, and the host is notified of each change.
    for (auto* parameter : processor.getParameters())
        if (parameter != function)
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

    // Triggering goes back to the mouse, and the MIDI note becomes -1 in both the processor and
    // the MIDI manager when there is one.
    processor.triggerSource = (int) TriggerSource::mouse;
    processor.midiTriggerNote = -1;

    if (processor.midiManager != nullptr)
        processor.midiManager->setTriggerNote (-1, {}, {});

    if (function != nullptr)
        function->setValueNotifyingHost (functionValue);

    // An empty name is not savable, so afterwards "Save" is greyed out and Save As starts with "My
    // Preset".
    setCurrentPresetName ({});

    // The mouse is the trigger now: a key capture left armed would hold the
    // keyboard for nothing.
    processor.postKeyboardRearm();
}

void PresetMenuPopup::loadPreset (const juce::String& name)
{
    // The name becomes current only if the load succeeds; a failed load leaves the button showing
    // the previous preset.
    if (presetManager.loadPreset (name))
        setCurrentPresetName (name);
}

void PresetMenuPopup::saveCurrentPreset()
{
    // Uses the full name, not the possibly shortened text on the button.
    const auto name = getFullCurrentName();

    if (isSavableName (name))
        saveUnderName (name, false);
}

void PresetMenuPopup::saveUnderName (const juce::String& name, bool isSaveAs)
{
    // Two names can map to one file. storedName is whatever name that file already holds.
    const auto file = presetManager.getPresetFile (name);
    const auto storedName = presetManager.getPresetNameStoredIn (file);

    // "Save" rewrites the current preset's own file; anything else that would
    // replace a file asks first, above all a file that another name maps to.
    const auto replacesAnother = storedName.isNotEmpty() && storedName != name;
    // When no file exists, the preset is written at once whatever the other conditions are.
    const auto mustAsk = file.existsAsFile() && (isSaveAs || replacesAnother);

    if (! mustAsk)
    {
        writePreset (name);
        return;
    }

    juce::String message;

    // There are three wordings: the file belongs to another name, a preset with this name exists,
    // or the file holds no name that could be read.
    if (replacesAnother)
        message << "The name \"" << name << "\" is saved in the same file as the preset \"" << storedName
                << "\". Replace \"" << storedName << "\" with the current settings?";
    else if (storedName.isNotEmpty())
        message << "A preset named \"" << name << "\" already exists. Replace it with the current settings?";
    else
        message << "The preset folder already holds the file \"" << file.getFileName() << "\". Replace it?";

    // Only the Replace answer writes; cancelling leaves the file and the current name unchanged.
    PresetDialogs::openReplaceQuestion (message,
                                        [safeThis = juce::Component::SafePointer<PresetMenuPopup> (this), name]
                                        {
                                            if (auto* menu = safeThis.getComponent())
                                                menu->writePreset (name);
                                        },
                                        processor.detachedWindows);
}

void PresetMenuPopup::writePreset (const juce::String& name)
{
    // A successful save makes the name current.
    if (presetManager.savePreset (name))
    {
        setCurrentPresetName (name);
        return;
    }

    // The current preset stays what it was: the name on the button must be a
    // preset that exists.
    const auto shownName = name.length() > 40 ? name.substring (0, 40) + "..." : name;

    // In the message, a name longer than 40 characters is cut to its first 40 followed by "...". A
    // 50-character name therefore shows 40 characters plus the ellipsis.
    PresetDialogs::showProblem ("Preset Not Saved",
                                "The preset \"" + shownName + "\" could not be saved. Check that the folder "
                                    + presetManager.getPresetsDirectory().getFullPathName()
                                    + " can be written to, and try a shorter name.",
                                processor.detachedWindows);
}

void PresetMenuPopup::saveAsPreset()
{
    const auto current = getFullCurrentName();

    // std::exchange passes the buffered keys to the dialog and leaves the buffer empty.
    PresetDialogs::openSaveAs (isSavableName (current) ? current : firstSaveAsName,
                               [safeThis = juce::Component::SafePointer<PresetMenuPopup> (this)] (const juce::String& name)
                               {
                                   if (auto* menu = safeThis.getComponent())
                                       menu->saveUnderName (name, true);
                               },
                               processor.detachedWindows,
                               std::exchange (keysTypedAfterTheChoice, {}));
}

void PresetMenuPopup::deletePreset (const juce::StringArray& names)
{
    // With no presets there is nothing to choose, so no dialog opens.
    if (names.isEmpty())
        return;

    // One SafePointer is copied into both nested handlers, so each one checks separately that the
    // button still exists.
    const auto safeThis = juce::Component::SafePointer<PresetMenuPopup> (this);

    // Choosing a name only opens the confirmation dialog; only confirming there reaches
    // deleteConfirmed.
    PresetDialogs::openDelete (names, [safeThis] (const juce::String& name)
    {
        auto* menu = safeThis.getComponent();

        if (menu == nullptr)
            return;

        // The window list is reached through menu because the handler does not capture this.
        PresetDialogs::openConfirmDeletion (name, [safeThis, name]
        {
            if (auto* m = safeThis.getComponent())
                m->deleteConfirmed (name);
        },
        menu->processor.detachedWindows);
    },
    processor.detachedWindows);
}

void PresetMenuPopup::deleteConfirmed (const juce::String& name)
{
    const auto file = presetManager.getPresetFile (name);

    // A file that is already missing counts as deleted and shows no message; only a failed
    // deletion of an existing file reports a problem. The current name is not changed either way.
    if (! file.existsAsFile() || file.deleteFile())
        return;

    PresetDialogs::showProblem ("Preset Not Deleted",
                                "The preset \"" + name + "\" could not be deleted. Check that the folder "
                                    + presetManager.getPresetsDirectory().getFullPathName() + " can be written to.",
                                processor.detachedWindows);
}
