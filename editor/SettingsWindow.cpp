/*
 * Builds and shows the settings window: a fixed-size panel with a background image, the version,
 * four credit lists, two image switches and a user-guide link. show() chooses between a free
 * desktop window for Logic and a modal DialogWindow for other hosts. In both cases the content is
 * registered with processor.detachedWindows, and its destructor undoes that. The switches are
 * attached to their apvts parameters and then set from PreferencesManager, so the window opens
 * showing the saved preferences. The labels and the link pass their mouse events to the content,
 * which toggles switches, shows the link's tip, and closes the dialog when the background is
 * clicked.
 */
#include "editor/SettingsWindow.h"

#include "BinaryData.h"
#include "editor/DetachedWindows.h"
#include "editor/Fonts.h"
#include "editor/HostType.h"
#include "editor/Palette.h"
#include "editor/UserGuide.h"
#include "engine/PluginProcessor.h"
#include "engine/PreferencesManager.h"

namespace
{
    using Content = SettingsWindow::SettingsPopup::SettingsContent;

    constexpr float labelFontHeight = 14.0f, smallFontHeight = 12.0f;
    const char* const versionText = "v1.2.3";
    // Every rectangle is in content pixels and matches the background image, which is always drawn
    // at contentWidth by contentHeight. The two switch rows are 24 pixels apart.
    const juce::Rectangle<float> versionBounds { 243.0f, 9.0f, 67.0f, 12.0f };
    const juce::Rectangle<int> linkBounds { 210, 22, 134, 12 };
    const juce::Rectangle<int> toolTipsSwitchBounds { 166, 280, 20, 20 };
    const juce::Rectangle<int> toolTipsLabelBounds { 182, 280, 170, 17 };
    const juce::Rectangle<int> menuBarSwitchBounds { 166, 304, 20, 20 };
    const juce::Rectangle<int> menuBarLabelBounds { 182, 304, 170, 17 };

    // A title bar with minimise and close buttons only, and no resize flag, so the Logic window
    // stays at the size it is given.
    constexpr int logicWindowStyle = juce::ComponentPeer::windowHasTitleBar
                                   | juce::ComponentPeer::windowHasMinimiseButton
                                   | juce::ComponentPeer::windowHasCloseButton;

    /** The settings dialog of every host but Logic: fixed at the content's
        size, closed by Escape.

        Its native window is made once, with the native title bar and at the
        content's size, before it is shown. The framework's own dialog is made
        with its title bar and switched to the native one on the desktop, so
        it came up a title bar taller; resized once shown, a window manager
        could hold it at that first size. */
    class SettingsDialog final : public juce::DialogWindow
    {
    public:
        // The arguments give an empty title, a black background, Escape pressing the close button,
        // and no desktop yet; the window is added at the end of the constructor.
        explicit SettingsDialog (std::unique_ptr<Content> content)
            : juce::DialogWindow ({}, juce::Colours::black, true, false)
        {
            setUsingNativeTitleBar (true);
            // The dialog owns the content, and the second argument sizes the window to fit it.
            setContentOwned (content.release(), true);
            setResizable (false, false);
            // Decided once, from the windows showing at construction time.
            setAlwaysOnTop (isAnyWindowAlwaysOnTop());
            // With a null component the window is centred on the screen at its current size.
            centreAroundComponent (nullptr, getWidth(), getHeight());
            addToDesktop();
        }

        // Both Escape and the title bar's close button arrive here.
        void closeButtonPressed() override
        {
            setVisible (false);
        }

    private:
        /** Kept in front of a host's windows that stay on top. */
        static bool isAnyWindowAlwaysOnTop()
        {
            auto& desktop = juce::Desktop::getInstance();

            // Any visible always-on-top top-level window makes the answer true.
            for (int i = 0; i < desktop.getNumComponents(); ++i)
                if (auto* window = desktop.getComponent (i); window->isAlwaysOnTop() && window->isShowing())
                    return true;

            return false;
        }

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsDialog)
    };
}

