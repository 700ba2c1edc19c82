#include "PresetMenuFixture.h"
#include "XServerClient.h"
#include "editor/AlertWindowLookAndFeel.h"

namespace
{
    class PresetDialogTest : public PresetMenuTestBase
    {
    protected:
        juce::AlertWindow& openSaveAs()
        {
            menu->handleMenuResult (PresetMenuPopup::saveAsItem, manager().getPresetNames());
            auto* dialog = ModalDialogs::waitForFront();
            EXPECT_NE (dialog, nullptr);
            return *dialog;
        }

        /** Types the name into Save As and presses Return. */
        void saveAs (const juce::String& typed)
        {
            auto& dialog = openSaveAs();
            dialog.getTextEditor ("presetName")->setText (typed);
            EXPECT_TRUE (ModalDialogs::pressReturn());
        }

        juce::String storedName (const juce::String& fileName) const
        {
            return PresetManager::getPresetNameStoredIn (folder().getChildFile (fileName));
        }
    };

    /** Counts the times a field lost the focus. */
    struct FocusLosses final : public juce::TextEditor::Listener
    {
        explicit FocusLosses (juce::TextEditor& fieldToWatch) : field (&fieldToWatch)   { field->addListener (this); }

        ~FocusLosses() override
        {
            if (field != nullptr)
                field->removeListener (this);
        }

        void textEditorFocusLost (juce::TextEditor&) override   { ++count; }

        juce::Component::SafePointer<juce::TextEditor> field;
        int count = 0;

        JUCE_DECLARE_NON_COPYABLE (FocusLosses)
    };

    /** Types and clicks through the X server, as a user does: the display's
        input and focus are its own while it runs (see tests/CMakeLists.txt). */
    using PresetDialogAsAUserTest = PresetDialogTest;

    /** Waits for what a click or key shows, with a hand on the mouse at the
        point: the framework holds input it has read while asking the server
        something until its next event comes, and a hand is never quite
        still, its slightest move being such an event. The pointer stays
        within a pixel of the point. */
    bool waitWithAHandOnTheMouse (XServerClient& user, juce::Point<int> point, const std::function<bool()>& shown,
                              int timeoutMilliseconds = 5000)
    {
        for (int move = 0; move * 100 < timeoutMilliseconds; ++move)
        {
            if (TestHelpers::pumpUntil (shown, 100))
                return true;

            user.moveTo (point + juce::Point<int> ((move + 1) % 2, 0));
        }

        return shown();
    }

    /** The alert window in front once the server has given its window the
        keyboard focus, where a user's keys go; null when that does not come
        within 10 s. The user's own connection asks (see XServerClient::hasFocus). */
    juce::AlertWindow* waitForFocusedFront (XServerClient& user)
    {
        const auto focused = [&user]
        {
            auto* window = ModalDialogs::front();
            auto* peer = window != nullptr ? window->getPeer() : nullptr;
            return peer != nullptr && user.hasFocus (peer->getNativeHandle());
        };

        return TestHelpers::pumpUntil (focused, 10000) ? ModalDialogs::front() : nullptr;
    }

    /** The entry of an open pop-up menu that shows the text. */
    juce::Component* findMenuEntry (juce::Component& menuWindow, const juce::String& text)
    {
        for (auto* child : menuWindow.getChildren())
            if (auto* handler = child->getAccessibilityHandler())
                if (handler->getTitle() == text)
                    return child;

        return nullptr;
    }

