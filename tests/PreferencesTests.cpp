/*
 * Tests for PreferencesManager, a process-wide singleton that holds two atomic flags, saves them
 * as a one-element XML file in the application folder and reads that file back through SafeXml.
 * The fixture points UserFolders at a fresh temporary path and resets the singleton before each
 * test, so every case starts from the defaults with no file on disk. The cases check the exact
 * bytes written, how attribute text maps to booleans, and that malformed, oversized, DTD-bearing
 * or non-UTF-8 files leave the defaults. They also check that a failed save returns false without
 * touching the fields, and that saves from several threads still leave one readable file.
 */
#include "TestHelpers.h"
#include "engine/PreferencesManager.h"
#include "engine/SafeXml.h"
#include "engine/UserFolders.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
    // The saved file starts with the XML declaration and two CRLF pairs before the root element;
    // the save tests compare the whole file text against this prefix plus the expected element.
    const juce::String expectedFileStart = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n";

    /** Each test gets an application folder of its own, which does not exist yet. */
    class PreferencesTest : public ::testing::Test
    {
    protected:
        // The order matters: the root override must be in place before resetForTesting, so the
        // singleton looks in the new folder, finds no file there, and falls back to the defaults.
        void SetUp() override
        {
            // createTempFile only yields an unused path and makes nothing on disk, which is why
            // the defaults test can expect root not to exist.
            root = juce::File::createTempFile ("varnock-preferences");
            appFolder = root.getChildFile ("Varnock");
            UserFolders::setRootForTesting (appFolder);
            preferences().resetForTesting();
        }

        void TearDown() override
        {
            // An empty File clears the override; the recursive delete removes any folders and
            // files a test created under root.
            UserFolders::setRootForTesting ({});
            root.deleteRecursively();
        }

        // Every test shares this one instance, so field values from an earlier test are cleared
        // only by the reset in SetUp.
        static PreferencesManager& preferences() { return PreferencesManager::getInstance(); }

        // Writes text as the preferences file, making the application folder first because SetUp
        // leaves it absent; the false flags write 8-bit text with no header bytes, and nullptr
        // keeps line endings as given.
        void writeFile (const juce::String& text) const
        {
            appFolder.createDirectory();
            ASSERT_TRUE (PreferencesManager::getPreferencesFile().replaceWithText (text, false, false, nullptr));
        }

        juce::File root, appFolder;
    };
}

TEST_F (PreferencesTest, OneObjectPerProcessAndTheFileLiesInTheApplicationFolder)
{
    EXPECT_EQ (&PreferencesManager::getInstance(), &PreferencesManager::getInstance());
    EXPECT_EQ (PreferencesManager::getPreferencesFile(), appFolder.getChildFile ("Preferences.xml"));
}

// Construction and reset must only read: tool tips default to off, the icon to on, and no folder
// appears.
TEST_F (PreferencesTest, WithoutAFileTheDefaultsApplyAndNothingIsCreated)
{
    EXPECT_FALSE (preferences().toolTipsEnabled.load());
    EXPECT_TRUE (preferences().menuBarIconVisible.load());
    EXPECT_FALSE (root.exists());
}

TEST_F (PreferencesTest, SavingCreatesTheFoldersAndWritesTheExactFile)
{
    preferences().toolTipsEnabled = true;
    ASSERT_TRUE (preferences().savePreferences());

    EXPECT_EQ (PreferencesManager::getPreferencesFile().loadFileAsString(),
               expectedFileStart + "<VRKPreferences toolTipsEnabled=\"1\" menuBarIconVisible=\"1\"/>\r\n");

    preferences().toolTipsEnabled = false;
    preferences().menuBarIconVisible = false;
    ASSERT_TRUE (preferences().savePreferences());

    EXPECT_EQ (PreferencesManager::getPreferencesFile().loadFileAsString(),
               expectedFileStart + "<VRKPreferences toolTipsEnabled=\"0\" menuBarIconVisible=\"0\"/>\r\n");

    // Here the reset has to reread the file, because plain defaults would turn the icon back on;
    // false for both fields therefore shows the saved values were loaded.
    preferences().resetForTesting();
    EXPECT_FALSE (preferences().toolTipsEnabled.load());
    EXPECT_FALSE (preferences().menuBarIconVisible.load());
}