//==============================================================================
//==============================================================================
void SettingsWindow::SettingsPopup::show (VarnockAudioProcessor& processor)
{
    // Calls from any thread other than the message thread are ignored, because components may only
    // be built there.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    if (HostType::isLogic())
    {
        // A window of its own that owns itself: its close button deletes it,
        // and the processor deletes it when it goes first.
        auto content = std::make_unique<SettingsContent> (processor, processor.apvts);
        // In this branch the content is itself the top-level window; there is no DialogWindow.
        content->addToDesktop (logicWindowStyle, nullptr);
        content->setSize (SettingsContent::contentWidth, SettingsContent::logicWindowHeight);
        content->setVisible (true);
        content->toFront (true);
        // After release, the content is reached only through detachedWindows and its own close
        // handling.
        processor.detachedWindows.add (*content.release(), DetachedWindows::Kind::settings);
        return;
    }

    auto content = std::make_unique<SettingsContent> (processor, processor.apvts);
    // The reference is kept because the content is moved into the dialog but still has to be
    // registered below.
    auto& contentRef = *content;

    // Owned by the modal manager from here, which deletes it when it is dismissed.
    std::make_unique<SettingsDialog> (std::move (content)).release()->enterModalState (true, nullptr, true);

    // Registered so the processor can dismiss the window; the content's destructor removes it
    // again.
    processor.detachedWindows.add (contentRef, DetachedWindows::Kind::settings);
}

//==============================================================================
SettingsWindow::SettingsPopup::SettingsContent::SettingsContent (VarnockAudioProcessor& processorToUse,
                                                                 juce::AudioProcessorValueTreeState& apvts)
    : creditLines1 { "Varnock Audio", "and its contributors" },
      creditLines2 { "Inter, SIL Open Font", "License, version 1.1" },
      creditLines3 { "VST3 SDK, bundled with JUCE:", "GNU GPL version 3; its", "base library: BSD",
                     "3-clause licence", "LV2 headers, with", "JUCE: ISC licence",
                     "Licence texts: the copyright", "file of the Debian package", "juce-modules-source" },
      creditLines4 { "JUCE 7.0.5, as packaged", "by Debian 12", "GNU GPL version 3; the core,",
                     "events, audio basics and", "audio devices modules:", "ISC licence" },
      creditLayout { 24, 73, 200, 24, 142, 200, 24, 214, 200, 180, 73, 200 },
      processor (processorToUse)
{
    setSize (contentWidth, contentHeight);

    // An invalid background leaves paint with only the black fill and the text.
    background = juce::ImageCache::getFromMemory (BinaryData::settingsWindow_png, BinaryData::settingsWindow_pngSize);
    const auto onImage = juce::ImageCache::getFromMemory (BinaryData::switchOn_png, BinaryData::switchOn_pngSize);
    const auto offImage = juce::ImageCache::getFromMemory (BinaryData::switchOff_png, BinaryData::switchOff_pngSize);

    for (auto* toggle : { &toolTipsEnabledSwitch, &menuBarIconVisibleSwitch })
    {
        toggle->setImages (onImage, offImage);
        addAndMakeVisible (*toggle);
    }

    setLookAndFeel (&settingsLookAndFeel);

    // Each label takes clicks and passes them to the content as a mouse listener; mouseUp then
    // toggles the matching switch.
    for (auto [label, text] : { std::pair<juce::Label*, const char*> { &toolTipsLabel, "Tool Tips On/Off" },
                                std::pair<juce::Label*, const char*> { &menuBarIconLabel, "Menu Bar Icon On/Off" } })
    {
        applyStandardLabelFormatting (*label, text, labelFontHeight);
        label->setInterceptsMouseClicks (true, false);
        label->addMouseListener (this, false);
        label->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        addAndMakeVisible (*label);
    }

    const auto mainText = settingsLookAndFeel.findColour (Palette::mainTextColourId);
    userGuideLink.setButtonText ("Installation & User Guides");
    // The link is enabled only when the guide file exists; its tooltip shows either the file's URL
    // or a note that the guide is missing.
    setUserGuide (UserGuide::findGuide());
    userGuideLink.setFont (Fonts::getInstance().getFont ("Inter", smallFontHeight).withStyle (juce::Font::underlined),
                           false, juce::Justification::centred);
    userGuideLink.setColour (juce::HyperlinkButton::textColourId, mainText);
    userGuideLink.addMouseListener (this, false);
    addAndMakeVisible (userGuideLink);

    // Added hidden; mouseEnter shows it.
    addChildComponent (linkTip);

    const auto& toolTipsId = Params::id (Params::Names::toolTipsEnabled);
    const auto& menuBarId = Params::id (Params::Names::menuBarIconVisible);
    auto& preferences = PreferencesManager::getInstance();

    // The attachment is made only when the parameter exists; otherwise the switch stays unbound.
    if (apvts.getParameter (toolTipsId) != nullptr)
        toolTipsAttachment = std::make_unique<ButtonAttachment> (apvts, toolTipsId, toolTipsEnabledSwitch);

    // This runs after the attachment is made, so the stored preference reaches the switch through
    // the parameter. The processor then applies the new tool-tip state.
    pushPreference (apvts, toolTipsId, preferences.toolTipsEnabled.load());
    processor.updateTooltipsEnabled();

    if (apvts.getParameter (menuBarId) != nullptr)
        menuBarIconAttachment = std::make_unique<ButtonAttachment> (apvts, menuBarId, menuBarIconVisibleSwitch);

    // The same order applies for the menu bar icon: attach first, then push the stored value.
    pushPreference (apvts, menuBarId, preferences.menuBarIconVisible.load());

    resized();
}

