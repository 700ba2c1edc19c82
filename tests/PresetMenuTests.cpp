/*
 * Tests the Mic Channel editor's preset menu: which files in the preset folder become items, how
 * item ids map to names, and what Default, loading, Save and Delete do. itemsOf flattens a built
 * juce::PopupMenu into Item values that gtest can compare and print. presetText and write put
 * preset files into the fixture's folder. currentMenu rebuilds the menu from the manager's names
 * each time it is called, so it always reflects the files on disk at that moment. Tests choose
 * items by calling handleMenuResult directly rather than opening the popup.
 */
#include "PresetMenuFixture.h"

#include <thread>

namespace
{
    // A menu item reduced to the three fields the tests check, with equality over all three so
    // whole menus compare with EXPECT_EQ.
    struct Item
    {
        int id;
        juce::String text;
        bool enabled;

        bool operator== (const Item& other) const
        {
            return id == other.id && text == other.text && enabled == other.enabled;
        }
    };

    // Lets gtest print a mismatched menu as a list of {id, "text", on/off}.
    std::ostream& operator<< (std::ostream& os, const Item& item)
    {
        return os << "{" << item.id << ", \"" << item.text << "\", " << (item.enabled ? "on" : "off") << "}";
    }

    // Every separator maps to this one value, so comparisons ignore whatever id or text a
    // separator carries.
    const Item separator { 0, "-", false };

    // MenuItemIterator constructed this way walks only the top level, so the items of any submenu
    // are not included.
    std::vector<Item> itemsOf (const juce::PopupMenu& menu)
    {
        std::vector<Item> items;

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            items.push_back (item.isSeparator ? separator : Item { item.itemID, item.text, item.isEnabled });
        }

        return items;
    }

    // The defaults make a file that reads as a Mic Channel preset (function 1). The name is
    // inserted as written, without escaping.
    juce::String presetText (const juce::String& name, int function = 1, const juce::String& root = "VRKPreset")
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + " name=\"" + name + "\" function=\""
               + juce::String (function) + "\" version=\"1.2.3\"><Parameters/></" + root + ">";
    }

    class PresetMenuTest : public PresetMenuTestBase
    {
    protected:
        // Written without a Unicode header. An ASSERT here only returns from this helper, not from
        // the calling test.
        void write (const juce::String& fileName, const juce::String& text) const
        {
            ASSERT_TRUE (folder().getChildFile (fileName).replaceWithText (text, false, false, nullptr));
        }

        std::vector<Item> currentMenu() const   { return itemsOf (menu->buildMenu (manager().getPresetNames())); }

        // Only ids from firstPresetItem up to, but not including, saveAsItem count, so "Default"
        // (id 1) and the action items never match. Returns -1 when the name is not offered.
        int itemIdOf (const juce::String& name) const
        {
            for (const auto& item : currentMenu())
                if (item.text == name && item.id >= PresetMenuPopup::firstPresetItem && item.id < PresetMenuPopup::saveAsItem)
                    return item.id;

            return -1;
        }

    };
}

TEST_F (PresetMenuTest, ListsOnlyReadablePresetsOfTheFolderItself)
{
    // Nested entity declarations that expand into the name attribute. Such a file must yield no
    // item.
    const auto hostile = "<!DOCTYPE VRKPreset [<!ENTITY a \"x\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                         "<VRKPreset name=\"&b;\" function=\"1\"/>";

    // The label is streamed into the failure message so the failing case can be identified.
    struct Case { const char* what; std::function<void()> prepare; std::vector<Item> expected; };

    // With no presets the menu is Default, a separator, Save (disabled because there is no current
    // name) and Save As. Delete appears only once a preset is listed.
    const std::vector<Item> emptyMenu { { 1, "Default", true }, separator, { 200, "Save", false }, { 100, "Save As...", true } };

    const Case cases[] =
    {
        { "empty folder", [] {}, emptyMenu },
        { "foreign root", [this] { write ("a.xml", presetText ("Foreign", 1, "OtherPreset")); }, emptyMenu },
        { "empty name", [this] { write ("b.xml", presetText ("")); }, emptyMenu },
        { "bad XML", [this] { write ("c.xml", "<VRKPreset name=\"Broken\""); }, emptyMenu },
        { "hostile entities", [this, hostile] { write ("d.xml", hostile); }, emptyMenu },
        { "sub-folder", [this] { folder().getChildFile ("Sub").createDirectory();
                                 // A failing ASSERT inside this lambda ends only the lambda.
                                 ASSERT_TRUE (folder().getChildFile ("Sub/e.xml").replaceWithText (presetText ("Nested"))); },
          emptyMenu },
        { "root in lower case and a dot-file",
          [this] { write ("Lower.xml", presetText ("Lower", 1, "vrkpreset")); write (".hidden.xml", presetText (".hidden")); },
          { { 1, "Default", true }, { 2, ".hidden", true }, { 3, "Lower", true }, separator,
            { 200, "Save", false }, { 100, "Save As...", true }, { 101, "Delete preset...", true } } },

        // Only presets that load when chosen are offered.
        { "other function", [this] { write ("Output_One.xml", presetText ("Output One", 2)); }, emptyMenu },
        { "a name that leads to another file", [this] { write ("g.xml", presetText ("Elsewhere")); }, emptyMenu },
        { "a refused state",
          [this] { write ("Refused.xml", "<VRKPreset name=\"Refused\" function=\"1\"><Parameters>"
                                         "<PARAM id=\"Dim Level\" value=\"inf\"/></Parameters></VRKPreset>"); },
          emptyMenu },
        { "a repeated attribute",
          [this] { write ("Twice.xml", "<VRKPreset name=\"Twice\" function=\"1\"><Parameters>"
                                       "<PARAM id=\"Dim Level\" value=\"-20\" value=\"0\"/></Parameters></VRKPreset>"); },
          emptyMenu },
    };

    // Each case starts from an emptied folder so files from earlier cases cannot appear in its
    // menu.
    for (const auto& c : cases)
    {
        folder().deleteRecursively();
        folder().createDirectory();
        c.prepare();
        EXPECT_EQ (currentMenu(), c.expected) << c.what;
    }
}