    /** Opens the preset menu with a click on its button and points at the
        entry that shows the text, as a user does: once the entry lights up,
        the menu is in front, and its first quarter second, in which it takes
        no click, is over. The entry, or null (with a failure) when any of
        that does not come. */
    juce::Component* openMenuAndPointAt (XServerClient& user, juce::ComponentPeer& editorPeer, PresetMenuPopup& menuButton,
                                         const juce::String& text, juce::Component::SafePointer<juce::Component>& openMenu)
    {
        user.giveFocusTo (editorPeer.getNativeHandle());
        const auto button = menuButton.getScreenBounds().getCentre();
        user.moveTo (button);

        if (! TestHelpers::pumpUntil ([&] { return user.isUnderPointer (editorPeer.getNativeHandle()); }, 5000))
        {
            ADD_FAILURE() << "the editor is not under the pointer";
            return nullptr;
        }

        user.click();
        juce::Component::SafePointer<juce::Component> entry;

        if (! waitWithAHandOnTheMouse (user, button, [&]
            {
                openMenu = juce::Component::getCurrentlyModalComponent();
                entry = openMenu != nullptr && openMenu->isShowing() ? findMenuEntry (*openMenu, text) : nullptr;
                return entry != nullptr;
            }))
        {
            ADD_FAILURE() << "the menu never opened";
            return nullptr;
        }

        const auto shownAt = juce::Time::getMillisecondCounter();
        const auto entryCentre = entry->getScreenBounds().getCentre();
        user.moveTo (entryCentre);

        if (! waitWithAHandOnTheMouse (user, entryCentre, [&] { return entry != nullptr && entry->getAccessibilityHandler()->hasFocus (false); }))
        {
            ADD_FAILURE() << "the entry never lit up";
            return nullptr;
        }

        if (! TestHelpers::pumpUntil ([&] { return openMenu != nullptr && user.isUnderPointer (openMenu->getPeer()->getNativeHandle()); }, 5000))
        {
            ADD_FAILURE() << "the menu is behind another window";
            return nullptr;
        }

        TestHelpers::pumpUntil ([&] { return juce::Time::getMillisecondCounter() > shownAt + 300; });
        return entry;
    }
}

TEST_F (PresetDialogTest, SaveAsStartsWithTheWholeNameOrMyPresetAndSelectsIt)
{
    const juce::String longName ("A name of twenty chars");

    for (const auto& [current, expected] : { std::pair<juce::String, juce::String> { "", "My Preset" },
                                             std::pair<juce::String, juce::String> { "Default", "My Preset" },
                                             std::pair<juce::String, juce::String> { longName, longName } })
    {
        menu->setCurrentPresetName (current);
        auto& dialog = openSaveAs();
        EXPECT_EQ (dialog.getName(), "Save Preset As");
        auto* field = dialog.getTextEditor ("presetName");
        ASSERT_NE (field, nullptr);
        EXPECT_EQ (field->getText(), expected) << current;
        EXPECT_TRUE (TestHelpers::pumpUntil ([field] { return field->getHighlightedRegion().getLength() == field->getTotalNumChars(); }));
        EXPECT_NE (dynamic_cast<AlertWindowLookAndFeel*> (&dialog.getLookAndFeel()), nullptr);
        EXPECT_TRUE (ModalDialogs::pressEscape());
    }

    EXPECT_EQ (manager().getPresetNames(), juce::StringArray());
}