SettingsWindow::SettingsPopup::SettingsContent::~SettingsContent()
{
    // Unregistering comes first, so detachedWindows never holds a content that is partly
    // destroyed.
    processor.detachedWindows.remove (*this);
    setLookAndFeel (nullptr);

    // The switches leave their parameters before they go.
    menuBarIconAttachment.reset();
    toolTipsAttachment.reset();

    // Undoes the mouse listeners added in the constructor.
    toolTipsLabel.removeMouseListener (this);
    menuBarIconLabel.removeMouseListener (this);
    userGuideLink.removeMouseListener (this);
}

void SettingsWindow::SettingsPopup::SettingsContent::pushPreference (juce::AudioProcessorValueTreeState& apvts,
                                                                     const juce::String& parameterID, bool value)
{
    // A missing parameter is skipped. setValue alone does not notify listeners, so the explicit
    // send is what makes an attached switch follow. The host is not told.
    if (auto* parameter = apvts.getParameter (parameterID))
    {
        const auto normalised = value ? 1.0f : 0.0f;
        parameter->setValue (normalised);
        parameter->sendValueChangedMessageToListeners (normalised);
    }
}

void SettingsWindow::SettingsPopup::SettingsContent::applyStandardLabelFormatting (juce::Label& label, const juce::String& text,
                                                                                   float fontHeight)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (Fonts::getInstance().getFont ("Inter", fontHeight));
    label.setColour (juce::Label::textColourId, settingsLookAndFeel.findColour (Palette::mainTextColourId));
}

// The onClick handler checks again that the file exists at click time, so a guide removed after
// the window opened is not opened.
void SettingsWindow::SettingsPopup::SettingsContent::setUserGuide (const juce::File& guideFile)
{
    userGuide = guideFile;
    const auto found = userGuide.existsAsFile();

    userGuideLink.setEnabled (found);
    userGuideLink.setTooltip (found ? juce::URL (userGuide).toString (false)
                                    : juce::String ("The user guide was not installed with the plug-in."));
    userGuideLink.onClick = [this]
    {
        if (userGuide.existsAsFile())
            UserGuide::getOpener().open (userGuide);
    };
}

// Indices 0 to 2 select the first three lists; 3 and any other value select the fourth.
const std::vector<juce::String>& SettingsWindow::SettingsPopup::SettingsContent::getCreditList (int index) const
{
    switch (index)
    {
        case 0:  return creditLines1;
        case 1:  return creditLines2;
        case 2:  return creditLines3;
        default: return creditLines4;
    }
}