TEST_F (PreferencesTest, ReadsWellFormedFilesByTheBooleanRule)
{
    struct Case { const char* what; juce::String text; bool toolTips; bool icon; };

    // Each case gives a label, the file text and the two expected flags. The cases show that "1",
    // "true", "Yes" and "  T" read as on, while "no", "0", " 0" and empty text read as off. The
    // root tag matches in any case, attribute names must match exactly, a missing icon attribute
    // means on, and extra attributes or children are ignored.
    const Case cases[] =
    {
        { "as written",                  "<VRKPreferences toolTipsEnabled=\"1\" menuBarIconVisible=\"0\"/>", true, false },
        { "root tag in another case",    "<vrkpreferences toolTipsEnabled=\"1\" menuBarIconVisible=\"0\"/>", true, false },
        { "true and no",                 "<VRKPreferences toolTipsEnabled=\"true\" menuBarIconVisible=\"no\"/>", true, false },
        { "empty text is off",           "<VRKPreferences toolTipsEnabled=\"\" menuBarIconVisible=\"Yes\"/>", false, true },
        { "leading white space",         "<VRKPreferences toolTipsEnabled=\"  T\" menuBarIconVisible=\" 0\"/>", true, false },
        { "missing icon attribute is on","<VRKPreferences toolTipsEnabled=\"1\"/>", true, true },
        { "attribute names are exact",   "<VRKPreferences tooltipsenabled=\"1\" MenuBarIconVisible=\"0\"/>", false, true },
        { "other attributes, children",  "<VRKPreferences x=\"1\" toolTipsEnabled=\"1\"><a/>text</VRKPreferences>", true, true },
        { "byte-order mark",             juce::String::fromUTF8 ("\xef\xbb\xbf") + "<VRKPreferences toolTipsEnabled=\"1\"/>", true, true },
    };

    for (const auto& c : cases)
    {
        preferences().toolTipsEnabled = ! c.toolTips; // a read must set both fields
        preferences().menuBarIconVisible = ! c.icon;
        writeFile (c.text);
        preferences().loadPreferences();

        EXPECT_EQ (preferences().toolTipsEnabled.load(), c.toolTips) << c.what;
        EXPECT_EQ (preferences().menuBarIconVisible.load(), c.icon) << c.what;
    }
}

TEST_F (PreferencesTest, HostileOrForeignFilesLeaveTheDefaults)
{
    // A file that the attacker would like to be read through the DTD.
    const auto outside = root.getChildFile ("outside.xml");
    root.createDirectory();
    outside.replaceWithText ("<VRKPreferences toolTipsEnabled=\"1\" menuBarIconVisible=\"0\"/>");

    // A well-formed element followed by a comment of 1100 * 1024 = 1,126,400 characters; the
    // element alone would give tool tips on and icon off, so defaults mean the whole file was
    // refused.
    juce::String huge ("<VRKPreferences toolTipsEnabled=\"1\" menuBarIconVisible=\"0\"/><!--");
    huge << juce::String::repeatedString ("x", 1100 * 1024) << "-->";

    // Every case would turn tool tips on or the icon off if it were taken, so defaults show
    // rejection. The cases are a wrong root name, a self-referencing entity, an external SYSTEM
    // DTD naming outside.xml, a lower-case doctype with an internal entity, 200000 unclosed tags,
    // a missing closing bracket, control bytes, an empty file and an out-of-range character
    // reference.
    const juce::String cases[] =
    {
        "<VRKSettings toolTipsEnabled=\"1\" menuBarIconVisible=\"0\"/>",
        "<!DOCTYPE r [<!ENTITY a \"&a;\">]><VRKPreferences toolTipsEnabled=\"&a;\"/>",
        "<!DOCTYPE r [<!ENTITY a \"&a;\">]><VRKPreferences>&a;</VRKPreferences>",
        "<!DOCTYPE VRKPreferences SYSTEM \"" + outside.getFullPathName() + "\"><VRKPreferences toolTipsEnabled=\"&x;\"/>",
        "<!doctype VRKPreferences [<!ENTITY x \"1\">]><VRKPreferences toolTipsEnabled=\"&x;\" menuBarIconVisible=\"0\"/>",
        huge,
        juce::String::repeatedString ("<a>", 200000),
        "<VRKPreferences toolTipsEnabled=\"1\" menuBarIconVisible=\"0\"",
        "\x01\x02garbage\x7f",
        "",
        "<VRKPreferences toolTipsEnabled=\"&#99999999999;\" menuBarIconVisible=\"0\"/>",
    };

    for (const auto& text : cases)
    {
        writeFile (text);
        // resetForTesting reloads from the file, so each case is judged by a fresh read rather
        // than by what the previous case left.
        preferences().resetForTesting();

        EXPECT_FALSE (preferences().toolTipsEnabled.load()) << text.substring (0, 80);
        EXPECT_TRUE (preferences().menuBarIconVisible.load()) << text.substring (0, 80);
    }

    // Bytes that are not UTF-8, and a folder where the file should be.
    appFolder.createDirectory();
    // By the boolean rule the value would read as on if its bytes were accepted, so off shows the
    // file is refused; sizeof minus one drops the terminating NUL.
    const char invalid[] = "<VRKPreferences toolTipsEnabled=\"1\xff\xfe\" menuBarIconVisible=\"0\"/>";
    PreferencesManager::getPreferencesFile().replaceWithData (invalid, sizeof (invalid) - 1);
    preferences().resetForTesting();
    EXPECT_FALSE (preferences().toolTipsEnabled.load());

    PreferencesManager::getPreferencesFile().deleteFile();
    // With a folder at the file's path the read fails, and both fields keep their defaults.
    PreferencesManager::getPreferencesFile().createDirectory();
    preferences().resetForTesting();
    EXPECT_FALSE (preferences().toolTipsEnabled.load());
    EXPECT_TRUE (preferences().menuBarIconVisible.load());
}

