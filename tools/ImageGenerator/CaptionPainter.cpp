/*
 * Loads a font file into a typeface and draws captions as glyph outlines, filled and optionally
 * stroked to look heavier, noting any single-line caption that overflows its area.
 */
#include "CaptionPainter.h"

CaptionPainter::CaptionPainter (const juce::File& fontFile)
{
    // An unreadable or empty file leaves typeface null, which isReady() reports.
    if (fontFile.loadFileAsData (fontData) && fontData.getSize() > 0)
        typeface = juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize());
}

juce::Font CaptionPainter::font (float height, float tracking) const
{
    return juce::Font (typeface).withHeight (height).withExtraKerningFactor (tracking);
}

float CaptionPainter::widthOf (const juce::String& text, const Style& style) const
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font (style.height, style.tracking), text, 0.0f, 0.0f);
    // Glyphs start at x = 0, so the right edge of their bounding box is the width of the line.
    return glyphs.getBoundingBox (0, -1, false).getRight();
}

void CaptionPainter::draw (juce::Graphics& g, const juce::String& text,
                           juce::Rectangle<float> area, const Style& style) const
{
    const auto captionFont = font (style.height, style.tracking);

    // The 0.5 px allowance ignores rounding: text 100.4 px wide in a 100 px area is not recorded.
    if (style.maxLines == 1 && widthOf (text, style) > area.getWidth() + 0.5f)
    {
        const juce::ScopedLock sl (misfitLock);
        misfits.addIfNotAlreadyThere (text);
    }

    juce::GlyphArrangement glyphs;
    // A minimum horizontal scale of 1.0 means text is never squeezed to fit; it is cut off
    // instead.
    glyphs.addFittedText (captionFont, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                          style.justification, style.maxLines, 1.0f);

    juce::Path outline;
    glyphs.createPath (outline);

    g.setColour (style.colour);
    g.fillPath (outline);

    // The stroke width scales with the font height: a weight of 0.05 at a height of 20 gives a 1
    // px stroke around each glyph.
    if (style.weight > 0.0f)
        g.strokePath (outline, juce::PathStrokeType (style.weight * style.height,
                                                     juce::PathStrokeType::curved,
                                                     juce::PathStrokeType::rounded));
}

juce::StringArray CaptionPainter::getCaptionsThatDidNotFit() const
{
    const juce::ScopedLock sl (misfitLock);
    return misfits;
}
