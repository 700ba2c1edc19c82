/*
 * Shows one fixed explanation per registered control after the pointer rests on it. A global mouse
 * listener feeds enter, exit and press events into startTip and cancelTip. startTip records the
 * control and starts a timer, and timerCallback looks up the control's asset type in
 * GetTooltipText. The text then goes to the TipView child, which lays it out and places it inside
 * tipParent. currentComponent is a SafePointer, so a control deleted during the countdown yields
 * no tip, and setEnabled or removeTooltip cancel any pending one.
 */
#include "ToolTips.h"

#include "Fonts.h"
#include "Palette.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Shared by the default style and the layout maths in showText.
    constexpr float tipFontHeight = 14.0f;
    // Space between the box edge and the text, on every side.
    constexpr int tipPadding = 6;
    // Gap between the anchor and the tip box, and also the least room kept at the parent's edges
    // when the text width is chosen.
    constexpr int tipMargin = 8;
}

//==============================================================================
ToolTips::TipStyle ToolTips::TipStyle::makeDefault()
{
    // Only the font and text colour are set here; the background, outline and width limit keep
    // their defaults from TipStyle.
    TipStyle style;
    style.font = Fonts::getInstance().getFont ("Inter", tipFontHeight);
    style.textColour = Palette::mainTextColour;
    return style;
}

//==============================================================================
ToolTips::TipView::TipView()
{
    setInterceptsMouseClicks (false, false);
    setAlwaysOnTop (true);
    // Keeps the tip out of accessibility navigation, since it only repeats a control's text.
    setAccessible (false);
    // Added as a hidden child; showText is the only place that makes it visible.
    setVisible (false);
}

void ToolTips::TipView::setStyle (const TipStyle& newStyle)
{
    style = newStyle;

    // A visible tip is laid out again with the new font and width, at the same text and anchor.
    if (isShowing())
        showText (text, anchor);
}

juce::AttributedString ToolTips::TipView::makeAttributedText() const
{
    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::topLeft);
    // Word wrap lets createLayoutWithBalancedLineLengths break a long tip into lines no wider than
    // the width passed in.
    attributed.setWordWrap (juce::AttributedString::byWord);
    attributed.append (text, style.font, style.textColour);
    return attributed;
}

void ToolTips::TipView::showText (const juce::String& newText, juce::Point<int> anchorInParent)
{
    // An empty tip would be a bare box with nothing to read.
    if (newText.isEmpty())
    {
        hideTip();
        return;
    }

    text = newText;
    anchor = anchorInParent;

    // Without a parent the box is placed in a tall area that is just wide enough for the widest
    // text plus margins and padding.
    const auto* parent = getParentComponent();
    const auto area = parent != nullptr ? parent->getLocalBounds()
                                        : juce::Rectangle<int> (0, 0, style.maxTextWidth + 2 * (tipMargin + tipPadding), 10000);

    // The text width is the style's limit, narrowed to fit the parent, but never below 40. For a
    // 300-wide parent: 300 - 2 * (8 + 6) = 272, so min(400, 272) = 272. For a 60-wide parent, 60 -
    // 28 = 32 is raised to 40.
    const auto maxTextWidth = juce::jmax (40, juce::jmin (style.maxTextWidth, area.getWidth() - 2 * (tipMargin + tipPadding)));

    layout.createLayoutWithBalancedLineLengths (makeAttributedText(), (float) maxTextWidth);

    // Rounded up so the last glyph and line are never clipped.
    const auto width  = (int) std::ceil (layout.getWidth())  + 2 * tipPadding;
    const auto height = (int) std::ceil (layout.getHeight()) + 2 * tipPadding;

    // The box starts below and to the right of the anchor, and constrainedWithin shifts it back
    // inside the parent when it would run past an edge.
    setBounds (juce::Rectangle<int> (anchorInParent.x + tipMargin, anchorInParent.y + tipMargin, width, height)
                   .constrainedWithin (area));
    setVisible (true);
    // Raised without focus, so showing a tip never takes focus from the control.
    toFront (false);
    repaint();
}

void ToolTips::TipView::hideTip()
{
    // Clearing the text makes isShowing false even before the visibility change takes effect.
    text.clear();
    setVisible (false);
}

void ToolTips::TipView::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (style.backgroundColour);
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (style.outlineColour);
    // The 1-pixel outline is inset by half a pixel so the stroke lies wholly inside the bounds.
    g.drawRoundedRectangle (bounds.reduced (0.5f), 4.0f, 1.0f);

    layout.draw (g, bounds.reduced ((float) tipPadding));
}

