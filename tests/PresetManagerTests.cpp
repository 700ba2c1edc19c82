/*
 * Exercises PresetManager against a fake PresetTarget that wraps a five-parameter tree, checking
 * file naming, saving, loading, listing and the many files a load or save must refuse without side
 * effects. Each fixture test points the user folders at a fresh temporary root and sets Plugin
 * Function to index 1 before building the manager with Params::micChannel. FakeTarget counts
 * applied states and finished loads, records handed-over MIDI notes, and can run a callback in the
 * middle of an apply to start a second load. The last tests cover PresetNameValueSource, which
 * shortens the current name for display and forwards changes from other threads to the message
 * thread.
 */
#include "ParameterHostProcessor.h"
#include "TestHelpers.h"
#include "engine/PresetManager.h"
#include "engine/PresetNameValueSource.h"
#include "engine/SafeXml.h"
#include "engine/UserFolders.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace
{
    // Each string is both a parameter ID and its name; presetText hard-codes the same Dim Level
    // and Plugin Function ids, so a rename here must be matched there.
    const juce::String functionId = "Plugin Function";
    const juce::String sourcesId = "Push To Talk Sources";
    const juce::String midiNoteId = "MIDI Key Code";
    const juce::String dimId = "Dim Level";
    const juce::String talkId = "Talk Section";

    /** Just enough of a processor to own a parameter tree shaped like the real one. */
    class FakeProcessor : public ParameterHostProcessor
    {
    public:
        FakeProcessor()
            : ParameterHostProcessor (createLayout())
        {
        }

        // Five parameters, so a saved state has five PARAM children, as the save test checks. Dim
        // Level runs from -60 to 0 with default -60, and the MIDI key code runs from -1 to 127
        // with default -1.
        static juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
        {
            // Index order matters: set (functionId, 1.0f) selects Mic Channel, and Sources index 2
            // selects MIDI Controller, the only source whose note a load hands over.
            const juce::StringArray functions { "None", "Mic Channel", "Output Channel" };
            const juce::StringArray sources { "Mouse", "Keyboard", "MIDI Controller" };

            return { std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { dimId, 1 }, dimId,
                                                                  juce::NormalisableRange<float> (-60.0f, 0.0f), -60.0f),
                     std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { functionId, 1 }, functionId, functions, 0),
                     std::make_unique<juce::AudioParameterBool> (juce::ParameterID { talkId, 1 }, talkId, false),
                     std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { sourcesId, 1 }, sourcesId, sources, 0),
                     std::make_unique<juce::AudioParameterInt> (juce::ParameterID { midiNoteId, 1 }, midiNoteId, -1, 127, -1) };
        }
    };

    /** Does what the processor promises a PresetManager, and records it. */
    class FakeTarget : public PresetTarget
    {
    public:
        // The manager reads and writes every parameter and the state tree through this.
        juce::AudioProcessorValueTreeState& getParameterState() override { return processor.apvts; }

        // Counts the call before anything else, so statesApplied staying at zero shows a load was
        // refused before any state was applied. Replacing through CurrentPresetName lets the shown
        // name follow the new state's own property, and duringApply runs only after the state is
        // in place.
        void applyPresetState (const juce::ValueTree& newState) override
        {
            ++statesApplied;
            currentPresetName.replaceState (newState);

            if (duringApply != nullptr)
                duringApply();
        }

        // Records each note in order, so a test sees both whether and how often a load handed a
        // trigger over.
        void applyMidiTriggerFromPreset (int note) override { midiNotes.add (note); }

        void setCurrentPresetName (const juce::String& name) override { currentPresetName.set (name); }

        // Counted so tests can check exactly one follow-up per accepted load and none for a
        // refusal.
        void presetLoaded() override { ++loadsFinished; }

        juce::String getCurrentPresetName() const { return currentPresetName.get(); }

        // Takes a value in the parameter's own units and converts it to 0..1 before notifying, so
        // 1.0f on a choice means index 1. The id must name an existing parameter.
        void set (const juce::String& id, float value)
        {
            auto* parameter = processor.apvts.getParameter (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        // Reads the raw, denormalised value, so a choice reads back as its index and a bool as 0
        // or 1.
        float get (const juce::String& id) const { return processor.apvts.getRawParameterValue (id)->load(); }

        FakeProcessor processor;
        // Declared after processor so it is built from an existing tree; the name is kept as the
        // currentMicPreset property of that tree's state.
        CurrentPresetName currentPresetName { processor.apvts, "currentMicPreset" };
        juce::Array<int> midiNotes;
        int statesApplied = 0;
        int loadsFinished = 0;
        // Optional hook run inside applyPresetState; empty unless a test sets it.
        std::function<void()> duringApply;
    };

    class PresetManagerTest : public ::testing::Test
    {
    protected:
        // createTempFile only names a new file in the temp folder, so the child folder beneath it
        // gives each test its own empty root.
        void SetUp() override
        {
            root = juce::File::createTempFile ("varnock-presets");
            UserFolders::setRootForTesting (root.getChildFile ("Varnock"));
            target = std::make_unique<FakeTarget>();
            // The instance function is set before the manager exists; loads are later checked to
            // leave it at 1.
            target->set (functionId, 1.0f);
            manager = std::make_unique<PresetManager> (*target, Params::micChannel);
        }

        // The manager goes first because it refers to the target; the root is then reset and
        // deleted so no later test sees these files.
        void TearDown() override
        {
            manager.reset();
            target.reset();
            UserFolders::setRootForTesting ({});
            root.deleteRecursively();
        }

        // Taken from the manager, so helpers write exactly where it looks.
        juce::File folder() const { return manager->getPresetsDirectory(); }

        // Writes the text as given, with no byte-order mark and unchanged line ends, so the test
        // controls every byte. A failed ASSERT here returns only from this helper.
        void writePreset (const juce::String& fileName, const juce::String& text) const
        {
            ASSERT_TRUE (folder().getChildFile (fileName).replaceWithText (text, false, false, nullptr));
        }

        /** A file as the manager writes it, with the root, function and state tag given. */
        static juce::String presetText (const juce::String& name, const juce::String& functionAttribute,
                                        const juce::String& rootTag = "VRKPreset", const juce::String& stateTag = "Parameters",
                                        float dimLevel = -12.0f, float presetFunction = 1.0f)
        {
            // functionAttribute carries its own leading space, so an empty one drops the
            // attribute. With a functionAttribute of function="1" and the defaults, the result has
            // name, function and version 1.2.3 on the root and a state holding Dim Level -12 and
            // Plugin Function 1.
            return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + rootTag + " name=\"" + name + "\"" + functionAttribute
                 + " version=\"1.2.3\"><" + stateTag + ">"
                 + "<PARAM id=\"Dim Level\" value=\"" + juce::String (dimLevel) + "\"/>"
                 + "<PARAM id=\"Plugin Function\" value=\"" + juce::String (presetFunction) + "\"/>"
                 + "</" + stateTag + "></" + rootTag + ">";
        }

        juce::File root;
        // Held by pointer so TearDown can destroy the manager before the target it refers to.
        std::unique_ptr<FakeTarget> target;
        std::unique_ptr<PresetManager> manager;
    };
}

// The function passed in picks the subfolder, and construction creates it.
TEST_F (PresetManagerTest, FoldersFollowTheFunctionAndAreCreated)
{
    EXPECT_EQ (folder(), root.getChildFile ("Varnock/Presets/MicChannel"));
    EXPECT_TRUE (folder().isDirectory());

    // A second manager on the same target shows the folder follows the function argument, not the
    // target's Plugin Function value.
    const PresetManager outputs (*target, Params::outputChannel);
    EXPECT_EQ (outputs.getPresetsDirectory(), root.getChildFile ("Varnock/Presets/OutputChannel"));
    EXPECT_TRUE (outputs.getPresetsDirectory().isDirectory());
}

TEST_F (PresetManagerTest, FileNamesFollowTheRuleAndStayInsideTheFolder)
{
    struct Case { juce::String name; juce::String fileName; };

    // From these cases: a space becomes an underscore, each of the characters slash, backslash,
    // colon, star, question mark, quote, angle brackets and bar becomes a hyphen, and dots, tildes
    // and non-ASCII letters stay. For "Live: A/B" the colon gives a hyphen, the space an
    // underscore and the slash a hyphen, giving Live-_A-B.xml.
    const Case cases[] =
    {
        { "My Preset",                   "My_Preset.xml" },
        { "Live: A/B",                   "Live-_A-B.xml" },
        { "a/b\\c:d*e?f\"g<h>i|j",       "a-b-c-d-e-f-g-h-i-j.xml" },
        { " Case.kept ",                 "_Case.kept_.xml" },
        { juce::String::fromUTF8 ("Bühne ✓"), juce::String::fromUTF8 ("Bühne_✓.xml") },
        { "~x",                          "~x.xml" },
        { "~/x",                         "~-x.xml" },
        { "..",                          "...xml" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (PresetManager::getValidPresetFilename (c.name), c.fileName) << c.name;

        const auto file = manager->getPresetFile (c.name);
        // Even ".." and "~/x" must land directly inside the folder, never above it or in a home
        // directory.
        EXPECT_EQ (file.getParentDirectory(), folder()) << c.name;
        EXPECT_EQ (file.getFileName(), c.fileName) << c.name;
    }

    // An empty name yields a default File rather than the folder itself.
    EXPECT_EQ (manager->getPresetFile (""), juce::File());
}

TEST_F (PresetManagerTest, SaveWritesTheStateAndMakesTheNameCurrent)
{
    target->set (dimId, -12.0f);
    ASSERT_TRUE (manager->savePreset ("My Preset"));

    const auto xml = juce::parseXML (folder().getChildFile ("My_Preset.xml"));
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("VRKPreset"));
    // The attribute order is checked as well: name, function, version.
    EXPECT_EQ (xml->getAttributeName (0), "name");
    EXPECT_EQ (xml->getAttributeName (1), "function");
    EXPECT_EQ (xml->getAttributeName (2), "version");
    EXPECT_EQ (xml->getStringAttribute ("name"), "My Preset");
    // This mic-channel manager writes its function as 1.
    EXPECT_EQ (xml->getStringAttribute ("function"), "1");
    EXPECT_EQ (xml->getStringAttribute ("version"), "1.2.3");
    ASSERT_EQ (xml->getNumChildElements(), 1);

    const auto* state = xml->getChildElement (0);
    EXPECT_TRUE (state->hasTagName ("Parameters"));
    // One PARAM child for each parameter in createLayout.
    EXPECT_EQ (state->getNumChildElements(), 5);

    EXPECT_EQ (target->getCurrentPresetName(), "My Preset");
    // An empty name has no file and so cannot be saved.
    EXPECT_FALSE (manager->savePreset (""));
}

// "A B" and "A_B" both map to A_B.xml, so the second save overwrites the first; the listing shows
// the name stored in the file, and loading by either name reads that file and gives -20.
TEST_F (PresetManagerTest, SavingUnderTheSameFileNameReplacesThePreset)
{
    target->set (dimId, -10.0f);
    ASSERT_TRUE (manager->savePreset ("A B"));
    target->set (dimId, -20.0f);
    ASSERT_TRUE (manager->savePreset ("A_B"));

    EXPECT_EQ (folder().findChildFiles (juce::File::findFiles, false).size(), 1);
    EXPECT_EQ (manager->getPresetNames(), juce::StringArray { "A_B" });

    target->set (dimId, 0.0f);
    ASSERT_TRUE (manager->loadPreset ("A B"));
    EXPECT_FLOAT_EQ (target->get (dimId), -20.0f);
}

TEST_F (PresetManagerTest, LoadRestoresTheStateNamesItAndPostsTheFollowUps)
{
    target->set (dimId, -12.0f);
    target->set (talkId, 1.0f);
    ASSERT_TRUE (manager->savePreset ("Stage"));

    target->set (dimId, -40.0f);
    target->set (talkId, 0.0f);
    // Every value the preset holds is changed so the load must restore each one.
    target->setCurrentPresetName ("Other");

    ASSERT_TRUE (manager->loadPreset ("Stage"));
    EXPECT_FLOAT_EQ (target->get (dimId), -12.0f);
    EXPECT_FLOAT_EQ (target->get (talkId), 1.0f);
    EXPECT_EQ (target->getCurrentPresetName(), "Stage");
    // The name must reach the tree's currentMicPreset property, not only the target's copy.
    EXPECT_EQ (target->processor.apvts.state.getProperty ("currentMicPreset").toString(), "Stage");
    EXPECT_EQ (target->loadsFinished, 1);
    EXPECT_TRUE (target->midiNotes.isEmpty()) << "the mouse source leaves the MIDI trigger alone";
}

// Midi is saved with source index 2 and note 64, Keys with source index 1. Loading Midi hands over
// 64; loading Keys adds nothing, so the array still holds a single 64 while loadsFinished reaches
// 2.
TEST_F (PresetManagerTest, AMidiSourcePresetHandsItsNoteOverAndOtherSourcesDoNot)
{
    target->set (sourcesId, 2.0f);
    target->set (midiNoteId, 64.0f);
    ASSERT_TRUE (manager->savePreset ("Midi"));
    target->set (sourcesId, 1.0f);
    ASSERT_TRUE (manager->savePreset ("Keys"));

    ASSERT_TRUE (manager->loadPreset ("Midi"));
    EXPECT_EQ (target->midiNotes, juce::Array<int> { 64 });

    ASSERT_TRUE (manager->loadPreset ("Keys"));
    EXPECT_EQ (target->midiNotes, juce::Array<int> { 64 });
    EXPECT_EQ (target->loadsFinished, 2);
}

TEST_F (PresetManagerTest, APresetNeverChangesTheInstanceFunction)
{
    // A file of this function whose state says Output Channel, and one with no function parameter.
    writePreset ("Switch.xml", presetText ("Switch", " function=\"1\"", "VRKPreset", "Parameters", -6.0f, 2.0f));
    writePreset ("Bare.xml", "<VRKPreset name=\"Bare\" function=\"1\"><Parameters><PARAM id=\"Dim Level\" value=\"-3\"/></Parameters></VRKPreset>");

    // The preset's Plugin Function of 2 is ignored and stays 1, while its Dim Level of -6 is
    // taken.
    ASSERT_TRUE (manager->loadPreset ("Switch"));
    EXPECT_FLOAT_EQ (target->get (dimId), -6.0f);
    EXPECT_FLOAT_EQ (target->get (functionId), 1.0f);

    // With no Plugin Function entry at all, the instance still keeps 1.
    ASSERT_TRUE (manager->loadPreset ("Bare"));
    EXPECT_FLOAT_EQ (target->get (dimId), -3.0f);
    EXPECT_FLOAT_EQ (target->get (functionId), 1.0f);
}

// Root and state tags match without regard to case, yet the applied tree keeps the type
// Parameters, not the file's lowercase tag.
TEST_F (PresetManagerTest, TagsInAnotherCaseLoadAndTheStateKeepsItsOwnType)
{
    writePreset ("Lower.xml", presetText ("Lower", " function=\"1\"", "vrkpreset", "parameters", -7.0f));

    ASSERT_TRUE (manager->loadPreset ("Lower"));
    EXPECT_FLOAT_EQ (target->get (dimId), -7.0f);
    EXPECT_TRUE (target->processor.apvts.state.hasType ("Parameters"));
}

TEST_F (PresetManagerTest, RefusedFilesChangeNothing)
{
    // A valid preset outside the folder, named by the external DTD case, so a loader that fetched
    // it would read a real preset.
    const auto outside = root.getChildFile ("outside.xml");
    outside.replaceWithText (presetText ("Outside", " function=\"1\""));

    struct Case { const char* what; juce::String text; };

    // Each text must be refused: a wrong or missing function, a wrong root or state tag, non-XML
    // or truncated text, a self-referencing entity, an external DTD, stray text, a nan value,
    // elements nested inside a PARAM level, and 100000 unclosed elements.
    const Case cases[] =
    {
        { "other function",   presetText ("P", " function=\"2\"") },
        { "no function",      presetText ("P", "") },
        { "other root",       presetText ("P", " function=\"1\"", "VRKPresets") },
        { "no state child",   "<VRKPreset name=\"P\" function=\"1\"><State/></VRKPreset>" },
        { "not XML",          "this is not a preset" },
        { "truncated",        presetText ("P", " function=\"1\"").dropLastCharacters (20) },
        { "entity bomb",      "<!DOCTYPE r [<!ENTITY a \"&a;&a;\">]><VRKPreset name=\"&a;\" function=\"1\"><Parameters/></VRKPreset>" },
        { "external file",    "<!DOCTYPE VRKPreset SYSTEM \"" + outside.getFullPathName() + "\"><VRKPreset/>" },
        { "text in state",    "<VRKPreset name=\"P\" function=\"1\"><Parameters>text<PARAM id=\"Dim Level\" value=\"-1\"/></Parameters></VRKPreset>" },
        { "value not finite", "<VRKPreset name=\"P\" function=\"1\"><Parameters><PARAM id=\"Dim Level\" value=\"nan\"/></Parameters></VRKPreset>" },
        { "too deep",         "<VRKPreset name=\"P\" function=\"1\"><Parameters><a><b><c><d/></c></b></a></Parameters></VRKPreset>" },
        { "deeply nested",    "<VRKPreset name=\"P\" function=\"1\">" + juce::String::repeatedString ("<a>", 100000) },
    };

    // Known values that every refusal below must leave untouched.
    target->set (dimId, -30.0f);
    target->setCurrentPresetName ("Before");

    for (const auto& c : cases)
    {
        // The same file is rewritten on each pass, so each case replaces the last.
        writePreset ("P.xml", c.text);
        EXPECT_FALSE (manager->loadPreset ("P")) << c.what;
    }

    EXPECT_FALSE (manager->loadPreset ("Missing")) << "missing file";
    // A folder named Dir.xml sits where the file would be.
    folder().getChildFile ("Dir.xml").createDirectory();
    EXPECT_FALSE (manager->loadPreset ("Dir")) << "folder in place of the file";
    EXPECT_FALSE (manager->loadPreset ("")) << "empty name";

    // Zero applies shows each refusal came before applyPresetState, not as a rollback after it.
    EXPECT_EQ (target->statesApplied, 0);
    EXPECT_EQ (target->loadsFinished, 0);
    EXPECT_FLOAT_EQ (target->get (dimId), -30.0f);
    EXPECT_EQ (target->getCurrentPresetName(), "Before");

    // The manager is not left marked as loading by any refusal.
    ASSERT_TRUE (manager->savePreset ("Good"));
    EXPECT_TRUE (manager->loadPreset ("Good"));
}

TEST_F (PresetManagerTest, ALoadStartedInsideALoadIsRefused)
{
    target->set (dimId, -5.0f);
    ASSERT_TRUE (manager->savePreset ("Outer"));
    target->set (dimId, -50.0f);
    ASSERT_TRUE (manager->savePreset ("Inner"));

    bool innerResult = true;
    // Clears itself first so only the outer apply starts a nested load, which runs while the outer
    // load is still inside applyPresetState.
    target->duringApply = [&]
    {
        target->duringApply = nullptr;
        innerResult = manager->loadPreset ("Inner");
    };

    EXPECT_TRUE (manager->loadPreset ("Outer"));
    // The nested load is refused, Dim Level keeps the outer -5, and only one presetLoaded follows.
    EXPECT_FALSE (innerResult);
    EXPECT_FLOAT_EQ (target->get (dimId), -5.0f);
    EXPECT_EQ (target->getCurrentPresetName(), "Outer");
    EXPECT_EQ (target->loadsFinished, 1);
}

TEST_F (PresetManagerTest, ATildeNameStaysInsideTheFolder)
{
    target->set (dimId, -9.0f);
    ASSERT_TRUE (manager->savePreset ("~x"));
    // Paths are joined as strings so no tilde expansion happens: ~x.xml must exist literally in
    // the folder and not under the working directory.
    EXPECT_TRUE (juce::File (folder().getFullPathName() + "/~x.xml").existsAsFile());
    EXPECT_EQ (folder().findChildFiles (juce::File::findFiles, false).size(), 1);
    EXPECT_FALSE (juce::File (juce::File::getCurrentWorkingDirectory().getFullPathName() + "/~x.xml").exists());

    target->set (dimId, 0.0f);
    ASSERT_TRUE (manager->loadPreset ("~x"));
    EXPECT_FLOAT_EQ (target->get (dimId), -9.0f);
}

TEST_F (PresetManagerTest, AFailedWriteLeavesTheCurrentNameAlone)
{
    target->setCurrentPresetName ("Before");

    // A name too long for the file system.
    EXPECT_FALSE (manager->savePreset (juce::String::repeatedString ("n", 300)));
    EXPECT_EQ (target->getCurrentPresetName(), "Before");

    // A file where the preset folder should be.
    folder().deleteRecursively();
    // A plain file at the folder's path blocks both creating the folder and writing into it.
    folder().replaceWithText ("in the way");
    EXPECT_FALSE (manager->savePreset ("Anything"));
    EXPECT_EQ (target->getCurrentPresetName(), "Before");
    // A folder path that is a file lists no names.
    EXPECT_TRUE (manager->getPresetNames().isEmpty());

    // A removed folder is made again by the next save.
    folder().deleteFile();
    // The next save creates the folder again before writing.
    EXPECT_TRUE (manager->savePreset ("Again"));
    EXPECT_EQ (target->getCurrentPresetName(), "Again");
}

TEST_F (PresetManagerTest, ListingOffersOnlyPresetsThatLoad)
{
    writePreset ("Alpha.xml", presetText ("Alpha", " function=\"1\""));
    writePreset ("beta.xml", presetText ("beta", " function=\"1\""));
    writePreset ("Lower.xml", presetText ("Lower", " function=\"1\"", "vrkpreset", "parameters"));
    writePreset ("Other.xml", presetText ("Other", " function=\"2\""));                      // the other function
    writePreset ("NoFunction.xml", presetText ("NoFunction", ""));
    writePreset ("Renamed.xml", presetText ("Original", " function=\"1\""));                 // its name loads another file
    writePreset ("Copy.xml", presetText ("Alpha", " function=\"1\""));                       // ... which does load
    writePreset ("Refused.xml", "<VRKPreset name=\"Refused\" function=\"1\"><Parameters><PARAM id=\"Dim Level\" value=\"nan\"/></Parameters></VRKPreset>");
    writePreset ("Text.xml", "<VRKPreset name=\"Text\" function=\"1\"><Parameters>text</Parameters></VRKPreset>");
    writePreset ("NoState.xml", "<VRKPreset name=\"NoState\" function=\"1\"/>");
    // A file whose stored name is empty.
    writePreset (".xml", presetText ("", " function=\"1\""));
    writePreset ("Foreign.xml", presetText ("Foreign", " function=\"1\"", "Other"));
    writePreset ("Bomb.xml", "<!DOCTYPE r [<!ENTITY a \"&a;\">]><VRKPreset name=\"&a;\"/>");
    writePreset ("Garbage.xml", "garbage");
    // Only .xml files directly inside the folder count, so Txt.txt and sub/Nested.xml are skipped.
    writePreset ("Txt.txt", presetText ("Txt", " function=\"1\""));
    folder().getChildFile ("sub").createDirectory();
    folder().getChildFile ("sub/Nested.xml").replaceWithText (presetText ("Nested", " function=\"1\""));

    const auto names = manager->getPresetNames();
    // Only three files pass, ordered without regard to case so beta comes before Lower.
    // Renamed.xml names Original, which has no file of its own, and Copy.xml names Alpha, already
    // given by Alpha.xml, so neither adds an entry.
    EXPECT_EQ (names, juce::StringArray ("Alpha", "beta", "Lower"));

    target->setCurrentPresetName ("Before");

    // Every listed name must load.
    for (const auto& name : names)
        EXPECT_TRUE (manager->loadPreset (name)) << name;

    // Names found in files but not listed must fail to load as well, so listing and loading agree.
    for (const auto& name : { "Other", "NoFunction", "Original", "Refused", "Text", "NoState", "Foreign", "Nested" })
        EXPECT_FALSE (manager->loadPreset (name)) << name;

    // A missing folder lists as empty.
    folder().deleteRecursively();
    EXPECT_TRUE (manager->getPresetNames().isEmpty());
}

TEST_F (PresetManagerTest, AStrayByteInATagBeforeAProcessingInstructionIsRefusedAtOnce)
{
    target->set (dimId, -30.0f);
    target->setCurrentPresetName ("Before");

    for (const auto stray : { '\x01', '/', '=', '#' })
    {
        // text[5] is the byte right after "<b", where each stray character goes before the
        // processing instruction; the data is written without its terminating NUL.
        char text[] = "<a><b?<?x?>t</a>";
        text[5] = stray;
        ASSERT_TRUE (folder().getChildFile ("P.xml").replaceWithData (text, sizeof (text) - 1));

        EXPECT_TRUE (manager->getPresetNames().isEmpty()) << (int) stray;
        EXPECT_FALSE (manager->loadPreset ("P")) << (int) stray;
    }

    EXPECT_EQ (target->statesApplied, 0);
    EXPECT_FLOAT_EQ (target->get (dimId), -30.0f);
    EXPECT_EQ (target->getCurrentPresetName(), "Before");
}

TEST_F (PresetManagerTest, ARepeatedAttributeIsRefusedAndChangesNothing)
{
    // Eight zero bytes in base64, used as a base64:value beside a plain value.
    const auto zeroDecibels = juce::MemoryBlock (8, true).toBase64Encoding();

    struct Case { const char* what; juce::String param; };

    // Any repeated id or value, including value paired with base64:value in either order, must
    // refuse the file, so neither the first nor the last occurrence can set Dim Level.
    const Case cases[] =
    {
        { "repeated value",           "<PARAM id=\"Dim Level\" value=\"-20\" value=\"0\"/>" },
        { "repeated id",              "<PARAM id=\"Dim Level\" value=\"-20\" id=\"MIDI Key Code\"/>" },
        { "value and base64:value",   "<PARAM id=\"Dim Level\" value=\"-20\" base64:value=\"" + zeroDecibels + "\"/>" },
        { "base64:value before value","<PARAM id=\"Dim Level\" base64:value=\"" + zeroDecibels + "\" value=\"-20\"/>" },
    };

    target->set (dimId, -30.0f);
    target->set (midiNoteId, 5.0f);
    target->setCurrentPresetName ("Before");

    for (const auto& c : cases)
    {
        // CRLF line ends, the version and a currentMicPreset property make the file look like a
        // normal preset, so only the repeated attribute differs.
        writePreset ("P.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VRKPreset name=\"P\" function=\"1\" version=\"1.2.3\">"
                              "<Parameters currentMicPreset=\"P\">" + c.param
                              + "<PARAM id=\"Plugin Function\" value=\"1\"/></Parameters></VRKPreset>\r\n");

        EXPECT_FALSE (manager->loadPreset ("P")) << c.what;
        // Listing must leave out the same files that loading refuses.
        EXPECT_FALSE (manager->getPresetNames().contains ("P")) << c.what;
    }

    EXPECT_EQ (target->statesApplied, 0);
    EXPECT_EQ (target->loadsFinished, 0);
    EXPECT_FLOAT_EQ (target->get (dimId), -30.0f);
    EXPECT_FLOAT_EQ (target->get (midiNoteId), 5.0f);
    EXPECT_EQ (target->getCurrentPresetName(), "Before");
}

TEST_F (PresetManagerTest, ABinaryValueIsRefusedBeforeItsSizeIsRead)
{
    // The framework's binary form starts with the size of the data; a few
    // bytes may ask for all the memory there is. The plug-in writes none.
    const juce::String binaries[] = { "-1.", "2000000000.", juce::MemoryBlock (8, true).toBase64Encoding() };

    target->set (dimId, -30.0f);
    target->setCurrentPresetName ("Before");

    // The cases differ only in the base64:value text; each must be refused and unlisted.
    for (const auto& binary : binaries)
    {
        writePreset ("P.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VRKPreset name=\"P\" function=\"1\" version=\"1.2.3\">"
                              "<Parameters><PARAM id=\"Dim Level\" base64:value=\"" + binary + "\"/>"
                              "<PARAM id=\"Plugin Function\" value=\"1\"/></Parameters></VRKPreset>\r\n");

        EXPECT_FALSE (manager->loadPreset ("P")) << binary;
        EXPECT_FALSE (manager->getPresetNames().contains ("P")) << binary;
    }

    EXPECT_EQ (target->statesApplied, 0);
    EXPECT_FLOAT_EQ (target->get (dimId), -30.0f);
    EXPECT_EQ (target->getCurrentPresetName(), "Before");
}

TEST_F (PresetManagerTest, ASaveThatWouldNotReadBackFailsAndKeepsTheFileThatWasThere)
{
    target->set (dimId, -12.0f);
    ASSERT_TRUE (manager->savePreset ("Stage"));
    const auto file = folder().getChildFile ("Stage.xml");
    const auto goodText = file.loadFileAsString();

    struct Case { const char* what; juce::Identifier property; juce::var value; };

    // Each case adds one property to the live state that would not read back as written, so every
    // save attempt must fail.
    const Case cases[] =
    {
        { "a property name with non-ASCII letters", juce::String::fromUTF8 ("St\xc3\xa4rke"), 1 },
        { "a control character in a value",         "currentOutputPreset", "a\x01z" },
        { "a name that reads back as another",      "base64:x", juce::MemoryBlock ("ab", 2).toBase64Encoding() },
    };

    for (const auto& c : cases)
    {
        // Reset on each pass so a failed save is seen to leave both the name and the changed Dim
        // Level unsaved.
        target->setCurrentPresetName ("Before");
        target->set (dimId, -40.0f);
        auto& state = target->processor.apvts.state;
        state.setProperty (c.property, c.value, nullptr);

        EXPECT_FALSE (manager->savePreset ("Stage")) << c.what;
        // Both overwriting an existing file and creating a new one must fail: Stage.xml keeps its
        // old text and New.xml is never created.
        EXPECT_FALSE (manager->savePreset ("New")) << c.what;
        EXPECT_EQ (target->getCurrentPresetName(), "Before") << c.what;
        EXPECT_EQ (file.loadFileAsString(), goodText) << c.what;
        EXPECT_FALSE (folder().getChildFile ("New.xml").exists()) << c.what;

        // Removed so the next case starts from a state that would save.
        state.removeProperty (c.property, nullptr);
    }

    // After all the failures, Stage still lists and loads with its -12.
    EXPECT_EQ (manager->getPresetNames(), juce::StringArray { "Stage" });
    ASSERT_TRUE (manager->loadPreset ("Stage"));
    EXPECT_FLOAT_EQ (target->get (dimId), -12.0f);
}

TEST_F (PresetManagerTest, AwkwardNamesAndValuesSaveListAndLoadAsTheyWere)
{
    const juce::String names[] =
    {
        "Quote \" and 'apostrophe'",
        "A & B < C > D",
        juce::String::fromUTF8 ("B\xc3\xbchne \xe2\x9c\x93 \xf0\x9f\x8e\xa4"),
        "Two\nLines\r\nand a CR\r",
        "Tab\there",
        "  spaced  ",
    };

    // The presets get Dim Level -1 for the first down to -6 for the sixth, so a load shows which
    // file was read.
    for (int i = 0; i < (int) std::size (names); ++i)
    {
        target->set (dimId, -1.0f - (float) i);
        ASSERT_TRUE (manager->savePreset (names[i])) << names[i];
        EXPECT_EQ (target->getCurrentPresetName(), names[i]);
    }

    // The expected order is sort (true), which ignores case.
    auto sorted = juce::StringArray (names, (int) std::size (names));
    sorted.sort (true);
    EXPECT_EQ (manager->getPresetNames(), sorted);

    for (int i = 0; i < (int) std::size (names); ++i)
    {
        target->set (dimId, 0.0f);
        ASSERT_TRUE (manager->loadPreset (names[i])) << names[i];
        EXPECT_FLOAT_EQ (target->get (dimId), -1.0f - (float) i) << names[i];
        EXPECT_EQ (target->getCurrentPresetName(), names[i]);

        // The state inside carries the name that was current before it was saved.
        if (i > 0)
        {
            const auto xml = SafeXml::readFile (manager->getPresetFile (names[i]));
            ASSERT_NE (xml, nullptr);
            EXPECT_EQ (xml->getStringAttribute ("name"), names[i]);
            // The state is written before the current name changes, so file i holds names[i] on
            // the root but names[i - 1] in its state.
            EXPECT_EQ (xml->getChildElement (0)->getStringAttribute ("currentMicPreset"), names[i - 1]);
        }
    }
}

TEST_F (PresetManagerTest, ListingAThousandPresets)
{
    // A real save gives the template, whose file is then deleted so it is not listed.
    ASSERT_TRUE (manager->savePreset ("Template"));
    const auto templateFile = folder().getChildFile ("Template.xml");
    const auto written = templateFile.loadFileAsString();
    templateFile.deleteFile();

    // As large as a real preset: about twenty parameters.
    juce::String extraParameters;

    for (int i = 0; i < 15; ++i)
        extraParameters << "    <PARAM id=\"Extra Parameter " << i << "\" value=\"0.0\"/>\r\n";

    // Fifteen extra PARAMs go in before the closing state tag; the template's own parameters make
    // about twenty.
    const auto text = written.replace ("</Parameters>", extraParameters + "  </Parameters>");

    for (int i = 0; i < 1000; ++i)
    {
        // Zero-padded to four digits so the sorted first name is Preset 0000.
        const auto name = "Preset " + juce::String (i).paddedLeft ('0', 4);
        // Only the root name attribute changes from copy to copy.
        writePreset (PresetManager::getValidPresetFilename (name), text.replace ("name=\"Template\"", "name=\"" + name + "\""));
    }

    // The time is printed, not asserted.
    const auto start = juce::Time::getHighResolutionTicks();
    const auto names = manager->getPresetNames();
    const auto seconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);

    EXPECT_EQ (names.size(), 1000);
    EXPECT_EQ (names[0], "Preset 0000");
    std::printf ("[ listing ] 1000 preset files (%d bytes each) listed in %.1f ms\n", (int) text.getNumBytesAsUTF8(), seconds * 1000.0);
}

