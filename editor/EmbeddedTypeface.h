#pragma once

#include <juce_graphics/juce_graphics.h>

/** A typeface read straight from font data in memory with FreeType, glyph by
    glyph as text needs them, outlines and spacing exactly as the framework's
    own FreeType typeface gives them.

    The framework's typeface from memory makes the framework list every font
    installed on the system first, which on its first use in a process opens
    every font file there: a quarter of a second with 170 fonts, more with
    more. Nothing here looks at the system's fonts. Only where the framework
    draws text with FreeType (Linux); elsewhere `create` gives the framework's
    typeface. */
namespace EmbeddedTypeface
{
    /** Null when the data is no font FreeType reads. The data is copied. */
    juce::Typeface::Ptr create (const void* data, size_t size);
}
