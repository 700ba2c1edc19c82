#pragma once

#include "EngineFixture.h"
#include "FakeKeyCapture.h"
#include "editor/PluginEditor.h"

#include <memory>

/** Opens real editors on real processors, as a host does: through
    createEditorIfNeeded, so the processor knows the editor as its active one
    once the constructor has returned. */
class EditorTest : public EngineTest
{
protected:
    void TearDown() override
    {
        editors.clear();
        processors.clear();
        EngineTest::TearDown();
    }

    VarnockAudioProcessor& addProcessor()
    {
        processors.push_back (makeProcessor());
        return *processors.back();
    }

    /** A processor with the given function and compact flag, not yet registered:
        the editor registers a function only when the user chooses it. */
    VarnockAudioProcessor& addProcessorShowing (int function, bool compact = false)
    {
        auto& processor = addProcessor();
        setParameter (processor, "Plugin Function", (float) function);
        setParameter (processor, Params::compactModeId, compact ? 1.0f : 0.0f);
        return processor;
    }

    VarnockProcessorEditor& openEditor (VarnockAudioProcessor& processor)
    {
        auto* editor = dynamic_cast<VarnockProcessorEditor*> (processor.createEditorIfNeeded());
        editors.emplace_back (editor);
        return *editor;
    }

    void closeEditor (VarnockProcessorEditor& editor)
    {
        editors.erase (std::remove_if (editors.begin(), editors.end(),
                                       [&] (const auto& e) { return e.get() == &editor; }),
                       editors.end());
    }

    /** Puts the editor in a window of its own, so mouse events can be fed
        through its peer and reach it by the framework's own hit testing. */
    static juce::ComponentPeer& putOnDesktop (VarnockProcessorEditor& editor)
    {
        editor.setTopLeftPosition (0, 0);
        editor.addToDesktop (0);
        editor.setVisible (true);
        TestHelpers::pumpMessages (20);
        return *editor.getPeer();
    }

    static void mouseEvent (juce::ComponentPeer& peer, juce::Point<int> position, bool buttonDown)
    {
        const auto mods = buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)
                                     : juce::ModifierKeys();
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), mods,
                               juce::MouseInputSource::defaultPressure,
                               juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
    }

    static void moveMouse (juce::ComponentPeer& peer, juce::Point<int> position)
    {
        mouseEvent (peer, position, false);
        TestHelpers::pumpMessages (5);
    }

    static void click (juce::ComponentPeer& peer, juce::Point<int> position)
    {
        moveMouse (peer, position);
        mouseEvent (peer, position, true);
        mouseEvent (peer, position, false);
        TestHelpers::pumpMessages (20);
    }

    /** A control's bounds in the window's coordinates. */
    static juce::Rectangle<int> boundsInWindow (const VarnockProcessorEditor& editor, const juce::Component& control)
    {
        return editor.getLocalArea (&control, control.getLocalBounds());
    }

    /** Where a user clicks the keyboard box's lock. The box places its lock
        when it first paints, which a loaded machine may take a while to do. */
    static juce::Point<int> keyboardLockInWindow (const VarnockProcessorEditor& editor, const CustomKeyboardInputBox& box)
    {
        EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return ! box.getLockArea().isEmpty(); })) << "the box never painted";
        return boundsInWindow (editor, box).getTopLeft() + box.getLockArea().getCentre();
    }

    /** Visible up to the window, whether or not the window is on a screen. */
    static bool shownInWindow (const VarnockProcessorEditor& editor, const juce::Component& control)
    {
        for (auto* c = &control; c != nullptr && c != &editor; c = c->getParentComponent())
            if (! c->isVisible())
                return false;

        return editor.isParentOf (&control);
    }

    static int functionParameter (VarnockAudioProcessor& processor)
    {
        return juce::roundToInt (getParameter (processor, "Plugin Function"));
    }

    std::vector<std::unique_ptr<VarnockAudioProcessor>> processors;
    std::vector<std::unique_ptr<VarnockProcessorEditor>> editors;
};