//==============================================================================
TEST (PresetNameDisplay, FollowsTheDisplayRule)
{
    // From the cases: empty shows PRESETS, up to fifteen characters show as they are, and longer
    // names keep the first fifteen plus three dots. Counting is by character, not byte, so fifteen
    // emoji stay whole while sixteen umlauts are cut to fifteen.
    struct Case { juce::String name; juce::String shown; };

    const Case cases[] =
    {
        { "",                                   "PRESETS" },
        { "PRESETS",                            "PRESETS" },
        { "Short",                              "Short" },
        { "fifteen chars!!",                    "fifteen chars!!" },
        { "sixteen chars!!!",                   "sixteen chars!!..." },
        { juce::String::fromUTF8 ("äöüäöüäöüäöüäöüä"), juce::String::fromUTF8 ("äöüäöüäöüäöüäöü...") },
        { juce::String::fromUTF8 ("🎤🎤🎤🎤🎤🎤🎤🎤🎤🎤🎤🎤🎤🎤🎤"), juce::String::fromUTF8 ("🎤🎤🎤🎤🎤🎤🎤🎤🎤🎤🎤🎤🎤🎤🎤") },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PresetNameValueSource::getDisplayText (c.name), c.shown) << c.name;

    // A 23-character name becomes 15 characters plus 3 dots.
    EXPECT_EQ (PresetNameValueSource::getDisplayText ("a very long preset name").length(), 18);
}

