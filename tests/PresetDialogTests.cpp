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

    /** Types and clicks through the X server, as a user does: the display's
        input and focus are its own while it runs (see tests/CMakeLists.txt). */
    using PresetDialogAsAUserTest = PresetDialogTest;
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

TEST_F (PresetDialogAsAUserTest, SaveAsTakesTheNameTypedOnceTheDialogHasTheFocus)
{
    XServerClient user;
    ASSERT_TRUE (user.isReady()) << "the X server offers no XTest";
    putOnDesktop (*editor);

    // Under a window manager the focus reaches the dialog at another moment each time.
    for (int i = 1; i <= 5; ++i)
    {
        const auto typed = "Take " + juce::String (i);
        choose (PresetMenuPopup::saveAsItem);
        const juce::Component::SafePointer<juce::AlertWindow> dialog (ModalDialogs::waitForFocusedFront());
        ASSERT_NE (dialog, nullptr) << "the dialog never had the focus";
        const juce::Component::SafePointer<juce::TextEditor> field (dialog->getTextEditor ("presetName"));
        ASSERT_NE (field, nullptr);

        user.type (typed);
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return field == nullptr || field->getText() == typed; }, 5000))
            << "open " << i << ": the field shows \"" << field->getText() << "\"";
        ASSERT_NE (field, nullptr);

        user.pressReturn();
        ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return dialog == nullptr; }, 5000));
        ASSERT_EQ (ModalDialogs::front(), nullptr) << "open " << i << ": " << ModalDialogs::front()->getName();
        EXPECT_EQ (processor->getCurrentPresetName(), typed);
    }

    EXPECT_EQ (manager().getPresetNames().size(), 5);
}

TEST_F (PresetDialogAsAUserTest, ReturnAfterAChoiceInTheListWithTheMousePressesDelete)
{
    XServerClient user;
    ASSERT_TRUE (user.isReady()) << "the X server offers no XTest";
    ASSERT_TRUE (manager().savePreset ("Beta"));
    ASSERT_TRUE (manager().savePreset ("alpha"));
    putOnDesktop (*editor);

    choose (PresetMenuPopup::deleteItem);
    const juce::Component::SafePointer<juce::AlertWindow> dialog (ModalDialogs::waitForFocusedFront());
    ASSERT_NE (dialog, nullptr) << "the dialog never had the focus";
    const juce::Component::SafePointer<juce::ComboBox> list (dialog->getComboBoxComponent ("presetList"));
    ASSERT_NE (list, nullptr);

    // The list opens where it is clicked.
    user.clickAt (list->getScreenBounds().getCentre());
    juce::Component::SafePointer<juce::Component> openList;
    ASSERT_TRUE (TestHelpers::pumpUntil ([&]
    {
        openList = juce::Component::getCurrentlyModalComponent();
        return openList != nullptr && openList != dialog && openList->isShowing() && openList->getNumChildComponents() == 2;
    }, 5000)) << "the list never opened";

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
    user.moveTo (entry->getScreenBounds().getCentre());
    ASSERT_TRUE (TestHelpers::pumpUntil (lit, 5000));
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
    ASSERT_EQ (ModalDialogs::waitForFocusedFront(), dialog.getComponent());

    user.pressReturn();
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return dialog == nullptr; }, 5000)) << "Return did not answer the dialog";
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