// Files are written from 099 down to 000, so the sorted order has to come from the menu, not from
// creation order.
TEST_F (PresetMenuTest, OffersTheFirst98SortedNamesAndDeletesFromAll)
{
    for (int i = 99; i >= 0; --i)
    {
        const auto name = "Preset " + juce::String (i).paddedLeft ('0', 3);
        write (PresetManager::getValidPresetFilename (name), presetText (name));
    }

    const auto items = currentMenu();
    // One Default, 98 presets, then separator, Save, Save As and Delete: 103 items in all.
    ASSERT_EQ (items.size(), (size_t) (1 + 98 + 4));

    for (int i = 0; i < 98; ++i)
        EXPECT_EQ (items[(size_t) i + 1], (Item { i + 2, "Preset " + juce::String (i).paddedLeft ('0', 3), true }));

    EXPECT_EQ (items.back(), (Item { 101, "Delete preset...", true }));

    // The Delete dialog lists every preset, also the two the menu leaves out.
    choose (PresetMenuPopup::deleteItem);
    // Delete opens a modal dialog; waitForFront returns it once it is in front.
    auto* dialog = ModalDialogs::waitForFront();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getComboBoxComponent ("presetList")->getNumItems(), 100);
}

TEST_F (PresetMenuTest, DefaultResetsAllButTheFunctionAndForgetsTheName)
{
    makeMicChannel (*processor);
    setParameter (*processor, "Dim Level", -12.0f);
    setParameter (*processor, "Push To Talk Sources", 2.0f);
    setParameter (*processor, "MIDI Key Code", 60.0f);
    setParameter (*processor, "MIDI Device ID", 1234.0f);
    setTalk (*processor, true);
    processor->triggerSource = 2;
    processor->midiTriggerNote = 60;
    processor->setMidiTriggerDevice ("dev-1", "Pad");
    menu->setCurrentPresetName ("Live");

    choose (PresetMenuPopup::defaultItem);

    EXPECT_EQ (functionParameter (*processor), 1);
    EXPECT_FALSE (processor->talkSectionParameter->get());
    auto* dim = processor->apvts.getParameter ("Dim Level");
    EXPECT_EQ (dim->getValue(), dim->getDefaultValue());
    EXPECT_EQ (getParameter (*processor, "Push To Talk Sources"), 0.0f);
    EXPECT_EQ (getParameter (*processor, "MIDI Key Code"), -1.0f);
    EXPECT_EQ (getParameter (*processor, "MIDI Device ID"), 0.0f);
    EXPECT_EQ (processor->triggerSource.load(), 0);
    EXPECT_EQ (processor->midiTriggerNote.load(), -1);
    // The device identifier survives even though the "MIDI Device ID" parameter goes back to 0.
    EXPECT_EQ (processor->getMidiTriggerDeviceIdentifier(), "dev-1");
    EXPECT_EQ (processor->getCurrentPresetName(), "");
    // With no current name the button falls back to "PRESETS".
    EXPECT_EQ (menu->getButtonText(), "PRESETS");
}