TEST_F (PresetDialogTest, SaveAsTrimsTheNameAndKeepsEveryFileInTheFolder)
{
    saveAs ("   ");
    EXPECT_EQ (manager().getPresetNames(), juce::StringArray());

    saveAs ("  Spaced Out  ");
    EXPECT_EQ (processor->getCurrentPresetName(), "Spaced Out");
    EXPECT_EQ (storedName ("Spaced_Out.xml"), "Spaced Out");

    // Names that try to reach another folder stay names of files in this one.
    const juce::String hostile[] { "../Escape", "..", "~", "/etc/passwd", "a\\..\\..\\b", "..\\..", "C:\\x" };

    for (const auto& name : hostile)
    {
        saveAs (name);
        const auto file = manager().getPresetFile (name);
        EXPECT_EQ (file.getParentDirectory(), folder()) << name;
        EXPECT_EQ (PresetManager::getPresetNameStoredIn (file), name) << name;
    }

    EXPECT_EQ (folder().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.xml").size(), 0);
    EXPECT_FALSE (userFolder.getSiblingFile ("Escape.xml").exists());
}

TEST_F (PresetDialogTest, SaveAsAsksBeforeReplacingAFile)
{
    ASSERT_TRUE (manager().savePreset ("A B"));

    // "A_B" maps to the file of "A B".
    saveAs ("A_B");
    auto* question = ModalDialogs::waitForFront();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getName(), "Replace Preset");
    EXPECT_TRUE (ModalDialogs::pressEscape());
    EXPECT_EQ (storedName ("A_B.xml"), "A B");
    EXPECT_EQ (processor->getCurrentPresetName(), "A B");

    saveAs ("A_B");
    ASSERT_NE (ModalDialogs::waitForFront(), nullptr);
    EXPECT_TRUE (ModalDialogs::pressReturn());
    EXPECT_EQ (storedName ("A_B.xml"), "A_B");
    EXPECT_EQ (processor->getCurrentPresetName(), "A_B");

    // Save As under the current name asks too; "Save" rewrites its own file at once.
    saveAs ("A_B");
    ASSERT_NE (ModalDialogs::waitForFront(), nullptr);
    EXPECT_TRUE (ModalDialogs::pressEscape());

    menu->handleMenuResult (PresetMenuPopup::saveItem, manager().getPresetNames());
    EXPECT_EQ (ModalDialogs::front(), nullptr);

    // "Save" of a name whose file now holds another preset asks as well.
    menu->setCurrentPresetName ("A B");
    menu->handleMenuResult (PresetMenuPopup::saveItem, manager().getPresetNames());
    ASSERT_NE (ModalDialogs::waitForFront(), nullptr);
    EXPECT_TRUE (ModalDialogs::pressEscape());
    EXPECT_EQ (storedName ("A_B.xml"), "A_B");
}

TEST_F (PresetDialogTest, AFailedSaveSaysSoAndKeepsTheCurrentPreset)
{
    ASSERT_TRUE (manager().savePreset ("Good"));

    // Longer than any file name the system accepts.
    saveAs (juce::String::repeatedString ("x", 300));

    auto* problem = ModalDialogs::waitForFront();
    ASSERT_NE (problem, nullptr);
    EXPECT_EQ (problem->getName(), "Preset Not Saved");
    EXPECT_TRUE (ModalDialogs::pressReturn());
    EXPECT_EQ (processor->getCurrentPresetName(), "Good");
    EXPECT_EQ (menu->getButtonText(), "Good");
    EXPECT_EQ (manager().getPresetNames(), juce::StringArray { "Good" });
}

TEST_F (PresetDialogAsAUserTest, SaveAsTakesTheNameTypedOnceTheDialogHasTheFocusOrAsSoonAsItShows)
{
    XServerClient user;
    ASSERT_TRUE (user.isReady()) << "the X server offers no XTest";
    putOnDesktop (*editor);

    // Under a window manager the focus reaches the dialog at another moment
    // each time. A user who waits for it types into a focused field; one who
    // types as soon as the dialog shows may be ahead of the manager, and the
    // first keys still go to the editor's window, whose menu was clicked.
    for (int i = 1; i <= 6; ++i)
    {
        const auto waitsForTheFocus = i % 2 == 1;
        const auto typed = "Take " + juce::String (i);

        if (! waitsForTheFocus)
            user.giveFocusTo (editor->getPeer()->getNativeHandle());

        choose (PresetMenuPopup::saveAsItem);

        const juce::Component::SafePointer<juce::AlertWindow> dialog (waitsForTheFocus ? waitForFocusedFront (user)
                                                                                       : ModalDialogs::waitForFront());
        ASSERT_NE (dialog, nullptr) << "open " << i << ": no dialog, or it never had the focus";
        const juce::Component::SafePointer<juce::TextEditor> field (dialog->getTextEditor ("presetName"));
        ASSERT_NE (field, nullptr);

        if (! waitsForTheFocus)
        {
            ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return dialog != nullptr && user.isShown (dialog->getPeer()->getNativeHandle()); }, 10000))
                << "open " << i << ": the dialog never showed";
        }

        user.type (typed);
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return field == nullptr || field->getText() == typed; }, 5000))
            << "open " << i << ": the field shows \"" << field->getText() << "\"";
        ASSERT_NE (field, nullptr);

        // Return through the window's own shortcut, which the framework
        // answers as the key comes up (a real Return is the business of
        // InputTheProgramReadWhileAskingTheServerSomethingIsHandledWithoutMoreInput).
        ASSERT_TRUE (ModalDialogs::pressReturn()) << "open " << i;
        ASSERT_EQ (ModalDialogs::front(), nullptr) << "open " << i << ": " << ModalDialogs::front()->getName();
        EXPECT_EQ (processor->getCurrentPresetName(), typed);
    }

    EXPECT_EQ (manager().getPresetNames().size(), 6);
}

