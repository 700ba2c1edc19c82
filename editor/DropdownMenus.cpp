/*
 * Gives the editor's combo boxes their look and their tool tips. CustomDropdownMenu owns a
 * CustomDropdownMenuLookAndFeel and installs it for its whole life. setImageMode picks which
 * embedded image the closed box shows, and the look-and-feel reads that mode both when it draws
 * the box and when it places the box's text. The popup list is drawn on a black, image-covered
 * background, with items in the main text colour taken from the customFonts member. Pointer entry
 * and exit are passed on to the tool tips of the enclosing editor.
 */
#include "editor/DropdownMenus.h"

#include "BinaryData.h"
#include "editor/Fonts.h"
#include "editor/Palette.h"
#include "editor/PluginEditor.h"

namespace
{
    juce::Image loadImage (const char* data, int size)
    {
        return juce::ImageCache::getFromMemory (data, size);
    }
}

CustomDropdownMenuLookAndFeel::CustomDropdownMenuLookAndFeel()
{
    // The palette colours are set only on the customFonts member, so they are read from it and
    // copied here for the box and its popup.
    const auto text = customFonts.findColour (Palette::mainTextColourId);
    setColour (juce::ComboBox::textColourId, text);
    setColour (juce::PopupMenu::textColourId, text);
    setColour (juce::PopupMenu::headerTextColourId, text);

    // A failed load leaves a null image, which every draw method checks before it uses one.
    functionMenuImage       = loadImage (BinaryData::selectFunctionDropdownMic_png,    BinaryData::selectFunctionDropdownMic_pngSize);
    outputFunctionMenuImage = loadImage (BinaryData::selectFunctionDropdownOutput_png, BinaryData::selectFunctionDropdownOutput_pngSize);
    triggerMenuImage        = loadImage (BinaryData::selectTriggerDropdown_png,        BinaryData::selectTriggerDropdown_pngSize);
    popupBackground         = loadImage (BinaryData::backgroundDropdownsAll_png,       BinaryData::backgroundDropdownsAll_pngSize);
}

CustomDropdownMenuLookAndFeel::~CustomDropdownMenuLookAndFeel() = default;

const juce::Image& CustomDropdownMenuLookAndFeel::getImageForMode() const noexcept
{
    // Any mode other than trigger or output falls back to the function image, so an unknown number
    // still draws something.
    if (imageMode == triggerImage)
        return triggerMenuImage;

    if (imageMode == outputFunctionImage)
        return outputFunctionMenuImage;

    return functionMenuImage;
}

void CustomDropdownMenuLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool,
                                                  int, int, int, int, juce::ComboBox&)
{
    // The look never changes with hover, press or focus: the image is the whole control.
    const auto& image = getImageForMode();

    if (image.isValid())
        g.drawImage (image, juce::Rectangle<int> (0, 0, width, height).toFloat(),
                     juce::RectanglePlacement::stretchToFit);
    else
        g.fillAll (juce::Colour (missingImageColour));
}

juce::Font CustomDropdownMenuLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return Fonts::getInstance().getFont ("Inter", 16.0f);
}

void CustomDropdownMenuLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Only the trigger mode moves the text; the other modes keep the framework's placement.
    if (imageMode != triggerImage)
    {
        juce::LookAndFeel_V4::positionComboBoxText (box, label);
        return;
    }

    // The trigger image has its icon at the left end, so the text starts after it.
    label.setBounds (20, 0, juce::jmax (0, box.getWidth() - 20), box.getHeight());
    label.setFont (getComboBoxFont (box));
}

void CustomDropdownMenuLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    juce::Path outline;
    outline.addRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 0.5f);
    // Clipping to the outline first keeps both the fill and the image inside the rounded corners.
    g.reduceClipRegion (outline);

    // The black fill shows wherever the image is missing or transparent.
    g.fillAll (juce::Colours::black);

    if (popupBackground.isValid())
        g.drawImage (popupBackground, juce::Rectangle<int> (0, 0, width, height).toFloat(),
                     juce::RectanglePlacement::stretchToFit);
}

void CustomDropdownMenuLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                                       bool isSeparator, bool isActive, bool isHighlighted,
                                                       bool isTicked, bool hasSubMenu, const juce::String& text,
                                                       const juce::String& shortcutKeyText,
                                                       const juce::Drawable* icon, const juce::Colour* textColour)
{
    // A colour from the caller wins; otherwise the main text colour is passed by address, so the
    // base class always draws with a colour of ours.
    const auto colour = textColour != nullptr ? *textColour
                                              : customFonts.findColour (Palette::mainTextColourId);

    juce::LookAndFeel_V4::drawPopupMenuItem (g, area, isSeparator, isActive, isHighlighted, isTicked,
                                             hasSubMenu, text, shortcutKeyText, icon, &colour);
}

//==============================================================================
CustomDropdownMenu::CustomDropdownMenu()
{
    setLookAndFeel (&lookAndFeel);
}

CustomDropdownMenu::~CustomDropdownMenu()
{
    // The member look-and-feel is destroyed after this body runs, so the box must stop pointing at
    // it first.
    setLookAndFeel (nullptr);
}

void CustomDropdownMenu::setImageMode (int newMode)
{
    // A new mode calls resized, so positionComboBoxText runs again and sets the text offset for
    // the new image.
    if (lookAndFeel.imageMode == newMode)
        return;

    lookAndFeel.imageMode = newMode;
    resized();
    repaint();
}

void CustomDropdownMenu::mouseEnter (const juce::MouseEvent& e)
{
    juce::ComboBox::mouseEnter (e);

    // Outside an editor nothing is passed on, and the box keeps its ordinary behaviour.
    if (auto* editor = findParentComponentOfClass<VarnockProcessorEditor>())
        editor->toolTips.mouseEnterHandler (this);
}

void CustomDropdownMenu::mouseExit (const juce::MouseEvent& e)
{
    juce::ComboBox::mouseExit (e);

    if (auto* editor = findParentComponentOfClass<VarnockProcessorEditor>())
        editor->toolTips.mouseExitHandler();
}