TEST_F (PresetMenuTest, LoadsAChosenPresetAndIgnoresOnesThatCannot)
{
    makeMicChannel (*processor);
    setParameter (*processor, "Dim Level", -20.0f);
    ASSERT_TRUE (manager().savePreset ("Live"));
    write ("Output_One.xml", presetText ("Output One", 2));
    setParameter (*processor, "Dim Level", -40.0f);
    menu->setCurrentPresetName ("Before");

    // A preset of the other function is not offered.
    EXPECT_EQ (itemIdOf ("Output One"), -1);
    // The id selects the first name of the list given, so this forces an attempt on the
    // other-function preset. It is refused, and both the button and Dim Level keep their values.
    menu->handleMenuResult (PresetMenuPopup::firstPresetItem, { "Output One" });
    EXPECT_EQ (menu->getButtonText(), "Before");
    EXPECT_EQ (getParameter (*processor, "Dim Level"), -40.0f);

    choose (itemIdOf ("Live"));
    EXPECT_EQ (getParameter (*processor, "Dim Level"), -20.0f);
    EXPECT_EQ (menu->getButtonText(), "Live");

    // A file removed after the menu was built: nothing changes.
    const auto names = manager().getPresetNames();
    const auto id = itemIdOf ("Live");
    menu->setCurrentPresetName ("Kept");
    ASSERT_TRUE (manager().getPresetFile ("Live").deleteFile());
    menu->handleMenuResult (id, names);
    EXPECT_EQ (menu->getButtonText(), "Kept");
}

// 15 characters fit on the button. A 16-character name shows its first 15 characters followed by
// "...".
TEST_F (PresetMenuTest, ButtonShowsFifteenCharactersAndSaveUsesTheWholeName)
{
    menu->setCurrentPresetName ("Exactly15Chars!");
    EXPECT_EQ (menu->getButtonText(), "Exactly15Chars!");

    const juce::String longName ("Sixteen chars ok");
    ASSERT_TRUE (manager().savePreset (longName));
    EXPECT_EQ (menu->getButtonText(), "Sixteen chars o...");

    const auto items = currentMenu();
    // Save (id 200) becomes enabled once savePreset has set a current name.
    EXPECT_NE (std::find (items.begin(), items.end(), Item { 200, "Save", true }), items.end());

    setParameter (*processor, "Dim Level", -33.0f);
    choose (PresetMenuPopup::saveItem);

    // The preset itself is rewritten; no preset named after the button text appears.
    EXPECT_EQ (manager().getPresetNames(), juce::StringArray { longName });
    // Saving over the current preset opens no dialog.
    EXPECT_EQ (ModalDialogs::front(), nullptr);
    ASSERT_TRUE (manager().loadPreset (longName));
    EXPECT_EQ (getParameter (*processor, "Dim Level"), -33.0f);

    // "Default" as the current name may not be saved over.
    menu->setCurrentPresetName ("Default");
    const auto withDefault = currentMenu();
    // With "Default" as the current name, Save stays listed but disabled.
    EXPECT_NE (std::find (withDefault.begin(), withDefault.end(), Item { 200, "Save", false }), withDefault.end());
}

TEST_F (PresetMenuTest, ButtonFollowsLoadsAndRestoresOnTheMessageThreadOnly)
{
    ASSERT_TRUE (manager().savePreset ("Loaded"));
    menu->setCurrentPresetName ({});
    choose (itemIdOf ("Loaded"));
    EXPECT_EQ (menu->getButtonText(), "Loaded");

    // A session saved with another name, restored on a host thread.
    menu->setCurrentPresetName ("Restored Session Name");
    juce::MemoryBlock block;
    // The state captured here carries the name "Restored Session Name".
    processor->getStateInformation (block);
    menu->setCurrentPresetName ("Now");
    ASSERT_EQ (menu->getButtonText(), "Now");

    // The restore runs on a thread other than the message thread. The button must change only
    // later, when the message loop runs.
    std::thread host ([&] { processor->setStateInformation (block.getData(), (int) block.getSize()); });
    host.join();

    // Nothing reached the button on the host's thread.
    EXPECT_EQ (menu->getButtonText(), "Now");
    EXPECT_TRUE (TestHelpers::pumpUntil ([this] { return menu->getButtonText() == "Restored Sessio..."; }));

    // A state save on a host thread flushes the parameters into the tree.
    setParameter (*processor, "Dim Level", -7.0f);
    // Saving state from another thread must not alter the restored name on the button, even after
    // messages are pumped.
    std::thread saver ([&] { juce::MemoryBlock b; processor->getStateInformation (b); });
    saver.join();
    TestHelpers::pumpMessages (20);
    EXPECT_EQ (menu->getButtonText(), "Restored Sessio...");

    // A new editor's menus show the name at once.
    closeEditor (*editor);
    // Both the mic and the output preset menus of a newly opened editor show the restored name at
    // once, without any pumping.
    auto& reopened = openEditor (*processor);
    EXPECT_EQ (reopened.micPresetMenu->getButtonText(), "Restored Sessio...");
    EXPECT_EQ (reopened.outputPresetMenu->getButtonText(), "Restored Sessio...");
}