//==============================================================================
ToolTips::ToolTips (juce::Component& parent)
    : tipParent (parent)
{
    // The tip view is a member, so it lives exactly as long as this controller.
    tipParent.addChildComponent (tipView);
    juce::Desktop::getInstance().addGlobalMouseListener (this);
}

ToolTips::~ToolTips()
{
    // The listener is removed first so that no mouse event can reach a half-destroyed controller.
    // The timer is stopped before the list and the child go.
    juce::Desktop::getInstance().removeGlobalMouseListener (this);
    stopTimer();
    tooltipComponents.clear();
    tipParent.removeChildComponent (&tipView);
}

void ToolTips::setTooltip (juce::Component* component, ToolTipAssetType type)
{
    if (component == nullptr)
        return;

    // Registering a control again only changes its asset type, so each control has at most one
    // entry.
    const auto existing = std::find_if (tooltipComponents.begin(), tooltipComponents.end(),
                                        [component] (const TooltipComponent& entry) { return entry.component == component; });

    if (existing != tooltipComponents.end())
        existing->assetType = type;
    else
        tooltipComponents.push_back ({ component, type });
}

void ToolTips::removeTooltip (juce::Component* component)
{
    if (component == nullptr)
        return;

    // The framework's own tip would otherwise show beside ours for this control.
    if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (component))
        client->setTooltip ({});

    // Every entry for the control is erased, so a later enter on it no longer starts a countdown.
    tooltipComponents.erase (std::remove_if (tooltipComponents.begin(), tooltipComponents.end(),
                                             [component] (const TooltipComponent& entry) { return entry.component == component; }),
                             tooltipComponents.end());

    // The editor unregisters a control just before deleting it; a countdown for it
    // must not outlive the registration.
    if (currentComponent == component)
        cancelTip();
}

void ToolTips::setEnabled (bool shouldBeEnabled)
{
    // Turning tips on does not start a countdown; the next enter on a registered control does.
    enabled = shouldBeEnabled;

    // A countdown that outlived the switch would show a tip while tips are off.
    if (! enabled)
        cancelTip();
}

void ToolTips::mouseEnterHandler (juce::Component* component)
{
    // Same path as a real entry event, including the checks on enabled state and registration.
    startTip (component);
}

void ToolTips::mouseExitHandler()
{
    cancelTip();
}

void ToolTips::mouseEnter (const juce::MouseEvent& event)
{
    // The global listener hears entries on every component. Components that are not registered,
    // including children of registered controls, are ignored in startTip.
    startTip (event.eventComponent);
}

void ToolTips::mouseExit (const juce::MouseEvent&)
{
    cancelTip();
}

void ToolTips::mouseDown (const juce::MouseEvent&)
{
    // A press means the user is acting on the control, so a pending tip would only
    // get in the way once it appeared.
    cancelTip();
}

void ToolTips::startTip (juce::Component* component)
{
    // Nothing starts unless tips are on and the control is registered. A pending countdown for
    // another control is then replaced, not kept.
    if (! enabled || component == nullptr || findEntry (component) == nullptr)
        return;

    currentComponent = component;
    // The start time lets timerCallback measure the real rest, whatever the timer's precision.
    restStartedMs = juce::Time::getMillisecondCounter();
    startTimer (restTimeMs);
}

void ToolTips::cancelTip()
{
    currentComponent = nullptr;
    stopTimer();
    tipView.hideTip();
}

void ToolTips::timerCallback()
{
    // The framework's timers may fire a little early when the message thread
    // is busy; the tip must never come before the full rest.
    const auto rested = (int) (juce::Time::getMillisecondCounter() - restStartedMs);

    if (rested < restTimeMs)
    {
        // Unsigned subtraction keeps the difference right across a counter wrap. Started at 1000
        // and called at 2150, the rest is 1150 < 1200, so the timer is rearmed for the remaining
        // 50 ms.
        startTimer (restTimeMs - rested);
        return;
    }

    // One start shows at most one tip.
    stopTimer();

    auto* component = currentComponent.getComponent();

    // The SafePointer is null if the control was deleted during the rest. Tips may also have been
    // turned off since the countdown began.
    if (! enabled || component == nullptr)
        return;

    const auto* entry = findEntry (component);

    // The control may have been unregistered during the rest.
    if (entry == nullptr)
        return;

    const auto& table = GetTooltipText();
    const auto found = table.find (entry->assetType);

    // An asset type with no text in the table, or an empty text, shows nothing.
    if (found == table.end() || found->second.isEmpty())
        return;

    tipView.showText (found->second, getAnchorInTipParent (*component));
}

