#include "editor/PresetDialogs.h"

#include "editor/AlertWindowLookAndFeel.h"
#include "editor/DetachedWindows.h"
#include "editor/HeldInputRelease.h"

#include <memory>
#include <utility>

namespace
{
    /** Return in a dialog's list answers the dialog, as it does anywhere else
        in it. The list's own Return opens the list again, and a list chosen
        from with the mouse keeps the focus. */
    struct ReturnAnswersTheDialog final : public juce::KeyListener
    {
        ReturnAnswersTheDialog() = default;

        bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override
        {
            if (! key.isKeyCode (juce::KeyPress::returnKey) || origin == nullptr)
                return false;

            auto* window = origin->findParentComponentOfClass<juce::AlertWindow>();
            return window != nullptr && static_cast<juce::Component&> (*window).keyPressed (key);
        }

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReturnAnswersTheDialog)
    };

    /** Under a window manager a dialog's window gets the keyboard focus late
        and by roundabout ways; this sees that no key typed once it shows is
        lost on the way.

        The window asks for the focus as it turns modal, before the manager
        has shown it, and that request fails; the manager may then leave the
        focus with a window of its own for a while. Until the window has had
        the focus once it asks again, as it shows (before it draws, so before
        a user can read it) and every moment after.

        The framework often misses the moment the focus arrives, and then no
        component of the dialog has it: the component the window last had,
        or else its default, takes it, at the latest with the first key,
        which then goes there.

        Keys typed before the focus arrives go to the window that had it, the
        instance's editor, and from there to the dialog that blocks it. A
        dialog with a text field gives them to the field, as its focus would
        have: the first key replaces the whole first text. Keys the field does
        not use (Return, Escape) go on to the window's buttons.

        The field selects all as it gains the focus; once a key has reached
        it, a focus that comes again (the manager handing it over only now,
        or handing it to another window and back) leaves the text as typed,
        so that the next key does not replace it. */
    class FocusCatchUp final : public juce::KeyListener,
                               private juce::ComponentListener,
                               private juce::Timer
    {
    public:
        FocusCatchUp() = default;

        void watch (juce::Component& windowToWatch)
        {
            window = &windowToWatch;
            window->addKeyListener (this);
            window->addComponentListener (this);

            for (auto* child : window->getChildren())
            {
                if (auto* textField = dynamic_cast<juce::TextEditor*> (child))
                {
                    field = textField;
                    field->addKeyListener (this);
                    break;
                }
            }

            startTimer (untilFirstFocusMs);
        }

        bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override
        {
            if (origin != nullptr && origin == field.getComponent())
            {
                keyReachedField();
                return false;
            }

            if (catchUp())
                return window->getPeer()->handleKeyPress (key);

            return typeIntoUnfocusedField (key);
        }

        /** Keys typed before the window opened, in order: into the field, and
            what the field does not use (Return, Escape) to the window, which
            is then answered. */
        void typeKeysTypedBefore (const juce::Array<juce::KeyPress>& keys)
        {
            // The field announces its first text to the listeners of its
            // value later, and they set it once more then, undoing any key
            // typed meanwhile: have that done first.
            if (field != nullptr && ! keys.isEmpty())
                field->getTextValue().getValueSource().sendChangeMessage (true);

            for (const auto& key : keys)
            {
                if (window == nullptr)
                    return;

                if (! typeIntoField (key) && static_cast<juce::Component&> (*window).keyPressed (key))
                    return;
            }
        }

    private:
        // Soon after the window shows, before a user reads it and types.
        static constexpr int untilFirstFocusMs = 20;
        static constexpr int afterFirstFocusMs = 100;

        void componentBroughtToFront (juce::Component&) override
        {
            askForTheFocusUntilHadOnce();
        }

        void timerCallback() override
        {
            askForTheFocusUntilHadOnce();
            catchUp();
        }

        void askForTheFocusUntilHadOnce()
        {
            auto* peer = window != nullptr ? window->getPeer() : nullptr;

            if (peer == nullptr || hadTheFocus)
                return;

            // Does nothing while the server does not show the window. The
            // question after it goes to the server behind the request, so the
            // focus has moved before any key typed from now on arrives.
            peer->grabFocus();

            if (peer->isFocused())
            {
                hadTheFocus = true;
                startTimer (afterFirstFocusMs);
            }
        }

        /** True when it gave the focus. */
        bool catchUp()
        {
            auto* peer = window != nullptr ? window->getPeer() : nullptr;

            if (peer == nullptr || window->hasKeyboardFocus (true) || ! peer->isFocused())
                return false;

            peer->handleFocusGain();
            return window->hasKeyboardFocus (true);
        }

        bool typeIntoUnfocusedField (const juce::KeyPress& key)
        {
            if (window == nullptr || window->hasKeyboardFocus (true))
                return false;

            return typeIntoField (key);
        }

        /** As the focused field would take it: the first key replaces the whole first text. */
        bool typeIntoField (const juce::KeyPress& key)
        {
            if (field == nullptr)
                return false;

            if (! anyKeyReachedField)
                field->setHighlightedRegion ({ 0, field->getTotalNumChars() });

            keyReachedField();
            return field->keyPressed (key);
        }

        void keyReachedField()
        {
            if (std::exchange (anyKeyReachedField, true) || field == nullptr)
                return;

            field->setSelectAllWhenFocused (false);
        }

        juce::Component::SafePointer<juce::Component> window;
        juce::Component::SafePointer<juce::TextEditor> field;
        bool hadTheFocus = false;
        bool anyKeyReachedField = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FocusCatchUp)
    };

    /** What the modal callback owns. The window is declared after the
        look-and-feel and the listeners it uses, so it goes before them. */
    struct OpenDialog
    {
        std::unique_ptr<AlertWindowLookAndFeel> lookAndFeel = std::make_unique<AlertWindowLookAndFeel>();
        ReturnAnswersTheDialog returnInList;
        FocusCatchUp focusCatchUp;
        std::unique_ptr<juce::AlertWindow> window;

        // A click in the dialog or its list, a key, or the release of Return
        // that answers it is handled as it comes, with or without the editor
        // that opened it. It watches the window, so it goes first.
        std::unique_ptr<HeldInputRelease> heldInputRelease;
    };

    using ResultHandler = std::function<void (int result, juce::AlertWindow& window)>;

    juce::AlertWindow& open (const juce::String& title, const juce::String& message,
                             juce::MessageBoxIconType icon,
                             const std::function<void (juce::AlertWindow&)>& addContent,
                             ResultHandler onResult, DetachedWindows& windows,
                             const juce::Array<juce::KeyPress>& keysTypedBeforeItOpened = {})
    {
        auto dialog = std::make_shared<OpenDialog>();

        // No associated component: the framework centres the window on the screen.
        dialog->window = std::make_unique<juce::AlertWindow> (title, message, icon);
        auto& window = *dialog->window;
        window.setLookAndFeel (dialog->lookAndFeel.get());
        addContent (window);

        for (auto* child : window.getChildren())
            if (auto* list = dynamic_cast<juce::ComboBox*> (child))
                list->addKeyListener (&dialog->returnInList);

        dialog->focusCatchUp.watch (window);
        dialog->heldInputRelease = std::make_unique<HeldInputRelease> (window);

        windows.add (window, DetachedWindows::Kind::dialog);

        window.enterModalState (true, juce::ModalCallbackFunction::create ([dialog, onResult] (int result)
        {
            if (dialog->window == nullptr)
                return;

            if (onResult != nullptr)
                onResult (result, *dialog->window);

            dialog->heldInputRelease.reset();
            dialog->window.reset();
        }), false);

        dialog->focusCatchUp.typeKeysTypedBefore (keysTypedBeforeItOpened);
        return window;
    }

    void addTwoButtons (juce::AlertWindow& window, const juce::String& firstButton)
    {
        window.addButton (firstButton, 1, juce::KeyPress (juce::KeyPress::returnKey));
        window.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    }
}

