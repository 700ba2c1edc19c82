/*
 * Tests the two readers that stand between incoming data and the program. SafeXml parses XML text
 * or files and returns null for anything it refuses; StateBlockValidator checks and reads JUCE's
 * binary ValueTree blocks. Hand-written cases show what each accepts (what JUCE writes, harmless
 * XML forms, every var type) and what each refuses (declarations, excess depth or counts, bad
 * UTF-8 and NULs, malformed structure, oversized or non-regular files, foreign or truncated
 * blocks). Two fuzz tests then feed thousands of mutated seeds and random byte runs through both
 * readers, checking that acceptance and reading agree, and print counts and timing. The helpers in
 * the anonymous namespace build the seeds and the mutations.
 */
#include "TestHelpers.h"
#include "engine/SafeXml.h"
#include "engine/StateBlockValidator.h"

#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>

namespace
{
    /** A state shaped like the processor's: PARAM children with id and value, and the preset name. */
    juce::ValueTree makeState()
    {
        // Root type Parameters with the preset-name property, and seven PARAM children whose
        // values are -1.5 times their index (0, -1.5, -3 ... -9), so a zero and negative fractions
        // both appear.
        juce::ValueTree state ("Parameters", { { "currentMicPreset", "Stage Left" } });

        const char* const ids[] = { "Dim Level", "Plugin Function", "Talk Section", "Push To Talk Sources",
                                    "MIDI Key Code", "MIDI Device Name", "Compact Window Width" };

        for (int i = 0; i < (int) std::size (ids); ++i)
            state.appendChild (juce::ValueTree ("PARAM", { { "id", ids[i] }, { "value", -1.5 * i } }), nullptr);

        return state;
    }

    juce::MemoryBlock toBlock (const juce::ValueTree& tree)
    {
        // writeToStream gives JUCE's binary ValueTree form, the input StateBlockValidator checks.
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        return out.getMemoryBlock();
    }

    juce::MemoryBlock bytes (std::initializer_list<int> values)
    {
        // Each value must fit in one byte; only one byte of each int is appended.
        juce::MemoryBlock block;

        for (auto v : values)
            block.append (&v, 1); // little-endian: the low byte

        return block;
    }

    juce::String presetDocument()
    {
        // The name attribute holds ':', '/', '&' and '"', so writing it needs escapes that the
        // reader must undo; the state becomes the element's one child, and addChildElement takes
        // ownership of the released pointer.
        juce::XmlElement root ("VRKPreset");
        root.setAttribute ("name", "Live: A/B & \"more\"");
        root.setAttribute ("function", 1);
        root.setAttribute ("version", "1.2.3");
        root.addChildElement (makeState().createXml().release());
        return root.toString();
    }

    /** One mutation of a valid input: flips, overwrites, inserts, deletes, truncates or splices. */
    juce::MemoryBlock mutate (const juce::MemoryBlock& original, juce::Random& random)
    {
        // The copy is edited, so the caller's seed stays intact across calls.
        juce::MemoryBlock block (original);
        // nextInt(4) gives 0 to 3, so each call makes one to four edits; the loop also stops if an
        // edit empties the block.
        const auto numEdits = 1 + random.nextInt (4);

        for (int e = 0; e < numEdits && block.getSize() > 0; ++e)
        {
            const auto size = (int) block.getSize();
            // at is drawn from the current size each pass, so it always indexes inside the block
            // even after earlier edits change its length.
            const auto at = random.nextInt (size);
            auto* data = static_cast<juce::uint8*> (block.getData());
            const juce::uint8 interesting[] = { 0x00, 0x01, 0x04, 0x7f, 0x80, 0x84, 0xff, '<', '>', '&', '!', '"' };

            switch (random.nextInt (7))
            {
                // Flips one bit of the byte at at.
                case 0: data[at] ^= (juce::uint8) (1 << random.nextInt (8)); break;
                // Puts one of the listed bytes at at.
                case 1: data[at] = interesting[random.nextInt ((int) std::size (interesting))]; break;
                case 2: data[at] = (juce::uint8) random.nextInt (256); break;
                // Inserts one random byte before position at, growing the block by one.
                case 3: { const auto v = (juce::uint8) random.nextInt (256); block.insert (&v, 1, (size_t) at); break; }
                // Removes 1 to 8 bytes, capped by what lies from at to the end.
                case 4: block.removeSection ((size_t) at, (size_t) juce::jmin (size - at, 1 + random.nextInt (8))); break;
                // Truncates to at bytes, which can be zero.
                case 5: block.setSize ((size_t) at); break;
                default:
                {
                    // Repeat a slice of itself: deep nesting, repeated counts, long runs.
                    const auto length = juce::jmin (size - at, 1 + random.nextInt (32));
                    // The slice is copied out first because inserting into block may move its
                    // data, leaving data pointing at old memory.
                    const juce::MemoryBlock slice (data + at, (size_t) length);

                    // Zero to 63 copies are inserted at at, so this case can also leave the block
                    // unchanged.
                    for (int r = random.nextInt (64); --r >= 0;)
                        block.insert (slice.getData(), slice.getSize(), (size_t) at);

                    break;
                }
            }
        }

        return block;
    }

