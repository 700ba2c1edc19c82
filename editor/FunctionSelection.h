#pragma once

#include "editor/DropdownMenus.h"
#include "editor/ParameterAttachments.h"
#include "editor/ToolTips.h"

#include <juce_audio_processors/juce_audio_processors.h>

class VarnockAudioProcessor;

/** The header strip of the function-selection screen: the function menu bound to
    "Plugin Function". The editor places the menu and listens to it. */
class SelectFunctionSection : public juce::Component
{
public:
    explicit SelectFunctionSection (juce::AudioProcessorValueTreeState& state);
    ~SelectFunctionSection() override;

    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** Offers "MIC CHANNEL" only while no instance of the process is the Mic Channel. */
    void updateFunctionAvailability();

    /** Writes the menu's choice to "Plugin Function" now, unless it holds it already. */
    void commitChoice();

    CustomDropdownMenu functionDropdown;

private:
    std::unique_ptr<ComboBoxAttachment> functionAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SelectFunctionSection)
};

/** The transparent layer over the function-selection background: two large click
    areas choose the function, and a lock mark shows a choice that is taken. */
class TransparentOverlays : public juce::Component
{
public:
    class TransparentOverlayBase : public juce::Component
    {
    public:
        TransparentOverlayBase() = default;

        bool available = true;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransparentOverlayBase)
    };

    class ClickableArea : public TransparentOverlayBase
    {
    public:
        explicit ClickableArea (int menuItemIndex);
        ~ClickableArea() override;

        void mouseMove (const juce::MouseEvent& e) override;
        void mouseDown (const juce::MouseEvent& e) override;
        void paint (juce::Graphics&) override;

        /** Recomputes `available` from the registry's Mic count. */
        void updateAvailability();

        const int itemIndex;

    private:
        void updateCursor();

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ClickableArea)
    };

    /** An empty area that gives a group of controls one tool tip. */
    class MouseoverArea : public TransparentOverlayBase
    {
    public:
        explicit MouseoverArea (ToolTips::ToolTipAssetType type);
        ~MouseoverArea() override;

        void mouseEnter (const juce::MouseEvent& e) override;
        void mouseExit (const juce::MouseEvent& e) override;

        const ToolTips::ToolTipAssetType assetType;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MouseoverArea)
    };

    TransparentOverlays();
    ~TransparentOverlays() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void updateAvailability();

    static juce::Rectangle<int> micAreaBounds()      { return { 395, 200, 400, 352 }; }
    static juce::Rectangle<int> outputAreaBounds()   { return { 16, 166, 310, 380 }; }
    static juce::Rectangle<int> micLockBounds()      { return { 580, 244, 16, 20 }; }
    static juce::Rectangle<int> outputLockBounds()   { return { 210, 244, 16, 20 }; }

    std::unique_ptr<ClickableArea> micArea;
    std::unique_ptr<ClickableArea> outputArea;

private:
    juce::Image lockImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransparentOverlays)
};