juce::AlertWindow& PresetDialogs::openSaveAs (const juce::String& initialText,
                                              std::function<void (const juce::String&)> onSave,
                                              DetachedWindows& windows,
                                              const juce::Array<juce::KeyPress>& keysTypedBeforeItOpened)
{
    return open ("Save Preset As", "Enter a name for your preset:", juce::MessageBoxIconType::QuestionIcon,
                 [&initialText] (juce::AlertWindow& w)
                 {
                     w.addTextEditor (presetNameField, initialText, "Preset Name:", false);
                     addTwoButtons (w, "Save");

                     // The field comes first wherever the window's focus goes to its default:
                     // as it turns modal, and when a window manager hands it the focus later.
                     // The field selects all as it gains the focus, so typing replaces the
                     // first text.
                     if (auto* field = w.getTextEditor (presetNameField))
                         field->setExplicitFocusOrder (1);
                 },
                 [onSave = std::move (onSave)] (int result, juce::AlertWindow& w)
                 {
                     if (result != 1)
                         return;

                     const auto name = w.getTextEditorContents (presetNameField).trim();

                     if (name.isNotEmpty() && onSave != nullptr)
                         onSave (name);
                 },
                 windows, keysTypedBeforeItOpened);
}

juce::AlertWindow& PresetDialogs::openDelete (const juce::StringArray& names,
                                              std::function<void (const juce::String&)> onChosen,
                                              DetachedWindows& windows)
{
    return open ("Delete Preset", "Select a preset to delete:", juce::MessageBoxIconType::QuestionIcon,
                 [&names] (juce::AlertWindow& w)
                 {
                     w.addComboBox (presetListField, names, "Preset:");

                     if (auto* list = w.getComboBoxComponent (presetListField))
                         list->setSelectedItemIndex (0, juce::sendNotificationAsync);

                     addTwoButtons (w, "Delete");
                 },
                 [names, onChosen = std::move (onChosen)] (int result, juce::AlertWindow& w)
                 {
                     if (result != 1 || onChosen == nullptr)
                         return;

                     const auto* list = w.getComboBoxComponent (presetListField);
                     const auto index = list != nullptr ? list->getSelectedItemIndex() : -1;

                     if (index >= 0)
                         onChosen (names[index]);
                 },
                 windows);
}