    juce::MemoryBlock randomBytes (juce::Random& random)
    {
        // Zero to 95 random bytes, so an empty block is among them.
        juce::MemoryBlock block ((size_t) random.nextInt (96));
        random.fillBitsRandomly (block.getData(), block.getSize());
        return block;
    }
}

//==============================================================================
TEST (SafeReader, AcceptsWhatJuceWritesAndTheHarmlessForms)
{
    // Includes a UTF-8 byte order mark, character references in an attribute, an XML declaration
    // with a comment holding DOCTYPE-like text, CDATA holding markup, nesting exactly at
    // maxElementDepth, and processing instructions inside and before the root.
    const juce::String documents[] =
    {
        presetDocument(),
        juce::String::fromUTF8 ("\xef\xbb\xbf") + "<a x='1 &amp; 2 &#10; &#x1F3A4;'/>",
        " <?xml version=\"1.0\"?><!-- a comment <!DOCTYPE inside> --><a><![CDATA[<b>&c;]]><!-- x -->text</a>",
        juce::String::repeatedString ("<a>", SafeXml::maxElementDepth) + juce::String::repeatedString ("</a>", SafeXml::maxElementDepth),
        "<r><?pi?>text</r>",
        "<?xml-stylesheet href=\"x\"?><r/>",
    };

    for (const auto& text : documents)
        EXPECT_NE (SafeXml::parse (text), nullptr) << text.substring (0, 100);

    // The name comes back with its '&' and '"' restored from the escapes toString wrote.
    const auto roundTrip = SafeXml::parse (presetDocument());
    ASSERT_NE (roundTrip, nullptr);
    EXPECT_EQ (roundTrip->getStringAttribute ("name"), "Live: A/B & \"more\"");
}

TEST (SafeReader, RefusesDeclarationsDepthReferencesAndBadBytes)
{
    // Covers DOCTYPE in each form shown, including lowercase and external; ENTITY and ATTLIST
    // inside content; nesting past the cap; unknown entities; character references too large,
    // outside Unicode or to NUL; unterminated references, comments, CDATA, tags and values; a
    // declaration after the root; and empty input.
    const juce::String cases[] =
    {
        "<!DOCTYPE r [<!ENTITY a \"&a;\">]><r>&a;</r>",
        "<!DOCTYPE r [<!ENTITY a \"&a;\">]><r x=\"&a;\"/>",
        "<!DOCTYPE r [<!ENTITY a \"x\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]><r>&b;</r>",
        "<!DOCTYPE r SYSTEM \"/etc/passwd\"><r>&x;</r>",
        "<?xml version=\"1.0\"?>\n<!doctype r><r/>",
        "<r><!ENTITY a \"b\"></r>",
        "<r><!ATTLIST r x CDATA #IMPLIED></r>",
        juce::String::repeatedString ("<a>", SafeXml::maxElementDepth + 1),
        juce::String::repeatedString ("<a>", 300000),
        "<r/><?xml version=\"1.0\"?>",
        "<r>&unknown;</r>",
        "<r>&#99999999999;</r>",
        "<r>&#x110000;</r>",
        "<r>&#0;</r>",
        "<r x=\"&#;\"/>",
        "<r>&amp</r>",
        "<r><!-- never closed</r>",
        "<r><![CDATA[ never closed</r>",
        "<r",
        "<r x=\"never closed/>",
        "",
    };

    for (const auto& text : cases)
        EXPECT_EQ (SafeXml::parse (text), nullptr) << text.substring (0, 100);

    // sizeof - 1 drops the array's terminator so the only NUL passed is the one inside the
    // element; a juce::String would stop at that NUL, so the pointer-and-length overload is used.
    const char nul[] = "<r>\0</r>";
    EXPECT_EQ (SafeXml::parse (nul, sizeof (nul) - 1), nullptr);

    // The same kinds of bad sequence that the byte-placement test names below, here in an
    // attribute value.
    const char* const invalidUtf8[] = { "<r x=\"\xff\"/>", "<r x=\"\xc0\xaf\"/>", "<r x=\"\xed\xa0\x80\"/>", "<r x=\"\xf4\x90\x80\x80\"/>", "<r x=\"\xe2\x82\"/>" };

    for (auto* text : invalidUtf8)
        EXPECT_EQ (SafeXml::parse (text, std::strlen (text)), nullptr);

    // A root followed by spaces, one byte over maxDocumentBytes; refused at that size, while the
    // same bytes one shorter, exactly at the cap, parse, so the limit is inclusive.
    juce::MemoryBlock huge ((size_t) SafeXml::maxDocumentBytes + 1, true);
    std::memset (huge.getData(), ' ', huge.getSize());
    std::memcpy (huge.getData(), "<r/>", 4);
    EXPECT_EQ (SafeXml::parse (huge.getData(), huge.getSize()), nullptr);
    EXPECT_NE (SafeXml::parse (huge.getData(), huge.getSize() - 1), nullptr);
}

