#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The one XML reader for files that come from outside the program (preset
    files, the preferences file).

    JUCE's own parser is not safe on such input: a document type declaration
    lets a few bytes expand into unbounded recursion, a parser given a File
    follows "DOCTYPE ... SYSTEM" to other files, and deep nesting recurses once
    per level, and a processing instruction followed by text inside an element
    makes it loop forever. This reader therefore caps the size, refuses every
    "<!" form except comments and CDATA and every processing instruction except
    a leading XML declaration, bounds the nesting depth and the character
    references, requires valid UTF-8 with no NUL, and only then hands the text
    (never a File) to JUCE. Every refusal gives nullptr. */
namespace SafeXml
{
    /** Presets and preferences are a few kilobytes; anything above this is refused. */
    constexpr juce::int64 maxDocumentBytes = 1024 * 1024;

    /** Far above the three levels of a preset, far below what overflows a thread's stack. */
    constexpr int maxElementDepth = 32;

    /** Reads a regular file of at most maxDocumentBytes and parses it. Named pipes,
        devices and folders are refused without being opened for a blocking read. */
    std::unique_ptr<juce::XmlElement> readFile (const juce::File& file);

    /** Parses UTF-8 bytes (an optional byte-order mark is skipped). */
    std::unique_ptr<juce::XmlElement> parse (const void* data, size_t numBytes);

    /** Parses text already in memory, under the same rules. */
    std::unique_ptr<juce::XmlElement> parse (const juce::String& text);

    /** Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF. */
    bool isValidUtf8 (const char* data, size_t numBytes) noexcept;

    /** Compares a tag ignoring case; JUCE's hasTagName compares exactly. Text elements never match. */
    bool hasTagNameIgnoringCase (const juce::XmlElement& element, juce::StringRef tagName);

    /** The first child element whose tag matches ignoring case, or nullptr. */
    const juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, juce::StringRef tagName);
}
