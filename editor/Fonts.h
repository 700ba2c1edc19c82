#pragma once

#include <juce_graphics/juce_graphics.h>

/** Holds the embedded "Inter" typeface, loaded once per process, and hands out
    fonts on it. */
class Fonts
{
public:
    static Fonts& getInstance();

    /** "Inter" (exact, case-sensitive) gives the embedded face at that height;
        any other name gives the framework's default face, plain. */
    juce::Font getFont (const juce::String& name, float height) const;

    /** Null only when the system refused the embedded font data. */
    juce::Typeface::Ptr getTypeface() const noexcept   { return typeface; }

private:
    Fonts();

    const juce::Typeface::Ptr typeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Fonts)
};