TEST (SafeReader, AStrayByteInATagBeforeAProcessingInstructionIsRefusedAtOnce)
{
    // Sixteen bytes each: JUCE's own parser spins forever on them.
    for (const auto stray : { '\x01', '/', '=', '#' })
    {
        char text[] = "<a><b?<?x?>t</a>";
        // Index 5 is the '?' right after "<a><b", so the stray byte lands inside the b tag just
        // before "<?x?>".
        text[5] = stray;
        // The length check pins the input to exactly the sixteen-byte shape the loop is about.
        ASSERT_EQ (sizeof (text) - 1, 16u);
        EXPECT_EQ (SafeXml::parse (text, sizeof (text) - 1), nullptr) << (int) stray;
    }
}

TEST (SafeReader, RefusesWhatIsNotWellFormed)
{
    const char* const cases[] =
    {
        "<r a=\"1\" a=\"2\"/>",                  // a repeated attribute
        "<r><a></r></a>",                         // crossed tags
        "<r/><r/>",                               // two roots
        "<r/>text",                               // text after the root
        "<r a=1/>",                               // an unquoted value
        "<r a=\"<\"/>",                           // '<' in a value
        "<r>\x01</r>",                            // a control character
        "<r>&#1;</r>",                            // ... and its reference
        "<r>&#xFFFE;</r>",                        // not a character
        "<1r/>",                                  // a name that starts with a digit
    };

    // strlen gives the length, so each case reaches the parser as raw bytes, the control byte
    // included.
    for (auto* text : cases)
        EXPECT_EQ (SafeXml::parse (text, std::strlen (text)), nullptr) << text;
}

TEST (SafeReader, RefusesBytesThatAreNoUtf8AndNulsWhereverTheyStandInTheFile)
{
    // Each place takes a character of two bytes; any of the bad ones there
    // makes the file one the reader refuses, so it is the bytes it refuses.
    const char* const places[] =
    {
        "<r>a@b</r>",
        "<r x=\"a@b\"/>",
        "<r xa@b=\"1\"/>",
        "<ra@b/>",
        "<r><!--a@b--></r>",
        "<r><![CDATA[a@b]]></r>",
        "<r><?pi a@b?></r>",
        "<!--a@b--><r/>",
        "<r/><!--a@b-->",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r>a@b</r>",
    };

    using namespace std::string_literals;

    // The s suffix is needed on the NUL entries; a plain literal would make a std::string that
    // ends at the first NUL.
    const std::string badBytes[] =
    {
        "\x00"s, "\xc3\x00"s,                     // NUL, alone and in place of a second byte
        "\xff", "\xfe", "\x80", "\xe9",              // no UTF-8 byte here (a lone Latin-1 e acute among them)
        "\xc0\xaf", "\xe0\x80\xaf",                 // overlong
        "\xed\xa0\x80",                            // a surrogate
        "\xf4\x90\x80\x80", "\xf8\x88\x80\x80\x80",   // above U+10FFFF
        "\xe2\x82",                               // cut short
    };

    // createTempFile only gives an unused name; createDirectory turns it into the folder that
    // holds the test file.
    const auto folder = juce::File::createTempFile ("varnock-bad-bytes");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile ("bad.xml");

    // place is taken by value so each call edits a fresh copy of the template with its single '@'
    // replaced.
    const auto withBytes = [] (std::string place, const std::string& bytes)
    {
        return place.replace (place.find ('@'), 1, bytes);
    };

    for (auto* place : places)
    {
        // A valid two-byte character in the same place must parse first.
        const auto good = withBytes (place, "\xc3\xa9");
        EXPECT_NE (SafeXml::parse (good.data(), good.size()), nullptr) << good;

        for (const auto& bad : badBytes)
        {
            const auto text = withBytes (place, bad);
            // Names the place and the bad bytes in hex for the failure message.
            const auto what = place + (" with " + juce::String::toHexString (bad.data(), (int) bad.size()));
            EXPECT_EQ (SafeXml::parse (text.data(), text.size()), nullptr) << what;

            // Each bad variant also goes through readFile from disk, including the one whose
            // declaration names ISO-8859-1, so the file path refuses the same bytes as the
            // in-memory parse.
            ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
            EXPECT_EQ (SafeXml::readFile (file), nullptr) << what;
        }
    }

    folder.deleteRecursively();
}