const ToolTips::TooltipComponent* ToolTips::findEntry (const juce::Component* component) const
{
    // Linear search over the registrations. The pointer it returns into the vector is valid only
    // until the next registration change.
    const auto found = std::find_if (tooltipComponents.begin(), tooltipComponents.end(),
                                     [component] (const TooltipComponent& entry) { return entry.component == component; });

    return found != tooltipComponents.end() ? &*found : nullptr;
}

juce::Point<int> ToolTips::getAnchorInTipParent (juce::Component& component) const
{
    // Every tip of one window appears at the window's top-left corner, so that it
    // never covers the control it explains.
    auto* outermost = &component;

    // Climbs to the top-level component of the control's window.
    while (auto* parent = outermost->getParentComponent())
        outermost = parent;

    // The top-level component's screen position, plus tipOffset, is converted into tipParent's
    // coordinates, which is where showText expects its anchor.
    return tipParent.getLocalPoint (nullptr, outermost->getScreenPosition() + tipOffset);
}

//==============================================================================
const std::unordered_map<ToolTips::ToolTipAssetType, juce::String>& ToolTips::GetTooltipText()
{
    using Asset = ToolTipAssetType;

    // A function-local static, built once on the first call and shared by every ToolTips instance.
    static const std::unordered_map<ToolTipAssetType, juce::String> tooltipText
    {
        { Asset::resizeHandle,
          "Resize Handle: moving this will resize the window." },
        { Asset::functionMenu,
          "Function Menu: use this to chose either a Mic Channel instantiation or an Output Channel instantiation." },
        { Asset::triggerMenu,
          "Trigger Menu: use this to choose a trigger method for the Push To Talk Button. Choosing 'Keyboard' will prompt you "
          "to click the Lock, and then choose your trigger key. If you choose MIDI, you will be prompted to choose a MIDI "
          "keyboard key or pad. The default trigger is Mouse." },
        { Asset::micChannelSelect,
          "Click here to select an instantiation of Mic Channel. If you already have an instantiation of Mic Channel, "
          "this is no longer selectable." },
        { Asset::outputChannelSelect,
          "Click here to select an instantiation of Output Channel. If you already have an instantiation of Output Channel, "
          "this is no longer selectable." },
        { Asset::toggleSwitch,
          "Toggle Switch: clicking this makes the Push to Talk Button work as a 'hold-down-to-use' button." },
        { Asset::latchSwitch,
          "Latch Switch: clicking this makes the Push to Talk Button work as a 'trigger once to engage, trigger again to "
          "disengage' button." },
        { Asset::autoModeSwitch,
          "Auto Mode: when the transport is inactive, audio is allowed to pass through. When the transport is active, audio "
          "does not pass through. The Push to Talk Button is still available to be used. However, the button will only act "
          "as a toggle (hold down to engage), not as a latch (trigger once to engage, trigger again to disengage." },
        { Asset::revAutoModeSwitch,
          "RevAuto Mode: when the transport is inactive, audio is not allowed to pass through. When the transport is active, "
          "audio is allowed to pass through. The Push to Talk Button is still available to be used. However, the button will "
          "only act as a toggle (hold down to engage), not as a latch (trigger once to engage, trigger again to disengage." },
        { Asset::compactModeSwitch,
          "Compact Mode Switch: clicking this moves the Mic Channel window in and out of Compact Mode, which is a smaller, "
          "resizable window with just the Push to Talk Button and no other buttons or switches." },
        { Asset::toolTipsSwitch,
          "Tool Tips Switch: an on/off switch for the display of Tool Tips." },
        { Asset::menuBarIconSwitch,
          "Menu Bar Icon Switch: an on/off switch for the display of the Menu Bar Icon in the computer's menu bar." },
        { Asset::settingsSwitch,
          "Settings switch: use this to access the Settings menu window." },
        { Asset::pushToTalkButton,
          "Push to Talk Button: engaging this controls whether or not audio is muted on this channel; if there's an "
          "instantiation of Output Channel, it triggers the dim level on that track." },
        { Asset::triggerInputWindow,
          "Trigger Input Window: used to enter and display a keyboard or MIDI trigger for the Push to Talk Button. To lock "
          "or unlock the Input Window, click on the lock/unlocked icon to the right." },
        { Asset::dimKnob,
          "Dim Knob: use this to adjust the audio output level, or type in the desired audio output level in the input "
          "window below the knob. The range is -60 to 0." },
        { Asset::levelMeters,
          "Level Meters: display the audio output level." },
        { Asset::presetMenu,
          "Preset Menu: create, load, and delete user presets." }
    };

    // Returned by reference; callers read it and never change it.
    return tooltipText;
}
