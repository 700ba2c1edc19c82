#pragma once

#include <juce_graphics/juce_graphics.h>

/** Sets every caption of the generated images in the plug-in's own typeface.

    Only the Regular face is available at build time, so a heavier look is
    obtained by outlining the glyphs instead of asking for a bold face that
    would fall back to some other installed font.
*/
class CaptionPainter
{
public:
    struct Style
    {
        float height = 14.0f;
        juce::Colour colour;
        juce::Justification justification = juce::Justification::centred;
        float tracking = 0.0f;    // extra space between letters, as a fraction of the height
        float weight = 0.0f;      // outline width added around each glyph, as a fraction of the height
        int maxLines = 1;
    };

    explicit CaptionPainter (const juce::File& fontFile);

    bool isReady() const noexcept       { return typeface != nullptr; }

    juce::Font font (float height, float tracking = 0.0f) const;

    /** Width the text takes on a single line in the given style. */
    float widthOf (const juce::String& text, const Style& style) const;

    /** Draws the text into the area. A single-line caption wider than its
        area is remembered, so that a layout needing attention is reported
        instead of silently ending in an ellipsis.
    */
    void draw (juce::Graphics& g, const juce::String& text,
               juce::Rectangle<float> area, const Style& style) const;

    juce::StringArray getCaptionsThatDidNotFit() const;

private:
    juce::MemoryBlock fontData;
    juce::Typeface::Ptr typeface;

    // Images may be drawn on several threads at once.
    juce::CriticalSection misfitLock;
    mutable juce::StringArray misfits;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CaptionPainter)
};