TEST (SafeReader, CapsTheAttributesOfAnElement)
{
    // Builds one empty element with attributes a0, a1 ... in order, each valued by its index.
    auto element = [] (int numAttributes)
    {
        juce::MemoryOutputStream text;
        text << "<r";

        for (int i = 0; i < numAttributes; ++i)
            text << " a" << i << "=\"" << i << "\"";

        text << "/>";
        return text.toString();
    };

    // Exactly maxAttributesPerElement attributes parse, in written order, so the last is named a
    // followed by the cap minus one; one more is refused.
    const auto atTheCap = SafeXml::parse (element (SafeXml::maxAttributesPerElement));
    ASSERT_NE (atTheCap, nullptr);
    EXPECT_EQ (atTheCap->getNumAttributes(), SafeXml::maxAttributesPerElement);
    EXPECT_EQ (atTheCap->getAttributeName (SafeXml::maxAttributesPerElement - 1), "a" + juce::String (SafeXml::maxAttributesPerElement - 1));

    EXPECT_EQ (SafeXml::parse (element (SafeXml::maxAttributesPerElement + 1)), nullptr);

    // About as many as fit in the largest document: refused at the first one past the cap.
    const auto many = element (60000);
    // Keeps the case about attributes: if the text were over the size cap it would be refused for
    // size instead.
    ASSERT_LT (many.getNumBytesAsUTF8(), (size_t) SafeXml::maxDocumentBytes);
    EXPECT_EQ (SafeXml::parse (many), nullptr);
}

TEST (SafeReader, GivesWhatJucesParserGaveOnWellFormedInput)
{
    const auto xml = SafeXml::parse ("<?xml version=\"1.0\"?>\n<?app some data?><!-- c -->\n"
                                     "<r z=\"1\" a=\"2\" m=\"3\">\n  <e/>\n  text<!-- c --> more &amp; &#x1F3A4;<?pi?> end\n"
                                     "  <![CDATA[ <x>&y; ]]><![CDATA[  ]]>\r\n  \t<f>  </f></r>\n<!-- after -->");
    // The input mixes a declaration, a processing instruction and comments before and after the
    // root, references, CDATA and whitespace-only runs.
    ASSERT_NE (xml, nullptr);

    // Attribute order as written.
    ASSERT_EQ (xml->getNumAttributes(), 3);
    EXPECT_EQ (xml->getAttributeName (0), "z");
    EXPECT_EQ (xml->getAttributeName (1), "a");
    EXPECT_EQ (xml->getAttributeName (2), "m");

    // Whitespace-only text goes, other text and every CDATA section stay, and
    // comments and processing instructions leave no trace, not even a break in the text.
    ASSERT_EQ (xml->getNumChildElements(), 5);
    EXPECT_TRUE (xml->getChildElement (0)->hasTagName ("e"));
    EXPECT_TRUE (xml->getChildElement (1)->isTextElement());
    // The text joins "\n  text", " more & ", the character from its reference and " end\n  ", with
    // the comment and the processing instruction between them removed.
    EXPECT_EQ (xml->getChildElement (1)->getText(), juce::String::fromUTF8 ("\n  text more & \xf0\x9f\x8e\xa4 end\n  "));
    EXPECT_EQ (xml->getChildElement (2)->getText(), " <x>&y; ");
    EXPECT_EQ (xml->getChildElement (3)->getText(), "  ");
    EXPECT_TRUE (xml->getChildElement (4)->hasTagName ("f"));
    EXPECT_EQ (xml->getChildElement (4)->getNumChildElements(), 0);
}