TEST_F (PresetDialogAsAUserTest, SaveAsKeepsEveryKeyTypedWhileTheFocusIsOnItsWay)
{
    XServerClient user;
    ASSERT_TRUE (user.isReady()) << "the X server offers no XTest";
    auto& editorPeer = putOnDesktop (*editor);

    // Where the focus is when the first key comes:
    // - the window manager has not handed it to the dialog yet: the server's
    //   focus is still with the editor's window, which gets the key, and no
    //   component of the dialog has the framework's; then the manager hands
    //   it over;
    // - the dialog has it, and after the first key the manager hands it to
    //   the editor's window and back.
    for (const auto firstKeyReachesTheEditorsWindow : { true, false })
    {
        const juce::String typed (firstKeyReachesTheEditorsWindow ? "Take 1" : "Take 2");
        const auto whichWay = firstKeyReachesTheEditorsWindow ? "first key to the editor's window: " : "focus away and back: ";

        choose (PresetMenuPopup::saveAsItem);
        const juce::Component::SafePointer<juce::AlertWindow> dialog (waitForFocusedFront (user));
        ASSERT_NE (dialog, nullptr) << whichWay << "the dialog never had the focus";
        const juce::Component::SafePointer<juce::TextEditor> field (dialog->getTextEditor ("presetName"));
        ASSERT_NE (field, nullptr);
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return field != nullptr && field->hasKeyboardFocus (false); }, 5000));

        if (firstKeyReachesTheEditorsWindow)
        {
            // What the dialog posted as it opened is delivered before any key the server sends.
            ASSERT_TRUE (TestHelpers::deliverPostedMessages());
            user.giveFocusTo (editorPeer.getNativeHandle());
            juce::Component::unfocusAllComponents();
            editorPeer.handleKeyPress (juce::KeyPress ('T', juce::ModifierKeys::shiftModifier, 'T'));
            EXPECT_EQ (field->getText(), "T") << whichWay << "the key did not replace the first text";
        }
        else
        {
            user.type ("T");
            ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return field == nullptr || field->getText() == "T"; }, 5000));
            const FocusLosses losses (*field);
            user.giveFocusTo (editorPeer.getNativeHandle());
            ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return losses.count > 0; }, 5000)) << whichWay << "the field kept the focus";
        }

        ASSERT_NE (dialog, nullptr);
        user.giveFocusTo (dialog->getPeer()->getNativeHandle());
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return field == nullptr || field->hasKeyboardFocus (false); }, 5000))
            << whichWay << "the focus never came back to the field";
        ASSERT_NE (field, nullptr);

        user.type (typed.substring (1));
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return field == nullptr || field->getText() == typed; }, 5000))
            << whichWay << "the field shows \"" << field->getText() << "\"";
        ASSERT_NE (field, nullptr);

        ASSERT_TRUE (ModalDialogs::pressReturn()) << whichWay;
        EXPECT_EQ (processor->getCurrentPresetName(), typed);
    }
}

