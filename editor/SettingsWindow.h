#pragma once

#include "editor/CustomFontsLookAndFeel.h"
#include "editor/HeldInputRelease.h"
#include "editor/ParameterAttachments.h"
#include "editor/Switches.h"
#include "editor/ToolTips.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

class VarnockAudioProcessor;

namespace SettingsWindow
{
    /** The settings window of one instance: the tool-tip and menu-bar icon
        switches, the version, the link to the user guide and the credits. */
    struct SettingsPopup
    {
        /** Opens a new settings window for the processor: a desktop window of
            its own in Logic, a modal dialog (launched without waiting) in every
            other host. Either may outlive the editor; the processor closes it
            before it goes. Message thread only: from another thread nothing opens. */
        static void show (VarnockAudioProcessor& processor);

        class SettingsContent : public juce::Component
        {
        public:
            SettingsContent (VarnockAudioProcessor& processor, juce::AudioProcessorValueTreeState& apvts);
            ~SettingsContent() override;

            void mouseUp (const juce::MouseEvent&) override;
            void mouseEnter (const juce::MouseEvent&) override;
            void mouseExit (const juce::MouseEvent&) override;
            void mouseDown (const juce::MouseEvent&) override;
            void userTriedToCloseWindow() override;
            void paint (juce::Graphics&) override;
            void resized() override;

            void applyStandardLabelFormatting (juce::Label& label, const juce::String& text, float fontHeight);

            static constexpr int contentWidth = 553, contentHeight = 415;
            static constexpr int logicWindowHeight = 435;
            static constexpr int creditLineHeight = 17, creditLineSpacing = 20;

            /** The credit lists, in drawing order. */
            const std::vector<juce::String>& getCreditList (int index) const;

            /** Where line `line` of credit list `list` (both from 0) is drawn. */
            juce::Rectangle<int> getCreditLineBounds (int list, int line) const;

            std::vector<juce::String> creditLines1, creditLines2, creditLines3, creditLines4;
            juce::HyperlinkButton userGuideLink;
            std::vector<int> creditLayout;
            Switches toolTipsEnabledSwitch, menuBarIconVisibleSwitch;
            CustomFontsLookAndFeel settingsLookAndFeel;
            juce::Label toolTipsLabel, menuBarIconLabel;

            /** Shows the link's address as the editor's tips look, since no
                framework tooltip window runs in this plug-in. */
            ToolTips::TipView linkTip;

        private:
            std::unique_ptr<ButtonAttachment> toolTipsAttachment, menuBarIconAttachment;
            VarnockAudioProcessor& processor;
            juce::Image background;
            juce::File userGuide;

            /** The window may outlive the editor, whose own release then goes with it. */
            HeldInputRelease heldInputRelease { *this };

            /** The guide the link opens; a missing file disables the link. The
                link's own click would hand the address to a shell, so it holds
                no address and the click goes to the desktop's handler here. */
            void setUserGuide (const juce::File& guideFile);

            void pushPreference (juce::AudioProcessorValueTreeState& apvts, const juce::String& parameterID, bool value);

            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsContent)
        };
    };
}
