#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class DetachedWindows;

/** The preset menu's modal dialogs, each an alert window with a look-and-feel
    of its own. Opening returns at once; the modal callback owns the window and
    its look-and-feel, runs the handler when a button (or its shortcut) closes
    the window, and then destroys the window before the look-and-feel.

    Handlers are called only for the answer that acts (Save, Delete, Replace);
    whoever passes one makes it do nothing once its target is gone. Every
    window is handed to the instance's DetachedWindows, which dismisses it
    when the instance goes. Message thread only. */
namespace PresetDialogs
{
    /** The text field's and combo box's names, which the handlers read. */
    inline const char* const presetNameField = "presetName";
    inline const char* const presetListField = "presetList";

    /** "Save Preset As": the handler gets the typed name without leading or
        trailing white space, only when that is not empty. Keys the user typed
        before the dialog opened are typed into it first, as if it had been
        there: the first replaces the initial text, Return answers it. */
    juce::AlertWindow& openSaveAs (const juce::String& initialText,
                                   std::function<void (const juce::String&)> onSave,
                                   DetachedWindows& windows,
                                   const juce::Array<juce::KeyPress>& keysTypedBeforeItOpened = {});

    /** "Delete Preset": a list of every name, the first selected; the handler
        gets the chosen name. */
    juce::AlertWindow& openDelete (const juce::StringArray& names,
                                   std::function<void (const juce::String&)> onChosen,
                                   DetachedWindows& windows);

    /** "Confirm Deletion" of one name. */
    juce::AlertWindow& openConfirmDeletion (const juce::String& name, std::function<void()> onConfirmed,
                                            DetachedWindows& windows);

    /** "Replace Preset": asked before a save replaces a file. */
    juce::AlertWindow& openReplaceQuestion (const juce::String& message, std::function<void()> onReplace,
                                            DetachedWindows& windows);

    /** A message with one "OK" button, for a save or deletion that failed. */
    juce::AlertWindow& showProblem (const juce::String& title, const juce::String& message,
                                    DetachedWindows& windows);
}