// Each case keeps the wanted element intact and adds stray bytes elsewhere, so the defaults show
// the whole file is checked, not only the parts that are read; the final read of the element alone
// shows the element itself is accepted.
TEST_F (PreferencesTest, AFileWithANulOrBytesThatAreNoUtf8LeavesTheDefaults)
{
    // Files that say what a user could choose, but hold a byte no text has,
    // in places the reader takes nothing from: a comment, the end, another attribute, the text.
    const std::string wanted = "<VRKPreferences toolTipsEnabled=\"1\" menuBarIconVisible=\"0\"/>";

    // std::string keeps embedded NUL bytes, and replaceWithData with an explicit size writes every
    // one of them.
    const std::string cases[] =
    {
        "<!--\xff-->" + wanted,
        "<!--" + std::string (1, '\0') + "-->" + wanted,
        wanted + "<!--\xc0\xaf-->",
        wanted + "\n" + std::string (1, '\0'),
        "<VRKPreferences toolTipsEnabled=\"1\" x=\"\xed\xa0\x80\" menuBarIconVisible=\"0\"/>",
        "<VRKPreferences toolTipsEnabled=\"1\" menuBarIconVisible=\"0\">\xf4\x90\x80\x80</VRKPreferences>",
    };

    appFolder.createDirectory();

    for (const auto& bytes : cases)
    {
        ASSERT_TRUE (PreferencesManager::getPreferencesFile().replaceWithData (bytes.data(), bytes.size()));
        preferences().resetForTesting();

        // The bytes cannot be printed as text, so failure messages show them in hex.
        const auto what = juce::String::toHexString (bytes.data(), (int) bytes.size());
        EXPECT_FALSE (preferences().toolTipsEnabled.load()) << what;
        EXPECT_TRUE (preferences().menuBarIconVisible.load()) << what;
    }

    // The same file without the stray bytes is read.
    ASSERT_TRUE (PreferencesManager::getPreferencesFile().replaceWithData (wanted.data(), wanted.size()));
    preferences().resetForTesting();
    EXPECT_TRUE (preferences().toolTipsEnabled.load());
    EXPECT_FALSE (preferences().menuBarIconVisible.load());
}