namespace
{
    // Counts valueChanged calls, which tells a synchronous notice from a queued one or a missing
    // one.
    struct CountingListener : public juce::Value::Listener
    {
        void valueChanged (juce::Value&) override { ++count; }
        int count = 0;
    };
}

TEST (PresetNameValueSourceTest, ShowsStoresAndTellsTheMessageThreadWhicheverThreadChangesTheName)
{
    FakeProcessor processor;
    CurrentPresetName name (processor.apvts, "currentMicPreset");
    // The Value takes ownership of the source.
    juce::Value value (new PresetNameValueSource (name));
    CountingListener listener;
    value.addListener (&listener);

    // An empty stored name shows PRESETS.
    EXPECT_EQ (value.toString(), "PRESETS");

    // Writing through the Value stores the full name, while reading it back gives the shortened
    // display text.
    value = "A rather long preset name";
    EXPECT_EQ (processor.apvts.state.getProperty ("currentMicPreset").toString(), "A rather long preset name")
        << "the full name is stored in the state";
    EXPECT_EQ (value.toString(), "A rather long p...");
    EXPECT_EQ (listener.count, 1) << "told synchronously";

    // A restored or loaded state brings its own name.
    auto replaced = processor.apvts.copyState();
    replaced.setProperty ("currentMicPreset", "Restored", nullptr);
    name.replaceState (replaced);
    EXPECT_EQ (listener.count, 2) << "a replacement is a change of the shown name";
    EXPECT_EQ (value.toString(), "Restored");

    // A host thread's change is told on the message thread, never on its own.
    std::thread host ([&] { name.set ("From the host"); });
    host.join();
    // After join the count is still 2, so the change was queued rather than told on the host
    // thread.
    EXPECT_EQ (listener.count, 2);
    // Runs the message loop until the queued notice arrives as the third call.
    EXPECT_TRUE (TestHelpers::pumpUntil ([&] { return listener.count == 3; }));
    EXPECT_EQ (value.toString(), "From the host");

    value.removeListener (&listener);
}

TEST_F (PresetManagerTest, TheShownNameFollowsLoadsThroughTheTarget)
{
    target->setCurrentPresetName ("");
    // Shows the target's own CurrentPresetName, so names set by saves and loads reach it.
    juce::Value shown (new PresetNameValueSource (target->currentPresetName));
    CountingListener listener;
    shown.addListener (&listener);

    target->set (dimId, -11.0f);
    ASSERT_TRUE (manager->savePreset ("Loaded Preset"));
    EXPECT_EQ (shown.toString(), "Loaded Preset");

    // Cleared so that the load, not the earlier save, must bring the name back.
    target->setCurrentPresetName ("");
    ASSERT_TRUE (manager->loadPreset ("Loaded Preset"));
    EXPECT_EQ (shown.toString(), "Loaded Preset");
    EXPECT_GT (listener.count, 0);

    shown.removeListener (&listener);
}