TEST_F (PresetDialogAsAUserTest, SaveAsKeepsTheKeysTypedAsItsMenuEntryIsClicked)
{
    XServerClient user;
    ASSERT_TRUE (user.isReady()) << "the X server offers no XTest";
    auto& editorPeer = putOnDesktop (*editor);
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return user.isShown (editorPeer.getNativeHandle()); }, 10000));

    // The user opens the menu with a click on the preset button, points at
    // "Save As..." and types the name as the click on it comes. The program
    // may read the click and the first keys together: a loaded machine does,
    // and the framework handles a click it has taken off its connection while
    // asking the server something only with the next event, the first key.
    for (int i = 1; i <= 3; ++i)
    {
        const auto typed = "Take " + juce::String (i);

        juce::Component::SafePointer<juce::Component> openMenu;
        ASSERT_NE (openMenuAndPointAt (user, editorPeer, *menu, "Save As...", openMenu), nullptr) << "open " << i;

        user.clickThenTypeAtOnce (typed.substring (0, 2));

        const juce::Component::SafePointer<juce::AlertWindow> dialog (waitForFocusedFront (user));
        ASSERT_NE (dialog, nullptr) << "open " << i << ": no dialog, or it never had the focus";
        ASSERT_EQ (dialog->getName(), "Save Preset As");
        const juce::Component::SafePointer<juce::TextEditor> field (dialog->getTextEditor ("presetName"));
        ASSERT_NE (field, nullptr);

        user.type (typed.substring (2));
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return field == nullptr || field->getText() == typed; }, 5000))
            << "open " << i << ": the field shows \"" << field->getText() << "\"";
        ASSERT_NE (field, nullptr);

        ASSERT_TRUE (ModalDialogs::pressReturn()) << "open " << i;
        EXPECT_EQ (processor->getCurrentPresetName(), typed);
    }
}

TEST_F (PresetDialogAsAUserTest, InputTheProgramReadWhileAskingTheServerSomethingIsHandledWithoutMoreInput)
{
    XServerClient user;
    ASSERT_TRUE (user.isReady()) << "the X server offers no XTest";
    ASSERT_TRUE (manager().savePreset ("Held"));
    auto& editorPeer = putOnDesktop (*editor);
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return user.isShown (editorPeer.getNativeHandle()); }, 10000));

    // The program reads its input while it asks the server something (the
    // open menu asks for the mouse buttons twenty times a second, painting
    // asks too) and must handle it then all the same, though the user makes
    // no further move: here a click on the preset button, one on "Save As..."
    // and Return in the question that follows.
    const auto programAsksTheServer = [&editorPeer] { editorPeer.isFocused(); };

    const auto menuShown = []
    {
        auto* shown = juce::Component::getCurrentlyModalComponent();
        return shown != nullptr && shown->isShowing() && findMenuEntry (*shown, "Save As...") != nullptr;
    };

    const auto button = menu->getScreenBounds().getCentre();
    user.giveFocusTo (editorPeer.getNativeHandle());
    user.moveTo (button);
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return user.isUnderPointer (editorPeer.getNativeHandle()); }, 5000));
    user.click();
    user.waitForTheServer();
    programAsksTheServer();
    EXPECT_TRUE (TestHelpers::pumpUntil (menuShown, 3000)) << "the click on the preset button waits for the next input";

    // The user's next move, where it is needed; then the menu closes again.
    ASSERT_TRUE (waitWithAHandOnTheMouse (user, button, menuShown));
    juce::PopupMenu::dismissAllActiveMenus();
    ASSERT_TRUE (TestHelpers::pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }, 5000));

    juce::Component::SafePointer<juce::Component> openMenu;
    const juce::Component::SafePointer<juce::Component> entry (openMenuAndPointAt (user, editorPeer, *menu, "Save As...", openMenu));
    ASSERT_NE (entry, nullptr);

    const auto entryCentre = entry->getScreenBounds().getCentre();
    user.click();
    user.waitForTheServer();
    programAsksTheServer();
    EXPECT_TRUE (TestHelpers::pumpUntil ([] { return ModalDialogs::front() != nullptr; }, 3000))
        << "the click on the entry waits for the next input";

    // The user's next move, where it is needed.
    ASSERT_TRUE (waitWithAHandOnTheMouse (user, entryCentre, [] { return ModalDialogs::front() != nullptr; }));

    const juce::Component::SafePointer<juce::AlertWindow> dialog (waitForFocusedFront (user));
    ASSERT_NE (dialog, nullptr) << "the dialog never had the focus";
    const juce::Component::SafePointer<juce::TextEditor> field (dialog->getTextEditor ("presetName"));
    ASSERT_NE (field, nullptr);
    user.type ("Held");
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return field == nullptr || field->getText() == "Held"; }, 5000));
    ASSERT_TRUE (ModalDialogs::pressReturn());

    const juce::Component::SafePointer<juce::AlertWindow> question (waitForFocusedFront (user));
    ASSERT_NE (question, nullptr) << "the question never had the focus";
    ASSERT_EQ (question->getName(), "Replace Preset");

    user.setReturnDown (true);
    user.setReturnDown (false);
    user.waitForTheServer();
    programAsksTheServer();
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return question == nullptr; }, 3000)) << "Return waits for the next input";
    ASSERT_TRUE (waitWithAHandOnTheMouse (user, entryCentre, [&] { return question == nullptr; }));
    EXPECT_EQ (processor->getCurrentPresetName(), "Held");
}