TEST (SafeReader, WhatJuceWritesReadsBackIdentically)
{
    // Covers every XML-special character, multi-byte characters up to four bytes, CR LF, LF, tab
    // and doubled spaces, all of which must survive as attribute values.
    const auto awkward = juce::String::fromUTF8 ("quote \" apostrophe ' amp & lt < gt > \xc3\xa4\xc3\xb6\xc3\xbc \xe2\x9c\x93 \xf0\x9f\x8e\xa4"
                                                 " new\nline cr\r\nlf tab\tend  two  spaces ");

    juce::XmlElement root ("VRKPreset");
    root.setAttribute ("name", awkward);
    root.setAttribute ("function", 1);
    root.setAttribute ("version", "1.2.3");
    // A non-ASCII attribute name, and below a colon-prefixed one carrying base64 text.
    root.setAttribute (juce::String::fromUTF8 ("St\xc3\xa4rke"), awkward);
    root.setAttribute ("base64:blob", juce::MemoryBlock ("\x00\x01\xff", 3).toBase64Encoding());

    auto* state = root.createNewChildElement ("Parameters");
    state->setAttribute ("currentMicPreset", awkward);

    for (int i = 0; i < 20; ++i)
    {
        auto* param = state->createNewChildElement ("PARAM");
        param->setAttribute ("id", "Parameter " + juce::String (i));
        param->setAttribute ("value", -1.0 / (i + 3));
    }

    root.createNewChildElement (juce::String::fromUTF8 ("\xc3\x9c" "bung"))->addTextElement ("text & <more>");

    const auto folder = juce::File::createTempFile ("varnock-round-trip");
    folder.createDirectory();
    const auto file = folder.getChildFile ("written.xml");

    // Default, single-line and header-less output; each must read back equivalent and serialise to
    // the same text again.
    const juce::XmlElement::TextFormat formats[] = { {}, juce::XmlElement::TextFormat().singleLine(),
                                                     juce::XmlElement::TextFormat().withoutHeader() };

    for (const auto& format : formats)
    {
        ASSERT_TRUE (root.writeTo (file, format));
        const auto read = SafeXml::readFile (file);
        ASSERT_NE (read, nullptr);
        // false for ignoreOrderOfAttributes makes attribute order part of the comparison.
        EXPECT_TRUE (read->isEquivalentTo (&root, false)) << file.loadFileAsString();
        EXPECT_EQ (read->toString (format), root.toString (format));
    }

    folder.deleteRecursively();
}

TEST (SafeReader, ReadsOnlySmallRegularFiles)
{
    const auto folder = juce::File::createTempFile ("varnock-safe-reader");
    folder.createDirectory();

    const auto good = folder.getChildFile ("good.xml");
    good.replaceWithText ("<VRKPreset name=\"x\"/>");
    EXPECT_NE (SafeXml::readFile (good), nullptr);

    const auto big = folder.getChildFile ("big.xml");
    // maxDocumentBytes spaces after "<r/>" make the file four bytes over the cap.
    big.replaceWithText ("<r/>" + juce::String::repeatedString (" ", (int) SafeXml::maxDocumentBytes));
    EXPECT_EQ (SafeXml::readFile (big), nullptr);

    EXPECT_EQ (SafeXml::readFile (folder.getChildFile ("missing.xml")), nullptr);
    // A directory is refused like a missing file.
    EXPECT_EQ (SafeXml::readFile (folder), nullptr);

    // A named pipe must be refused, not waited on.
    const auto pipe = folder.getChildFile ("pipe.xml");
    // Opening a named pipe for reading waits for a writer, and none is ever started, so the test
    // only finishes if readFile refuses it first.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (SafeXml::readFile (pipe), nullptr);

    const auto device = folder.getChildFile ("zero.xml");
    // The link has an ordinary file name but points at a device with no end, which must be refused
    // too.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (device, true));
    EXPECT_EQ (SafeXml::readFile (device), nullptr);

    folder.deleteRecursively();
}

TEST (SafeReader, ComparesTagsIgnoringCase)
{
    const auto xml = SafeXml::parse ("<VrkPreset>text<other/><PARAMETERS a=\"1\"/><parameters a=\"2\"/></VrkPreset>");
    ASSERT_NE (xml, nullptr);

    EXPECT_TRUE (SafeXml::hasTagNameIgnoringCase (*xml, "VRKPreset"));
    EXPECT_TRUE (SafeXml::hasTagNameIgnoringCase (*xml, "vrkpreset"));
    EXPECT_FALSE (SafeXml::hasTagNameIgnoringCase (*xml, "VRKPresets"));
    EXPECT_FALSE (SafeXml::hasTagNameIgnoringCase (*xml->getFirstChildElement(), "")) << "a text element matches nothing";

    // PARAMETERS and parameters both match; the one with a="1" comes first in the document.
    const auto* child = SafeXml::findChildIgnoringCase (*xml, "Parameters");
    ASSERT_NE (child, nullptr);
    EXPECT_EQ (child->getIntAttribute ("a"), 1) << "the first match";
    EXPECT_EQ (SafeXml::findChildIgnoringCase (*xml, "missing"), nullptr);
}

