/*
 * Builds the controls of the function-selection screen: a menu bound to the "Plugin Function"
 * parameter, and a transparent layer whose two click areas set that menu. Whether Mic can be
 * chosen is read from the processor's shared count of Mic Channel instances each time it is
 * needed. The menu disables its Mic entry, the click areas switch to a "no" cursor, and the layer
 * paints a lock over a choice that is taken. A click on an area acts through the editor's
 * SelectFunctionSection, so an area does nothing unless it sits inside a VarnockProcessorEditor
 * that has one.
 */
#include "editor/FunctionSelection.h"

#include "BinaryData.h"
#include "engine/Params.h"
#include "engine/PluginProcessor.h"
#include "editor/PluginEditor.h"

namespace
{
    // Menu item IDs, not positions: the value strings are added starting at ID 1, so these are the
    // second and third entries.
    constexpr int micItemId = 2;
    constexpr int outputItemId = 3;

    // True only while the shared count is zero; it is read afresh on every call, so each check
    // sees the latest value.
    bool isMicChannelFree() noexcept
    {
        return VarnockAudioProcessor::micChannelInstanceCount.load() == 0;
    }
}

SelectFunctionSection::SelectFunctionSection (juce::AudioProcessorValueTreeState& state)
{
    const auto functionId = Params::id (Params::Names::pluginFunction);

    // A missing parameter leaves the menu with no entries.
    if (auto* parameter = state.getParameter (functionId))
        functionDropdown.addItemList (parameter->getAllValueStrings(), 1);

    functionDropdown.setVisible (true);
    addAndMakeVisible (functionDropdown);

    // Created only after the entries exist, since they are what it selects among.
    functionAttachment = std::make_unique<ComboBoxAttachment> (state, functionId, functionDropdown);

    functionDropdown.setImageMode (CustomDropdownMenuLookAndFeel::functionImage);
    functionDropdown.setJustificationType (juce::Justification::centred);
}

SelectFunctionSection::~SelectFunctionSection()
{
    // Releases the attachment in the body, before any member is destroyed, including the menu it
    // is bound to.
    functionAttachment.reset();
}

void SelectFunctionSection::setVisible (bool shouldBeVisible)
{
    juce::Component::setVisible (shouldBeVisible);
    // The menu follows the section, so it is never left showing or clickable while the section is
    // hidden.
    functionDropdown.setVisible (shouldBeVisible);
}

void SelectFunctionSection::commitChoice()
{
    if (functionAttachment != nullptr)
        functionAttachment->commitSelection();
}

void SelectFunctionSection::paint (juce::Graphics&) {}
void SelectFunctionSection::resized() {}

void SelectFunctionSection::updateFunctionAvailability()
{
    // Does nothing until the section sits inside the editor, so a section not yet added keeps its
    // entries as they are.
    if (findParentComponentOfClass<VarnockProcessorEditor>() == nullptr)
        return;

    // Mic is enabled only while the count is zero; Output is always offered.
    functionDropdown.setItemEnabled (micItemId, isMicChannelFree());
    functionDropdown.setItemEnabled (outputItemId, true);
}

//==============================================================================
TransparentOverlays::ClickableArea::ClickableArea (int menuItemIndex)
    : itemIndex (menuItemIndex)
{
    setInterceptsMouseClicks (true, true);
    // Availability is computed at once, so the cursor is already right before the first mouse
    // move.
    updateAvailability();
}

TransparentOverlays::ClickableArea::~ClickableArea() = default;

void TransparentOverlays::ClickableArea::updateAvailability()
{
    // Only the two Mic indices depend on the count; any other index is always available.
    available = (itemIndex == Params::micChannel || itemIndex == Params::micChannelCompact) ? isMicChannelFree()
                                                                                          : true;
    updateCursor();
    repaint();
}

void TransparentOverlays::ClickableArea::updateCursor()
{
    if (available)
    {
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
        return;
    }

    // An unavailable area shows the embedded "no" cursor with its hot spot at (9, 11); if that
    // image fails to load, the pointer is hidden rather than left as a pointing hand.
    const auto noImage = juce::ImageCache::getFromMemory (BinaryData::cursorNo_png, BinaryData::cursorNo_pngSize);
    setMouseCursor (noImage.isValid() ? juce::MouseCursor (noImage, 9, 11)
                                      : juce::MouseCursor (juce::MouseCursor::NoCursor));
}