TEST_F (PresetDialogAsAUserTest, ReturnAfterAChoiceInTheListWithTheMousePressesDelete)
{
    XServerClient user;
    ASSERT_TRUE (user.isReady()) << "the X server offers no XTest";
    ASSERT_TRUE (manager().savePreset ("Beta"));
    ASSERT_TRUE (manager().savePreset ("alpha"));
    putOnDesktop (*editor);

    choose (PresetMenuPopup::deleteItem);
    const juce::Component::SafePointer<juce::AlertWindow> dialog (waitForFocusedFront (user));
    ASSERT_NE (dialog, nullptr) << "the dialog never had the focus";
    const juce::Component::SafePointer<juce::ComboBox> list (dialog->getComboBoxComponent ("presetList"));
    ASSERT_NE (list, nullptr);

    // The list opens where it is clicked.
    const auto listCentre = list->getScreenBounds().getCentre();
    user.clickAt (listCentre);
    juce::Component::SafePointer<juce::Component> openList;
    ASSERT_TRUE (waitWithAHandOnTheMouse (user, listCentre, [&]
    {
        openList = juce::Component::getCurrentlyModalComponent();
        return openList != nullptr && openList != dialog && openList->isShowing() && openList->getNumChildComponents() == 2;
    })) << "the list never opened";

    const auto shownAt = juce::Time::getMillisecondCounter();
    const juce::Component::SafePointer<juce::Component> entry (openList->getChildComponent (1));
    ASSERT_NE (entry->getAccessibilityHandler(), nullptr);
    ASSERT_EQ (entry->getAccessibilityHandler()->getTitle(), "Beta");
    const auto lit = [&] { return entry != nullptr && entry->getAccessibilityHandler()->hasFocus (false); };

    // The pointer goes to the entry, which lights up, and clicks it. A menu
    // takes no click in its first quarter second (the click that opened it),
    // in which a user is still reading it; and a click that leaves the list
    // open (the menu lets one pass now and then on a loaded machine) is made
    // again, as a user makes it.
    const auto entryCentre = entry->getScreenBounds().getCentre();
    user.moveTo (entryCentre);
    ASSERT_TRUE (waitWithAHandOnTheMouse (user, entryCentre, lit));
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return openList != nullptr && user.isUnderPointer (openList->getPeer()->getNativeHandle()); }, 5000))
        << "the list is behind another window";
    TestHelpers::pumpUntil ([&] { return juce::Time::getMillisecondCounter() > shownAt + 300; });

    for (int attempt = 0; attempt < 3 && openList != nullptr; ++attempt)
    {
        user.click();
        TestHelpers::pumpUntil ([&] { return openList == nullptr; }, 2000);
    }

    ASSERT_EQ (openList, nullptr) << "the list stays open";
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->getText(), "Beta");
    ASSERT_EQ (waitForFocusedFront (user), dialog.getComponent());

    user.pressReturn();
    ASSERT_TRUE (waitWithAHandOnTheMouse (user, entryCentre, [&] { return dialog == nullptr; })) << "Return did not answer the dialog";
    auto* confirm = ModalDialogs::waitForFront();
    ASSERT_NE (confirm, nullptr);
    EXPECT_EQ (confirm->getName(), "Confirm Deletion");
    EXPECT_TRUE (ModalDialogs::pressReturn());
    EXPECT_EQ (manager().getPresetNames(), juce::StringArray { "alpha" });
}

