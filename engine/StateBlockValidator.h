#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** A bounded check of a host's state block before JUCE reads it.

    juce::ValueTree::readFromData trusts every count it reads: a 16-byte block
    can declare 10^8 properties (seconds of spinning), a few random bytes can
    reserve gigabytes, and a negative count yields a valid tree of any type. This
    walks the bytes with its own reader and accepts only the shape the processor
    writes: a "Parameters" tree of plain values, with small counts, no deeper
    than maxDepth, every length inside the block, every number a finite one,
    and nothing that a preset file could not carry back (names as
    isAcceptableName allows, strings of characters that XML can hold, no
    binary values). */
namespace StateBlockValidator
{
    constexpr size_t maxBlockBytes = 1024 * 1024;
    constexpr int maxPropertiesPerNode = 256;
    constexpr int maxChildrenPerNode = 256;
    constexpr int maxDepth = 4;
    constexpr int maxNameBytes = 1024;
    constexpr int maxArrayNesting = 4;

    /** The type of the only tree accepted as a state. */
    inline const juce::Identifier& stateType()
    {
        static const juce::Identifier type ("Parameters");
        return type;
    }

    /** Type and property names: an ASCII letter or "_", then ASCII letters,
        digits, "_", "-" and ".". Our own states use a handful of such names; a
        preset file carries every one of them back unchanged, where other letters
        or a ":" (JUCE reads "base64:x" back as x) would be lost or renamed. */
    bool isAcceptableName (const char* name, size_t length) noexcept;

    /** True when JUCE may read the block: it is one acceptable tree in the
        binary form of juce::ValueTree::writeToStream. Bytes after the tree are
        ignored, as JUCE ignores them. */
    bool isAcceptable (const void* data, size_t size);

    /** True when the tree's binary form would be accepted (for trees from other sources, such as preset files). */
    bool isAcceptableTree (const juce::ValueTree& tree);

    /** The tree in the block, or an invalid tree when the block is refused. */
    juce::ValueTree readStateBlock (const void* data, size_t size);
}