juce::AlertWindow& PresetDialogs::openConfirmDeletion (const juce::String& name, std::function<void()> onConfirmed,
                                                       DetachedWindows& windows)
{
    return open ("Confirm Deletion", "Are you sure you want to delete the preset \"" + name + "\"?",
                 juce::MessageBoxIconType::WarningIcon,
                 [] (juce::AlertWindow& w) { addTwoButtons (w, "Delete"); },
                 [name, onConfirmed = std::move (onConfirmed)] (int result, juce::AlertWindow&)
                 {
                     if (result == 1 && name.isNotEmpty() && onConfirmed != nullptr)
                         onConfirmed();
                 },
                 windows);
}

juce::AlertWindow& PresetDialogs::openReplaceQuestion (const juce::String& message, std::function<void()> onReplace,
                                                       DetachedWindows& windows)
{
    return open ("Replace Preset", message, juce::MessageBoxIconType::WarningIcon,
                 [] (juce::AlertWindow& w) { addTwoButtons (w, "Replace"); },
                 [onReplace = std::move (onReplace)] (int result, juce::AlertWindow&)
                 {
                     if (result == 1 && onReplace != nullptr)
                         onReplace();
                 },
                 windows);
}

juce::AlertWindow& PresetDialogs::showProblem (const juce::String& title, const juce::String& message,
                                               DetachedWindows& windows)
{
    return open (title, message, juce::MessageBoxIconType::WarningIcon,
                 [] (juce::AlertWindow& w)
                 {
                     w.addButton ("OK", 0, juce::KeyPress (juce::KeyPress::returnKey),
                                  juce::KeyPress (juce::KeyPress::escapeKey));
                 },
                 nullptr, windows);
}
