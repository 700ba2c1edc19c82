#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The one XML reader for files that come from outside the program (preset
    files, the preferences file).

    JUCE's own parser is not safe on such input (a stray byte in a tag before a
    processing instruction makes it loop for ever, a document type declaration
    lets a few bytes expand without bound), and a pre-check that mirrors its
    quirks keeps missing cases. No byte read here ever reaches it: the text is
    parsed by expat, a parser made for hostile input, which refuses whatever is
    not well-formed XML (a repeated attribute among it), and JUCE's element tree
    is built from expat's events. On top of that the size, the nesting depth and
    the attributes per element are capped, any document type declaration is
    refused (so no entity is ever defined or loaded from anywhere), and nothing
    is ever read but the one file asked for. The bytes are read as UTF-8: expat
    itself refuses any that are not, and any NUL.

    The tree is the one JUCE's parser gives for the same text: attributes in
    document order, text that is only whitespace dropped, other text and every
    CDATA section as text elements, comments and processing instructions
    dropped. Every refusal gives nullptr. */
namespace SafeXml
{
    /** Presets and preferences are a few kilobytes; anything above this is refused. */
    constexpr juce::int64 maxDocumentBytes = 1024 * 1024;

    /** Far above the three levels of a preset, far below what overflows a thread's stack. */
    constexpr int maxElementDepth = 32;

    /** Our elements carry at most a few; the state reader allows 256 properties on a node. */
    constexpr int maxAttributesPerElement = 256;

    /** Reads a regular file of at most maxDocumentBytes and parses it. Named pipes,
        devices and folders are refused without being opened for a blocking read. */
    std::unique_ptr<juce::XmlElement> readFile (const juce::File& file);

    /** Parses UTF-8 bytes (an optional byte-order mark is skipped). */
    std::unique_ptr<juce::XmlElement> parse (const void* data, size_t numBytes);

    /** Parses text already in memory, under the same rules. */
    std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    /** Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
        For the strings of the host's binary state block; the XML read here is
        left to expat, which checks the same. */
    bool isValidUtf8 (const char* data, size_t numBytes) noexcept;

    /** Compares a tag ignoring case; JUCE's hasTagName compares exactly. Text elements never match. */
    bool hasTagNameIgnoringCase (const juce::XmlElement& element, juce::StringRef tagName);

    /** The first child element whose tag matches ignoring case, or nullptr. */
    const juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, juce::StringRef tagName);
}