//==============================================================================
TEST (StateBlock, AcceptsTheProcessorsFormAndReadsIt)
{
    const auto state = makeState();
    const auto block = toBlock (state);

    // The processor's own state must pass the check and read back equivalent.
    ASSERT_TRUE (StateBlockValidator::isAcceptable (block.getData(), block.getSize()));
    const auto read = StateBlockValidator::readStateBlock (block.getData(), block.getSize());
    EXPECT_TRUE (read.isEquivalentTo (state));

    // JUCE ignores what follows the tree, and so does the check.
    auto padded = block;
    padded.append ("trailing", 8);
    EXPECT_TRUE (StateBlockValidator::isAcceptable (padded.getData(), padded.getSize()));

    // Every value type JUCE writes.
    auto varied = state.createCopy();
    // Covers int, 64-bit int, bool, double, void, undefined and a nested array, plus a property
    // name using underscore, hyphen, dot and digit with a value holding tab, line breaks and
    // multi-byte characters.
    juce::Array<juce::var> list { 1, "two", juce::Array<juce::var> { 3.0 } };
    varied.setProperty ("int", 7, nullptr).setProperty ("int64", (juce::int64) 1 << 40, nullptr)
          .setProperty ("bool", true, nullptr).setProperty ("double", 0.25, nullptr)
          .setProperty ("void", juce::var(), nullptr).setProperty ("undefined", juce::var::undefined(), nullptr)
          .setProperty ("array", list, nullptr)
          .setProperty ("_name-with.every_kind9", juce::String::fromUTF8 ("tab\t lf\n cr\r \xc3\xa4 \xe2\x9c\x93 \xf0\x9f\x8e\xa4"), nullptr);
    // isAcceptableTree checks a tree directly, without writing it to a block.
    EXPECT_TRUE (StateBlockValidator::isAcceptableTree (varied));
}

