/*
 * On Linux and BSD, builds a typeface from font data in memory by opening it with a private
 * FreeType library and face, and turning each glyph into a path only when the framework first asks
 * for that character. FreeTypeFace copies the data and owns the library and face; MemoryTypeface
 * holds it for its whole life. For each requested character, MemoryTypeface loads the unscaled
 * outline, scales it by the face's ascender-to-descender height, flips y, and records the advance
 * and any kerning pairs. create returns null when the data is missing or does not open as a face.
 * On other platforms the data goes to the framework's own typeface factory.
 */
#include "editor/EmbeddedTypeface.h"

#if JUCE_LINUX || JUCE_BSD

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

namespace
{
    /** One FreeType library and face of its own: FreeType objects are not
        shared with the framework's. */
    class FreeTypeFace
    {
    public:
        // The data is copied into fontData first because a FreeType memory face reads from the
        // buffer it is given for as long as the face lives.
        FreeTypeFace (const void* data, size_t size)
            : fontData (data, size)
        {
            // On failure both handles stay null, so get() reports null, create() rejects the font
            // and the destructor frees nothing.
            if (FT_Init_FreeType (&library) != 0)
            {
                library = nullptr;
                return;
            }

            // Face index 0: only the first face of a font collection is opened.
            if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (fontData.getData()),
                                    (FT_Long) fontData.getSize(), 0, &face) != 0)
                face = nullptr;
        }

        // The face is released before the library it was created from.
        ~FreeTypeFace()
        {
            if (face != nullptr)
                FT_Done_Face (face);

            if (library != nullptr)
                FT_Done_FreeType (library);
        }

        FT_Face get() const noexcept   { return face; }

    private:
        juce::MemoryBlock fontData;
        FT_Library library = nullptr;
        FT_Face face = nullptr;

        JUCE_DECLARE_NON_COPYABLE (FreeTypeFace)
    };

    /** Glyph outlines in units of the face's height (ascender to descender),
        y pointing down, as the framework scales and orients them. */
    class MemoryTypeface final : public juce::CustomTypeface
    {
    public:
        // The caller must pass a face whose get() is non-null, as create checks. Ascent is
        // ascender over total height: ascender 800 and descender -200 give 0.8. The space
        // character is the glyph used for characters the face lacks.
        explicit MemoryTypeface (std::unique_ptr<FreeTypeFace> faceToUse)
            : freeType (std::move (faceToUse))
        {
            const auto* face = freeType->get();
            setCharacteristics (juce::String (face->family_name), juce::String (face->style_name),
                                (float) face->ascender / (float) (face->ascender - face->descender), L' ');
        }

        bool loadGlyphIfPossible (juce::juce_wchar character) override
        {
            auto* face = freeType->get();
            // A character the face does not map gives glyph index 0, which is then loaded like any
            // other glyph.
            const auto glyphIndex = FT_Get_Char_Index (face, (FT_ULong) character);

            // Font units with no hinting, bitmaps or face transform give the raw design outline;
            // bitmap-only glyphs fail the format check and yield false.
            if (FT_Load_Glyph (face, glyphIndex, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING) != 0
                || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
                return false;

            // Same divisor as the ascent, so outlines and advances share one unit: a 600-unit
            // advance in a face 1000 units tall becomes 0.6.
            const auto scale = 1.0f / (float) (face->ascender - face->descender);
            juce::Path shape;

            // A malformed cubic sequence drops the whole glyph rather than adding a partial shape.
            if (! appendOutline (shape, face->glyph->outline, scale))
                return false;

            addGlyph (character, shape, (float) face->glyph->metrics.horiAdvance * scale);

            // Pairs are recorded only with this character on the left, each time one of its glyphs
            // is first loaded.
            if ((face->face_flags & FT_FACE_FLAG_KERNING) != 0)
                addKerningWithEveryCharacter (face, character, glyphIndex);

            return true;
        }

    private:
        /** The outline's contours as closed sub-paths: on-curve points joined by
            lines, conic (quadratic) and cubic off-curve points by curves, with
            the implied on-curve point between two conic ones. */
        static bool appendOutline (juce::Path& shape, const FT_Outline& outline, float scale)
        {
            // Font units become path units, with y negated because FreeType's y points up and the
            // framework's points down.
            const auto point = [&] (int index)
            {
                return juce::Point<float> (scale * (float) outline.points[index].x, -scale * (float) outline.points[index].y);
            };

            const auto tag = [&] (int index) { return FT_CURVE_TAG (outline.tags[index]); };

            for (int contour = 0; contour < outline.n_contours; ++contour)
            {
                // contours holds each contour's last point index, so ends 9 and 15 give contours
                // 0..9 and 10..15.
                const int first = contour == 0 ? 0 : outline.contours[contour - 1] + 1;
                const int last = outline.contours[contour];

                for (int p = first; p <= last; ++p)
                {
                    const auto here = point (p);

                    if (p == first)
                    {
                        // A contour opening on a conic point starts at its last point, or, when
                        // that is off-curve too, midway between the two: (0,0) and (10,4) give
                        // (5,2).
                        if (tag (p) == FT_CURVE_TAG_CONIC)
                        {
                            auto start = point (last);

                            if (tag (last) != FT_CURVE_TAG_ON)
                                start = { (here.x + start.x) * 0.5f, (here.y + start.y) * 0.5f };

                            shape.startNewSubPath (start);
                        }
                        else
                        {
                            shape.startNewSubPath (here);
                        }
                    }

                    if (tag (p) == FT_CURVE_TAG_ON)
                    {
                        // The first on-curve point is already the sub-path's start.
                        if (p != first)
                            shape.lineTo (here);
                    }
                    else if (tag (p) == FT_CURVE_TAG_CONIC)
                    {
                        // The end wraps to the first point at the contour's last point. Two conic
                        // points in a row imply an on-curve point midway; otherwise the next point
                        // is the end and is skipped over.
                        const int next = p == last ? first : p + 1;
                        auto end = point (next);

                        if (tag (next) == FT_CURVE_TAG_CONIC)
                            end = { (here.x + end.x) * 0.5f, (here.y + end.y) * 0.5f };
                        else
                            ++p;

                        shape.quadraticTo (here, end);
                    }
                    else if (tag (p) == FT_CURVE_TAG_CUBIC)
                    {
                        // A cubic takes two control points and then an on-curve end, which wraps
                        // to the first point when the pair ends the contour.
                        const int control = p + 1;
                        const int end = p == last - 1 ? first : p + 2;

                        // Any other tag pattern, or a control point at the contour's end, fails
                        // the whole glyph.
                        if (p >= last || tag (control) != FT_CURVE_TAG_CUBIC || tag (end) != FT_CURVE_TAG_ON)
                            return false;

                        shape.cubicTo (here, point (control), point (end));
                        p += 2;
                    }
                }

                // Closing adds the line back to the start, which is the final segment when the
                // last point is on-curve.
                shape.closeSubPath();
            }

            return true;
        }

        // Walks every character the face maps and stores non-zero unscaled kerning in face-height
        // units: -50 in a 1000-unit face gives -0.05. The cost grows with the face's character
        // count for each loaded glyph.
        void addKerningWithEveryCharacter (FT_Face face, juce::juce_wchar character, FT_UInt glyphIndex)
        {
            const auto height = (float) (face->ascender - face->descender);
            FT_UInt rightGlyphIndex = 0;
            auto rightCharacter = FT_Get_First_Char (face, &rightGlyphIndex);

            // The first-char and next-char calls set the glyph index to 0 when no characters
            // remain, which ends the loop.
            while (rightGlyphIndex != 0)
            {
                FT_Vector kerning {};

                if (FT_Get_Kerning (face, glyphIndex, rightGlyphIndex, FT_KERNING_UNSCALED, &kerning) == 0 && kerning.x != 0)
                    addKerningPair (character, (juce::juce_wchar) rightCharacter, (float) kerning.x / height);

                rightCharacter = FT_Get_Next_Char (face, rightCharacter, &rightGlyphIndex);
            }
        }

        std::unique_ptr<FreeTypeFace> freeType;

        JUCE_DECLARE_NON_COPYABLE (MemoryTypeface)
    };
}

juce::Typeface::Ptr EmbeddedTypeface::create (const void* data, size_t size)
{
    // Nothing to open gives null, the same result as data that is no font.
    if (data == nullptr || size == 0)
        return nullptr;

    auto face = std::make_unique<FreeTypeFace> (data, size);

    if (face->get() == nullptr)
        return nullptr;

    return new MemoryTypeface (std::move (face));
}

#else

// Elsewhere the framework's typeface from memory is used unchanged.
juce::Typeface::Ptr EmbeddedTypeface::create (const void* data, size_t size)
{
    return juce::Typeface::createSystemTypefaceFor (data, size);
}

#endif