// The flags are set away from their defaults first, so only a reset that finishes and falls back
// to the defaults can pass.
TEST_F (PreferencesTest, AStrayByteInATagBeforeAProcessingInstructionLeavesTheDefaultsAtOnce)
{
    // Sixteen bytes that used to make every new instance spin while it was built.
    for (const auto stray : { '\x01', '/', '=', '#' })
    {
        char text[] = "<a><b?<?x?>t</a>";
        // Index 5 is the byte just after "<b", inside the tag that comes before the processing
        // instruction; the text is 16 bytes once the NUL is dropped.
        text[5] = stray;

        appFolder.createDirectory();
        ASSERT_TRUE (PreferencesManager::getPreferencesFile().replaceWithData (text, sizeof (text) - 1));

        preferences().toolTipsEnabled = true;
        preferences().menuBarIconVisible = false;
        preferences().resetForTesting();

        EXPECT_FALSE (preferences().toolTipsEnabled.load()) << (int) stray;
        EXPECT_TRUE (preferences().menuBarIconVisible.load()) << (int) stray;
    }
}

TEST_F (PreferencesTest, TheWrittenFileReadsBackAsWritten)
{
    for (const auto& [toolTips, icon] : { std::pair { true, false }, std::pair { false, true }, std::pair { true, true } })
    {
        preferences().toolTipsEnabled = toolTips;
        preferences().menuBarIconVisible = icon;
        ASSERT_TRUE (preferences().savePreferences());

        juce::XmlElement expected ("VRKPreferences");
        expected.setAttribute ("toolTipsEnabled", toolTips ? 1 : 0);
        expected.setAttribute ("menuBarIconVisible", icon ? 1 : 0);

        // The file is read back with the same reader the manager uses, independently of the
        // manager's own fields.
        const auto read = SafeXml::readFile (PreferencesManager::getPreferencesFile());
        ASSERT_NE (read, nullptr);
        // With false the attributes must also appear in the same order, toolTipsEnabled first.
        EXPECT_TRUE (read->isEquivalentTo (&expected, false));

        // Flipping the fields before the reset makes sure the values come from the file and not
        // from memory.
        preferences().toolTipsEnabled = ! toolTips;
        preferences().menuBarIconVisible = ! icon;
        preferences().resetForTesting();
        EXPECT_EQ (preferences().toolTipsEnabled.load(), toolTips);
        EXPECT_EQ (preferences().menuBarIconVisible.load(), icon);
    }
}

TEST_F (PreferencesTest, AFailedWriteIsSilentAndKeepsTheFields)
{
    // A file where the application folder should be: neither folder nor file can be made.
    root.createDirectory();
    // A file with the application folder's name blocks both the folder and the preferences file
    // inside it.
    appFolder.replaceWithText ("in the way");

    preferences().toolTipsEnabled = true;
    EXPECT_FALSE (preferences().savePreferences());
    EXPECT_TRUE (preferences().toolTipsEnabled.load());
    EXPECT_TRUE (appFolder.existsAsFile());

    // A folder with contents where the file should be (JUCE replaces an empty one).
    appFolder.deleteFile();
    // File::create makes the missing parent folders, so the preferences path becomes a folder that
    // is not empty.
    const auto kept = PreferencesManager::getPreferencesFile().getChildFile ("kept.txt");
    kept.create();
    EXPECT_FALSE (preferences().savePreferences());
    EXPECT_TRUE (kept.existsAsFile());
}

TEST_F (PreferencesTest, FieldsAndSavesFromSeveralThreadsLeaveAReadableFile)
{
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
    {
        // Four threads each set both fields and save 50 times, with values that differ by thread
        // and iteration; the save results are ignored here.
        threads.emplace_back ([t]
        {
            for (int i = 0; i < 50; ++i)
            {
                PreferencesManager::getInstance().toolTipsEnabled = ((i + t) % 2) == 0;
                PreferencesManager::getInstance().menuBarIconVisible = (i % 3) == 0;
                PreferencesManager::getInstance().savePreferences();
            }
        });
    }

    for (auto& thread : threads)
        thread.join();

    // After the threads end, one more save and a reload must give back exactly the fields in
    // memory.
    ASSERT_TRUE (preferences().savePreferences());
    const auto toolTips = preferences().toolTipsEnabled.load();
    const auto icon = preferences().menuBarIconVisible.load();

    preferences().resetForTesting();
    EXPECT_EQ (preferences().toolTipsEnabled.load(), toolTips);
    EXPECT_EQ (preferences().menuBarIconVisible.load(), icon);
    // Counts only files directly in the application folder; exactly one means nothing but the
    // preferences file remains.
    EXPECT_EQ (appFolder.findChildFiles (juce::File::findFiles, false).size(), 1) << "no temporary files left";
}