TEST (StateBlock, RefusesHostileAndForeignBlocks)
{
    auto withProperties = [] (int count)
    {
        juce::ValueTree tree ("Parameters");

        // Properties p0 to p(count - 1), each holding its index.
        for (int i = 0; i < count; ++i)
            tree.setProperty ("p" + juce::String (i), i, nullptr);

        return tree;
    };

    auto nested = [] (int depth)
    {
        juce::ValueTree root ("Parameters");
        auto node = root;

        // depth counts the root, so nested(3) is Parameters, Group, Group.
        for (int i = 1; i < depth; ++i)
        {
            juce::ValueTree child ("Group");
            node.appendChild (child, nullptr);
            node = child;
        }

        return root;
    };

    auto nestedArray = [] (int levels)
    {
        juce::var value ("leaf");

        // Wraps "leaf" levels times, so nestedArray(2) is an array holding an array holding
        // "leaf".
        for (int i = 0; i < levels; ++i)
            value = juce::Array<juce::var> { value };

        return value;
    };

    // Both limits are inclusive: exactly maxArrayNesting arrays and exactly maxDepth levels pass,
    // while the cases below go one past each.
    EXPECT_TRUE (StateBlockValidator::isAcceptableTree (juce::ValueTree ("Parameters", { { "x", nestedArray (StateBlockValidator::maxArrayNesting) } })));
    EXPECT_TRUE (StateBlockValidator::isAcceptableTree (nested (StateBlockValidator::maxDepth)));

    juce::ValueTree paramWithChild ("Parameters");
    // A PARAM may not have children of its own.
    paramWithChild.appendChild (juce::ValueTree ("PARAM", {}, { juce::ValueTree ("Inner") }), nullptr);

    juce::ValueTree manyChildren ("Parameters");

    for (int i = 0; i < StateBlockValidator::maxChildrenPerNode + 1; ++i)
        manyChildren.appendChild (juce::ValueTree ("PARAM"), nullptr);

    // NaN, the text "nan" and infinity as a parameter value are each refused.
    auto nanValue = makeState();
    nanValue.getChild (0).setProperty ("value", std::numeric_limits<double>::quiet_NaN(), nullptr);
    auto nanText = makeState();
    nanText.getChild (0).setProperty ("value", "nan", nullptr);
    auto infinite = makeState();
    infinite.getChild (0).setProperty ("value", std::numeric_limits<double>::infinity(), nullptr);

    const juce::var binary (juce::MemoryBlock ("ab", 2));
    auto binaryBesideAValue = makeState();
    binaryBesideAValue.getChild (0).setProperty ("extra", binary, nullptr);

    struct Case { const char* what; juce::MemoryBlock block; };

    // The bytes cases are hand-built blocks beginning with the Parameters type name and its
    // terminator, then malformed counts or property data as each label says.
    const Case cases[] =
    {
        { "empty",                  {} },
        { "no type",                bytes ({ 0, 0, 0 }) },
        { "10^8 properties",        bytes ({ 'P','a','r','a','m','e','t','e','r','s',0, 4, 0x00,0xe1,0xf5,0x05 }) },
        { "negative property count",bytes ({ 'P','a','r','a','m','e','t','e','r','s',0, 0x81, 1 }) },
        { "negative child count",   bytes ({ 'P','a','r','a','m','e','t','e','r','s',0, 0, 0x84, 0xff,0xff,0xff,0x7f }) },
        { "count wider than 4",     bytes ({ 'P','a','r','a','m','e','t','e','r','s',0, 5, 1,0,0,0,0 }) },
        { "count above int",        bytes ({ 'P','a','r','a','m','e','t','e','r','s',0, 4, 0xff,0xff,0xff,0xff }) },
        { "other type",             toBlock (juce::ValueTree ("Other")) },
        { "type in another case",   toBlock (juce::ValueTree ("parameters")) },
        { "257 properties",         toBlock (withProperties (StateBlockValidator::maxPropertiesPerNode + 1)) },
        { "257 children",           toBlock (manyChildren) },
        { "depth 5",                toBlock (nested (StateBlockValidator::maxDepth + 1)) },
        { "PARAM with a child",     toBlock (paramWithChild) },
        { "NaN value",              toBlock (nanValue) },
        { "\"nan\" value",          toBlock (nanText) },
        { "infinite value",         toBlock (infinite) },
        { "unknown var marker",     bytes ({ 'P','a','r','a','m','e','t','e','r','s',0, 1,1, 'x',0, 1,1, 42, 0 }) },
        { "int of wrong size",      bytes ({ 'P','a','r','a','m','e','t','e','r','s',0, 1,1, 'x',0, 1,3, 1, 1,2, 0 }) },
        { "string past the end",    bytes ({ 'P','a','r','a','m','e','t','e','r','s',0, 1,1, 'x',0, 2,0x10,0x27, 5, 'a', 0 }) },
        { "string unterminated",    bytes ({ 'P','a','r','a','m','e','t','e','r','s',0, 1,1, 'x',0, 1,3, 5, 'a','b', 0 }) },
        { "name unterminated",      bytes ({ 'P','a','r','a','m','e','t','e','r','s' }) },
        { "name not XML",           bytes ({ 'P','a','r','a','m','e','t','e','r','s',0, 1,1, '1',' ','x',0, 0, 0 }) },
        { "arrays 5 deep",          toBlock (juce::ValueTree ("Parameters", { { "x", nestedArray (StateBlockValidator::maxArrayNesting + 1) } })) },

        // What a preset file could not carry back: names other than the ASCII
        // ones, a name that reads back as another, characters XML has no form for.
        { "non-ASCII property name",toBlock (juce::ValueTree ("Parameters", { { juce::String::fromUTF8 ("St\xc3\xa4rke"), 1 } })) },
        { "non-ASCII child type",   toBlock (juce::ValueTree ("Parameters", {}, { juce::ValueTree (juce::String::fromUTF8 ("\xc3\x9c")) })) },
        { "name with a colon",      toBlock (juce::ValueTree ("Parameters", { { "base64:value", "2.AAA" } })) },
        { "control character",      toBlock (juce::ValueTree ("Parameters", { { "currentMicPreset", "a\x01z" } })) },
        { "U+FFFE",                 toBlock (juce::ValueTree ("Parameters", { { "currentMicPreset", juce::String::fromUTF8 ("a\xef\xbf\xbez") } })) },
        { "binary root property",   toBlock (juce::ValueTree ("Parameters", { { "blob", binary } })) },
        { "binary beside a value",  toBlock (binaryBesideAValue) },
        { "binary in an array",     toBlock (juce::ValueTree ("Parameters", { { "x", juce::Array<juce::var> { 1, binary } } })) },
    };

    for (const auto& c : cases)
    {
        // Each case must be refused by the check and also by readStateBlock, which must give an
        // invalid tree.
        EXPECT_FALSE (StateBlockValidator::isAcceptable (c.block.getData(), c.block.getSize())) << c.what;
        EXPECT_FALSE (StateBlockValidator::readStateBlock (c.block.getData(), c.block.getSize()).isValid()) << c.what;
    }

    // Every truncation of a valid block.
    const auto block = toBlock (makeState());

    // Every prefix shorter than the full block, down to zero bytes, is refused.
    for (size_t size = 0; size < block.getSize(); ++size)
        EXPECT_FALSE (StateBlockValidator::isAcceptable (block.getData(), size)) << size;

    // Trailing bytes alone are accepted, as shown above, so this refusal comes from the total
    // being one over maxBlockBytes.
    juce::MemoryBlock oversized ((size_t) StateBlockValidator::maxBlockBytes + 1, true);
    oversized.copyFrom (block.getData(), 0, block.getSize());
    EXPECT_FALSE (StateBlockValidator::isAcceptable (oversized.getData(), oversized.getSize()));
    // A null pointer with a nonzero size is refused.
    EXPECT_FALSE (StateBlockValidator::isAcceptable (nullptr, 16));
}

