#pragma once

#include "editor/DropdownMenus.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PresetManager;
class VarnockAudioProcessor;

/** The preset button's look: one of two embedded images with the name over
    it, and the pop-up list drawn as the image dropdowns draw theirs, in "Inter". */
class PresetMenuPopupLookAndFeel : public CustomDropdownMenuLookAndFeel
{
public:
    PresetMenuPopupLookAndFeel();
    ~PresetMenuPopupLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    juce::Font getPopupMenuFont() override;

    /** The button's image: 1 the Output Channel one, any other value the Mic Channel one. */
    const juce::Image& getButtonImage() const noexcept    { return imageChoice == 1 ? outputImage : micImage; }

    juce::Image micImage, outputImage;
    int imageChoice = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetMenuPopupLookAndFeel)
};

/** The preset button of one function: shows the current preset's name and,
    when clicked, a menu to return to the defaults, load, save, save under a
    new name or delete a preset of that function. Message thread only. */
class PresetMenuPopup : public juce::TextButton,
                        private juce::Value::Listener
{
public:
    enum ItemIds
    {
        defaultItem = 1,
        firstPresetItem = 2,
        saveAsItem = 100,
        deleteItem = 101,
        saveItem = 200
    };

    static constexpr int maxPresetItems = 98;

    PresetMenuPopup (VarnockAudioProcessor& processor, PresetManager& manager);
    ~PresetMenuPopup() override;

    /** 1 shows the Output Channel image, any other value the Mic Channel one. */
    void setImageChoice (int newChoice);
    int getImageChoice() const noexcept     { return menuLookAndFeel.imageChoice; }

    /** Makes the name the processor's current preset name; the text follows. */
    void setCurrentPresetName (const juce::String& name);

    /** The menu a click shows for the given sorted preset names. */
    juce::PopupMenu buildMenu (const juce::StringArray& names);

    /** What choosing an item does; the names are those the menu was built on. */
    void handleMenuResult (int result, const juce::StringArray& names);

    /** Opens Save As; keys typed since its menu item was chosen go into it. */
    void saveAsPreset();
    void deletePreset (const juce::StringArray& names);

    PresetManager& getPresetManager() const noexcept    { return presetManager; }

protected:
    void clicked() override;
    using juce::TextButton::clicked;

    bool keyPressed (const juce::KeyPress& key) override;

private:
    void valueChanged (juce::Value&) override;

    juce::String getFullCurrentName() const;
    void resetToDefaults();
    void loadPreset (const juce::String& name);
    void saveCurrentPreset();
    void saveUnderName (const juce::String& name, bool isSaveAs);
    void writePreset (const juce::String& name);
    void deleteConfirmed (const juce::String& name);

    /** A name "Save" may write and Save As may start with: not empty, not "Default". */
    static bool isSavableName (const juce::String& name);

    PresetMenuPopupLookAndFeel menuLookAndFeel;
    VarnockAudioProcessor& processor;
    PresetManager& presetManager;
    juce::Value currentPresetValue;

    /** From the moment the menu shows until its choice has been handled. */
    bool menuChoicePending = false;
    juce::Array<juce::KeyPress> keysTypedAfterTheChoice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetMenuPopup)
};