juce::Rectangle<int> SettingsWindow::SettingsPopup::SettingsContent::getCreditLineBounds (int list, int line) const
{
    const auto base = (size_t) juce::jlimit (0, 3, list) * 3;
    return { creditLayout[base], creditLayout[base + 1] + creditLineSpacing * line, creditLayout[base + 2], creditLineHeight };
}

//==============================================================================
void SettingsWindow::SettingsPopup::SettingsContent::paint (juce::Graphics& g)
{
    // The switches, labels and texts sit at fixed places, so the background
    // does too: stretched to a taller window (Logic's is 20 pixels taller) its
    // headings and switch sockets would no longer line up with them.
    g.fillAll (juce::Colours::black);

    if (background.isValid())
        g.drawImage (background, juce::Rectangle<int> (contentWidth, contentHeight).toFloat(),
                     juce::RectanglePlacement::stretchToFit);

    // The version and the credits share the main text colour.
    g.setColour (settingsLookAndFeel.findColour (Palette::mainTextColourId));
    g.setFont (Fonts::getInstance().getFont ("Inter", smallFontHeight));
    g.drawText (versionText, versionBounds, juce::Justification::centred, false);

    g.setFont (Fonts::getInstance().getFont ("Inter", labelFontHeight));

    // Draws all four credit lists, line by line, at the bounds getCreditLineBounds returns.
    for (int list = 0; list < 4; ++list)
    {
        const auto& lines = getCreditList (list);

        for (int line = 0; line < (int) lines.size(); ++line)
            g.drawText (lines[(size_t) line], getCreditLineBounds (list, line), juce::Justification::left, false);
    }
}

// The bounds are fixed and do not depend on the window's size.
void SettingsWindow::SettingsPopup::SettingsContent::resized()
{
    toolTipsEnabledSwitch.setBounds (toolTipsSwitchBounds);
    toolTipsLabel.setBounds (toolTipsLabelBounds);
    menuBarIconVisibleSwitch.setBounds (menuBarSwitchBounds);
    menuBarIconLabel.setBounds (menuBarLabelBounds);
    userGuideLink.setBounds (linkBounds);
}

//==============================================================================
void SettingsWindow::SettingsPopup::SettingsContent::mouseUp (const juce::MouseEvent& event)
{
    // sendNotification lets the attachment carry the click into the parameter.
    if (event.eventComponent == &toolTipsLabel)
    {
        toolTipsEnabledSwitch.setToggleState (! toolTipsEnabledSwitch.getToggleState(), juce::sendNotification);
        return;
    }

    if (event.eventComponent == &menuBarIconLabel)
    {
        menuBarIconVisibleSwitch.setToggleState (! menuBarIconVisibleSwitch.getToggleState(), juce::sendNotification);
        return;
    }

    // Only a click on the background itself closes; the link's own clicks
    // reach here too, as its mouse listener.
    if (event.eventComponent != this)
        return;

    // Only the modal dialog closes this way; the Logic window has no DialogWindow parent, so a
    // background click leaves it open.
    if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState (0);
}

void SettingsWindow::SettingsPopup::SettingsContent::mouseEnter (const juce::MouseEvent& event)
{
    // The address shows while tool tips are on, as a tip of its own right away.
    if (event.eventComponent != &userGuideLink || ! toolTipsEnabledSwitch.getToggleState())
        return;

    // The tip appears just below the link's bottom-left corner.
    linkTip.showText (userGuideLink.getTooltip(), { linkBounds.getX(), linkBounds.getBottom() });
}

void SettingsWindow::SettingsPopup::SettingsContent::mouseExit (const juce::MouseEvent& event)
{
    if (event.eventComponent == &userGuideLink)
        linkTip.hideTip();
}

// Any press on the content or one of its listened children hides the tip.
void SettingsWindow::SettingsPopup::SettingsContent::mouseDown (const juce::MouseEvent&)
{
    linkTip.hideTip();
}

void SettingsWindow::SettingsPopup::SettingsContent::userTriedToCloseWindow()
{
    // Only the Logic window is on the desktop itself; it goes once the peer's
    // close event has returned.
    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<juce::Component> (this)]
    {
        // If the window has already gone, for example dismissed by the processor, the pointer is
        // null and nothing is deleted.
        delete safeThis.getComponent();
    });
}
