#pragma once

#include "EditorFixture.h"
#include "ModalDialogs.h"
#include "engine/PresetManager.h"

/** An open Mic Channel editor and its preset menu, with the presets in the
    test's own folder; menus and dialogs a test leaves open are dismissed. */
class PresetMenuTestBase : public EditorTest
{
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        processor = &addProcessorShowing (Params::micChannel);
        editor = &openEditor (*processor);
        menu = editor->micPresetMenu.get();
        ASSERT_NE (menu, nullptr);
    }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        ModalDialogs::dismissAll();
        EditorTest::TearDown();
    }

    PresetManager& manager() const      { return *processor->micPresetManager; }
    juce::File folder() const           { return manager().getPresetsDirectory(); }

    void choose (int id)                { menu->handleMenuResult (id, manager().getPresetNames()); }

    VarnockAudioProcessor* processor = nullptr;
    VarnockProcessorEditor* editor = nullptr;
    PresetMenuPopup* menu = nullptr;
};