TEST_F (PresetDialogTest, DeleteChainCancelsAtEachStepAndDeletesOnlyWhenConfirmed)
{
    ASSERT_TRUE (manager().savePreset ("Beta"));
    ASSERT_TRUE (manager().savePreset ("alpha"));
    const auto names = manager().getPresetNames();

    const auto openDelete = [&]
    {
        menu->handleMenuResult (PresetMenuPopup::deleteItem, names);
        auto* dialog = ModalDialogs::waitForFront();
        EXPECT_NE (dialog, nullptr);
        return dialog;
    };

    auto* dialog = openDelete();
    EXPECT_EQ (dialog->getName(), "Delete Preset");
    EXPECT_EQ (dialog->getComboBoxComponent ("presetList")->getText(), "alpha");
    EXPECT_TRUE (ModalDialogs::pressEscape());
    EXPECT_EQ (ModalDialogs::front(), nullptr);

    openDelete();
    EXPECT_TRUE (ModalDialogs::pressReturn());
    auto* confirm = ModalDialogs::waitForFront();
    ASSERT_NE (confirm, nullptr);
    EXPECT_EQ (confirm->getName(), "Confirm Deletion");
    EXPECT_TRUE (ModalDialogs::pressEscape());
    EXPECT_EQ (manager().getPresetNames(), names);

    // The current preset may be deleted; its name stays, and "Save" writes it again.
    openDelete();
    EXPECT_TRUE (ModalDialogs::pressReturn());
    ASSERT_NE (ModalDialogs::waitForFront(), nullptr);
    EXPECT_TRUE (ModalDialogs::pressReturn());
    EXPECT_EQ (manager().getPresetNames(), juce::StringArray { "Beta" });
    EXPECT_EQ (menu->getButtonText(), "alpha");

    menu->handleMenuResult (PresetMenuPopup::saveItem, manager().getPresetNames());
    EXPECT_EQ (manager().getPresetNames(), juce::StringArray ("alpha", "Beta"));

    // Picking another entry deletes that one.
    dialog = openDelete();
    dialog->getComboBoxComponent ("presetList")->setSelectedItemIndex (1);
    EXPECT_TRUE (ModalDialogs::pressReturn());
    ASSERT_NE (ModalDialogs::waitForFront(), nullptr);
    EXPECT_TRUE (ModalDialogs::pressReturn());
    EXPECT_EQ (manager().getPresetNames(), juce::StringArray { "alpha" });
}

TEST_F (PresetDialogTest, AnAnswerAfterTheEditorOrProcessorWentDoesNothing)
{
    openSaveAs().getTextEditor ("presetName")->setText ("Orphan");
    closeEditor (*editor);
    EXPECT_TRUE (ModalDialogs::pressReturn());
    EXPECT_EQ (manager().getPresetNames(), juce::StringArray());

    // A dialog still open when its processor goes is dismissed with it.
    auto& reopened = openEditor (*processor);
    reopened.micPresetMenu->handleMenuResult (PresetMenuPopup::saveAsItem, {});
    ASSERT_NE (ModalDialogs::waitForFront(), nullptr);
    editors.clear();
    processors.clear();
    EXPECT_TRUE (TestHelpers::pumpUntil ([] { return ModalDialogs::front() == nullptr; }));
}
