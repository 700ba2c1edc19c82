#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <unordered_map>
#include <vector>

/** The editor's tool-tip controller: shows the fixed explanation of a registered
    control once the pointer has rested on it for 1.2 seconds while tips are on.

    It listens to the mouse events of the whole process as a global mouse listener,
    so the controls need no code of their own. The tip is drawn by a child component
    of the host component (the editor), never by a window of its own: some hosts and
    headless test displays have no window manager to place one.

    Message thread only.
*/
class ToolTips : public juce::MouseListener,
                 private juce::Timer
{
public:
    enum class ToolTipAssetType
    {
        resizeHandle = 1,
        functionMenu = 2,
        triggerMenu = 3,
        micChannelSelect = 4,
        outputChannelSelect = 5,
        toggleSwitch = 6,
        latchSwitch = 7,
        autoModeSwitch = 8,
        revAutoModeSwitch = 9,
        compactModeSwitch = 10,
        toolTipsSwitch = 11,
        menuBarIconSwitch = 12,
        settingsSwitch = 13,
        pushToTalkButton = 14,
        triggerInputWindow = 15,
        dimKnob = 17,
        levelMeters = 18,
        presetMenu = 19
    };

    struct TooltipComponent
    {
        juce::Component* component = nullptr;
        ToolTipAssetType assetType = ToolTipAssetType::resizeHandle;
    };

    struct TipStyle
    {
        juce::Font font;
        juce::Colour textColour;
        juce::Colour backgroundColour { 0xf0181621 };
        juce::Colour outlineColour { 0xff4a4563 };
        int maxTextWidth = 400;

        static TipStyle makeDefault();
    };

    /** Draws one tip inside its parent; it never takes the mouse, so showing it
        cannot send enter or exit events that would cancel the tip itself. */
    class TipView : public juce::Component
    {
    public:
        TipView();

        void setStyle (const TipStyle& newStyle);
        void showText (const juce::String& text, juce::Point<int> anchorInParent);
        void hideTip();

        const juce::String& getText() const noexcept    { return text; }
        bool isShowing() const noexcept                 { return isVisible() && text.isNotEmpty(); }

        void paint (juce::Graphics&) override;

    private:
        juce::AttributedString makeAttributedText() const;

        TipStyle style = TipStyle::makeDefault();
        juce::String text;
        juce::Point<int> anchor;
        juce::TextLayout layout;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TipView)
    };

    static constexpr int restTimeMs = 1200;

    /** The tip is shown as a child of tipParent, which must outlive this object. */
    explicit ToolTips (juce::Component& tipParent);
    ~ToolTips() override;

    void setTooltip (juce::Component* component, ToolTipAssetType type);
    void removeTooltip (juce::Component* component);

    void setEnabled (bool shouldBeEnabled);
    bool isEnabled() const noexcept     { return enabled; }

    /** For controls whose own children would otherwise receive the entry event. */
    void mouseEnterHandler (juce::Component* component);
    void mouseExitHandler();

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;

    void setTipStyle (const TipStyle& newStyle)     { tipView.setStyle (newStyle); }
    const TipView& getTipView() const noexcept      { return tipView; }

    static const std::unordered_map<ToolTipAssetType, juce::String>& GetTooltipText();

private:
    juce::uint32 restStartedMs = 0;

    void timerCallback() override;

    void startTip (juce::Component* component);
    void cancelTip();
    const TooltipComponent* findEntry (const juce::Component* component) const;
    juce::Point<int> getAnchorInTipParent (juce::Component& component) const;

    juce::Component& tipParent;
    TipView tipView;
    std::vector<TooltipComponent> tooltipComponents;
    bool enabled = false;
    const juce::Point<int> tipOffset { 0, 0 };
    juce::Component::SafePointer<juce::Component> currentComponent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolTips)
};