void TransparentOverlays::ClickableArea::mouseMove (const juce::MouseEvent&)
{
    // Reapplies the cursor for the current `available` value, so a state set by updateAvailability
    // shows on the next move.
    updateCursor();
}

void TransparentOverlays::ClickableArea::mouseDown (const juce::MouseEvent&)
{
    // Another instance may have become the Mic Channel since this screen was
    // shown: a click must not choose a function the registry would refuse.
    const auto wasAvailable = available;
    updateAvailability();

    // The parent paints the lock marks, so it needs a repaint when this area's state flips.
    if (wasAvailable != available)
        if (auto* overlays = getParentComponent())
            overlays->repaint();

    if (! available)
        return;

    auto* editor = findParentComponentOfClass<VarnockProcessorEditor>();

    // Without an editor or its section there is no menu to set, and the click does nothing.
    if (editor == nullptr || editor->selectFunctionSection == nullptr)
        return;

    auto& menu = editor->selectFunctionSection->functionDropdown;
    // itemIndex is a menu position; its ID is looked up and selected with notification, so the
    // menu's listeners see the choice as if it had been made in the menu.
    menu.setSelectedId (menu.getItemId (itemIndex), juce::sendNotification);
}

void TransparentOverlays::ClickableArea::paint (juce::Graphics&) {}

//==============================================================================
TransparentOverlays::MouseoverArea::MouseoverArea (ToolTips::ToolTipAssetType type)
    : assetType (type)
{
}

TransparentOverlays::MouseoverArea::~MouseoverArea() = default;

void TransparentOverlays::MouseoverArea::mouseEnter (const juce::MouseEvent&)
{
    // The editor shows the tool tips; an area outside an editor shows none.
    if (auto* editor = findParentComponentOfClass<VarnockProcessorEditor>())
        editor->toolTips.mouseEnterHandler (this);
}

void TransparentOverlays::MouseoverArea::mouseExit (const juce::MouseEvent&)
{
    if (auto* editor = findParentComponentOfClass<VarnockProcessorEditor>())
        editor->toolTips.mouseExitHandler();
}

//==============================================================================
TransparentOverlays::TransparentOverlays()
{
    // The Mic area uses the full-view index, not the compact one.
    micArea = std::make_unique<ClickableArea> (Params::micChannel);
    outputArea = std::make_unique<ClickableArea> (Params::outputChannel);

    addAndMakeVisible (*micArea);
    addAndMakeVisible (*outputArea);

    // If this image fails to load, paint draws nothing.
    lockImage = juce::ImageCache::getFromMemory (BinaryData::lockedYellow_png, BinaryData::lockedYellow_pngSize);

    // Clicks outside the two areas reach the function menu and the window below.
    setInterceptsMouseClicks (false, true);
    // Fixed 841 by 600 pixels; all the area and lock bounds below use these same coordinates.
    setBounds (0, 0, 841, 600);
}

TransparentOverlays::~TransparentOverlays()
{
    lockImage = {};
    outputArea.reset();
    micArea.reset();
}

void TransparentOverlays::resized()
{
    // The bounds are fixed and do not scale with this component's size.
    micArea->setBounds (micAreaBounds());
    outputArea->setBounds (outputAreaBounds());
}

void TransparentOverlays::paint (juce::Graphics& g)
{
    if (! lockImage.isValid())
        return;

    const auto drawLock = [&] (const ClickableArea* area, juce::Rectangle<int> bounds)
    {
        // A lock is stretched into its bounds only over an area that exists and is unavailable.
        if (area != nullptr && ! area->available)
            g.drawImage (lockImage, bounds.toFloat(), juce::RectanglePlacement::stretchToFit);
    };

    drawLock (micArea.get(), micLockBounds());
    drawLock (outputArea.get(), outputLockBounds());
}

void TransparentOverlays::updateAvailability()
{
    // Each area rereads the count and updates its own cursor; the repaint then redraws both locks
    // from the new state.
    for (auto* area : { micArea.get(), outputArea.get() })
        if (area != nullptr)
            area->updateAvailability();

    repaint();
}