//==============================================================================
TEST (SafeReaderFuzz, StateBlocksNeverReachJuceUnlessTheyAreParameterTrees)
{
    constexpr int numInputs = 20000;
    // A fixed seed gives the same inputs on every run, so a failing input index can be reproduced.
    juce::Random random (20240611);
    const auto seed = toBlock (makeState());
    int accepted = 0;

    const auto start = juce::Time::getHighResolutionTicks();

    for (int i = 0; i < numInputs; ++i)
    {
        // Every fourth input (i = 3, 7, 11 ...) is random bytes; the rest are mutations of the
        // valid block.
        const auto block = (i % 4 == 3) ? randomBytes (random) : mutate (seed, random);
        // The tree is read for every input, apart from the check, so the two must agree: an
        // accepted block gives a valid Parameters tree that passes the tree check, and a refused
        // one gives an invalid tree.
        const auto tree = StateBlockValidator::readStateBlock (block.getData(), block.getSize());

        if (StateBlockValidator::isAcceptable (block.getData(), block.getSize()))
        {
            ++accepted;
            ASSERT_TRUE (tree.isValid()) << "input " << i;
            ASSERT_TRUE (tree.hasType ("Parameters")) << "input " << i;
            ASSERT_TRUE (StateBlockValidator::isAcceptableTree (tree)) << "input " << i;
        }
        else
        {
            ASSERT_FALSE (tree.isValid()) << "input " << i;
        }
    }

    const auto seconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
    std::printf ("[ fuzz ] state blocks: %d inputs, %d accepted, %d refused, %.2f s\n",
                 numInputs, accepted, numInputs - accepted, seconds);
    EXPECT_GT (accepted, 0) << "the mutations must reach the accepting paths too";
}

TEST (SafeReaderFuzz, XmlDocumentsNeverCrashOrHang)
{
    constexpr int numInputs = 20000;
    juce::Random random (19700101);
    const auto document = presetDocument();
    const juce::MemoryBlock seed (document.toRawUTF8(), document.getNumBytesAsUTF8());
    // A self-referencing entity declaration, refused as written, used as a second seed so
    // mutations that damage the DOCTYPE are tried too.
    const juce::String bomb ("<!DOCTYPE r [<!ENTITY a \"&a;\">]><VRKPreset name=\"&a;\"/>");
    const juce::MemoryBlock bombSeed (bomb.toRawUTF8(), bomb.getNumBytesAsUTF8());
    int accepted = 0, statesAccepted = 0;

    const auto start = juce::Time::getHighResolutionTicks();

    for (int i = 0; i < numInputs; ++i)
    {
        // Of every eight inputs, those at 3 and 7 are random bytes, the one at 1 mutates the
        // entity seed, and the rest mutate the preset document.
        const auto block = (i % 4 == 3) ? randomBytes (random) : mutate ((i % 8 == 1) ? bombSeed : seed, random);

        // Inputs that parse are counted and checked further; refused ones only need to return.
        if (const auto xml = SafeXml::parse (block.getData(), block.getSize()))
        {
            ++accepted;

            // The mutations put NULs and bytes that are no UTF-8 everywhere: expat lets none through.
            const auto* bytes = static_cast<const char*> (block.getData());
            EXPECT_TRUE (std::memchr (bytes, 0, block.getSize()) == nullptr && SafeXml::isValidUtf8 (bytes, block.getSize()))
                << "input " << i;

            // What a preset load does next with an accepted document.
            if (const auto* stateXml = SafeXml::findChildIgnoringCase (*xml, "Parameters"))
            {
                // hasText marks a state with any text child or any child that has children of its
                // own; only a state made purely of childless elements is converted.
                bool hasText = false;

                for (auto* e : stateXml->getChildIterator())
                    hasText = hasText || e->isTextElement() || e->getNumChildElements() > 0;

                if (! hasText)
                {
                    const auto tree = juce::ValueTree::fromXml (*stateXml);

                    // Counts documents whose state converts to a tree of type Parameters that
                    // passes the tree check; the check at the end requires at least one, so
                    // mutations reach this path.
                    if (tree.hasType ("Parameters") && StateBlockValidator::isAcceptableTree (tree))
                        ++statesAccepted;
                }
            }
        }
    }

    const auto seconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - start);
    std::printf ("[ fuzz ] XML documents: %d inputs, %d parsed, %d refused, %d with an acceptable state, %.2f s\n",
                 numInputs, accepted, numInputs - accepted, statesAccepted, seconds);
    EXPECT_GT (accepted, 0);
    EXPECT_GT (statesAccepted, 0);
}
