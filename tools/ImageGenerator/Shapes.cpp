/*
 * Draws the shared surface finishes and builds the icon outlines, all coloured from Palette. The
 * draw functions paint straight into the given Graphics, layer by layer from back to front. The
 * path builders only return outlines, sized to a rectangle or centre, which the caller then fills.
 * Icons are laid out on a small unit grid, scaled to the smaller of the area's two ratios and
 * centred, so they keep their proportions in any area.
 */
#include "Shapes.h"
#include "Palette.h"

namespace Shapes
{

void fillBackdrop (juce::Graphics& g, juce::Rectangle<float> area)
{
    // First a top-to-bottom gradient over the area.
    g.setGradientFill (juce::ColourGradient::vertical (Palette::backdropTop, area.getY(),
                                                       Palette::backdropBottom, area.getBottom()));
    g.fillRect (area);

    // A soft pool of light near the top keeps large areas from looking flat.
    juce::ColourGradient glow (Palette::lampLitEdge.withAlpha (0.10f), area.getCentreX(), area.getY(),
                               juce::Colours::transparentBlack, area.getCentreX(), area.getY() + area.getHeight() * 0.75f,
                               true);
    // Then a radial glow centred on the top edge, clear at 75% of the area's height, painted over
    // the gradient.
    g.setGradientFill (glow);
    g.fillRect (area);
}

void drawRaisedPanel (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize)
{
    juce::Path outline;
    outline.addRoundedRectangle (area, cornerSize);

    // The shadow is drawn first so the face covers its inner part. It has a 12-pixel blur and
    // falls 4 pixels down.
    juce::DropShadow (Palette::shadow, 12, { 0, 4 }).drawForPath (g, outline);

    g.setGradientFill (juce::ColourGradient::vertical (Palette::panelTop, area.getY(),
                                                       Palette::panelBottom, area.getBottom()));
    g.fillPath (outline);

    g.setColour (Palette::panelEdge);
    g.strokePath (outline, juce::PathStrokeType (1.0f));

    juce::Path sheen;
    // The sheen outline sits 1.5 pixels inside the rim, with its corner reduced by the same amount
    // so it follows the rim. jmax keeps the corner from going negative when cornerSize is below
    // 1.5.
    sheen.addRoundedRectangle (area.reduced (1.5f), juce::jmax (0.0f, cornerSize - 1.5f));
    // The sheen fades to clear over the top 24 pixels, so only the upper edge catches light.
    g.setGradientFill (juce::ColourGradient::vertical (Palette::panelSheen, area.getY(),
                                                       juce::Colours::transparentWhite, area.getY() + 24.0f));
    g.strokePath (sheen, juce::PathStrokeType (1.0f));
}

void drawRecess (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize)
{
    juce::Path outline;
    outline.addRoundedRectangle (area, cornerSize);

    g.setColour (Palette::recess);
    g.fillPath (outline);

    // Light falls from above, so the upper inner edge is in shadow.
    {
        // The saved state drops the clip at the end of the block. Without it, the edge stroke and
        // highlight below would also be clipped to the outline.
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (outline);
        // The shadow depth is the smaller of 10 pixels and 40% of the height. A 20-pixel well gets
        // 8 pixels; a 40-pixel well gets 10.
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black.withAlpha (0.6f), area.getY(),
                                                           juce::Colours::transparentBlack, area.getY() + juce::jmin (10.0f, area.getHeight() * 0.4f)));
        g.fillRect (area);
    }

    g.setColour (Palette::recessEdge);
    g.strokePath (outline, juce::PathStrokeType (1.0f));

    g.setColour (juce::Colours::white.withAlpha (0.05f));
    // The highlight is one pixel below the bottom and stops where the corners start, so it does
    // not run past the rounded ends.
    g.drawHorizontalLine (juce::roundToInt (area.getBottom() + 1.0f), area.getX() + cornerSize, area.getRight() - cornerSize);
}

void drawRule (juce::Graphics& g, float x1, float x2, float y, float thickness)
{
    g.setColour (Palette::rule);
    // Two strips of the same thickness, dark over light, so a rule is twice as tall as its
    // thickness.
    g.fillRect (juce::Rectangle<float> (x1, y, x2 - x1, thickness));
    g.setColour (juce::Colours::white.withAlpha (0.04f));
    g.fillRect (juce::Rectangle<float> (x1, y + thickness, x2 - x1, thickness));
}

void drawLamp (juce::Graphics& g, juce::Rectangle<float> area, bool lit)
{
    // The layers shrink inward: bezel 2% inside the area, socket 12% inside the bezel, glass 6%
    // inside the socket.
    const auto bezel = area.reduced (area.getWidth() * 0.02f);
    const auto centre = bezel.getCentre();

    g.setGradientFill (juce::ColourGradient (Palette::bezelLight, bezel.getX(), bezel.getY(),
                                             Palette::bezelDark, bezel.getRight(), bezel.getBottom(), false));
    g.fillEllipse (bezel);

    g.setColour (juce::Colours::black.withAlpha (0.7f));
    // The edge line is at least 1 pixel wide, even for small lamps.
    g.drawEllipse (bezel.reduced (0.5f), juce::jmax (1.0f, bezel.getWidth() * 0.02f));

    const auto socket = bezel.reduced (bezel.getWidth() * 0.12f);
    g.setColour (Palette::bezelDark);
    g.fillEllipse (socket);

    const auto glass = socket.reduced (socket.getWidth() * 0.06f);
    const auto centreColour = lit ? Palette::lampLitCentre : Palette::lampUnlitCentre;
    const auto edgeColour = lit ? Palette::lampLitEdge : Palette::lampUnlitEdge;

    // The radial gradient runs from the centre to the glass's top edge, so its radius is half the
    // glass height. The stop at 0.35 holds the centre colour over the inner 35%.
    juce::ColourGradient body (centreColour, centre.x, centre.y,
                               edgeColour, centre.x, glass.getY(), true);
    body.addColour (0.35, centreColour);
    g.setGradientFill (body);
    g.fillEllipse (glass);

    // The reflection sits off centre so the middle of the glass keeps the
    // lamp's true colour.
    const auto glint = juce::Rectangle<float> (glass.getWidth() * 0.34f, glass.getHeight() * 0.2f)
                           .withCentre ({ glass.getX() + glass.getWidth() * 0.36f, glass.getY() + glass.getHeight() * 0.2f });
    // The glint is brighter on a lit lamp (55%) than on an unlit one (18%).
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (lit ? 0.55f : 0.18f), glint.getY(),
                                                       juce::Colours::transparentWhite, glint.getBottom()));
    g.fillEllipse (glint);
}

juce::Path chevron (juce::Point<float> centre, float halfWidth)
{
    juce::Path path;
    // A downward V that is left open, not closed, so it must be stroked. Its height is halfWidth.
    // For example, centre (0, 0) with halfWidth 4 gives (−4, −2), (0, 2), (4, −2).
    path.startNewSubPath (centre.x - halfWidth, centre.y - halfWidth * 0.5f);
    path.lineTo (centre.x, centre.y + halfWidth * 0.5f);
    path.lineTo (centre.x + halfWidth, centre.y - halfWidth * 0.5f);
    return path;
}

juce::Path padlock (juce::Rectangle<float> area, bool open)
{
    // Drawn on a 10 x 13.5 grid, tall enough for the lifted shackle, then scaled into the area.
    const auto unit = juce::jmin (area.getWidth() / 10.0f, area.getHeight() / 13.5f);
    // The top-left corner of the 10 × 13.5 grid, so the grid is centred in the area.
    const auto origin = area.getCentre() - juce::Point<float> (5.0f * unit, 6.75f * unit);
    const auto bodyTop = origin.y + 7.0f * unit;

    juce::Path body;
    // The body takes the grid's lower 6.5 units, from y 7 to 13.5, and sits 0.5 units in from each
    // side.
    body.addRoundedRectangle (origin.x + 0.5f * unit, bodyTop, 9.0f * unit, 6.5f * unit, 1.2f * unit);

    juce::Path keyhole;
    keyhole.addEllipse (origin.x + 4.2f * unit, bodyTop + 1.7f * unit, 1.6f * unit, 1.6f * unit);
    keyhole.addRectangle (origin.x + 4.6f * unit, bodyTop + 2.9f * unit, 0.8f * unit, 2.0f * unit);
    body.addPath (keyhole);
    // Even-odd filling makes the keyhole circle and slot cut a hole through the body.
    body.setUsingNonZeroWinding (false);

    const auto left = origin.x + 2.2f * unit;
    const auto right = origin.x + 7.8f * unit;
    // The shackle radius is 2.8 units. A closed shackle's top is at 2.4 units; an open one is
    // lifted to 0.8.
    const auto radius = (right - left) * 0.5f;
    const auto top = origin.y + (open ? 0.8f : 2.4f) * unit;

    // An open shackle is lifted, its free leg clear of the body.
    juce::Path shackleLine;
    shackleLine.startNewSubPath (right, bodyTop);
    shackleLine.lineTo (right, top + radius);
    // JUCE measures angles clockwise from 12 o'clock, so halfPi to −halfPi runs from the right
    // side over the top to the left. The arc does not start a new subpath, so it joins the right
    // leg.
    shackleLine.addCentredArc (left + radius, top + radius, radius, radius, 0.0f,
                               juce::MathConstants<float>::halfPi, -juce::MathConstants<float>::halfPi);
    // The open shackle's free leg stops 2.2 units above the body.
    shackleLine.lineTo (left, open ? bodyTop - 2.2f * unit : bodyTop);

    juce::Path shackle;
    // The shackle is 1.5 units wide, with butt ends so the legs stop flat at their end points.
    juce::PathStrokeType (1.5f * unit, juce::PathStrokeType::curved, juce::PathStrokeType::butt)
        .createStrokedPath (shackle, shackleLine);

    body.addPath (shackle);
    return body;
}

juce::Path gear (juce::Point<float> centre, float outerRadius, int teeth)
{
    const auto rootRadius = outerRadius * 0.78f;
    // The angle that each tooth takes up.
    const auto step = juce::MathConstants<float>::twoPi / (float) teeth;

    juce::Path path;
    auto started = false;

    for (int i = 0; i < teeth; ++i)
    {
        const auto a = step * (float) i;
        // The tip spans ±0.18 of a step, and the flanks fall to the root at ±0.30, leaving 40% for
        // the gap. With 8 teeth the step is 45°, the tip is ±8.1° and the root ±13.5°.
        const auto points = { std::pair { a - step * 0.30f, rootRadius }, std::pair { a - step * 0.18f, outerRadius },
                              std::pair { a + step * 0.18f, outerRadius }, std::pair { a + step * 0.30f, rootRadius } };

        for (const auto& [angle, radius] : points)
        {
            const auto p = centre.getPointOnCircumference (radius, angle);

            // The first point starts the single outline, and every later point extends it.
            if (! started)
                path.startNewSubPath (p);
            else
                path.lineTo (p);

            started = true;
        }
    }

    path.closeSubPath();
    // The hole's diameter is 0.72 of the outer radius. Even-odd filling cuts it out of the body.
    path.addEllipse (juce::Rectangle<float> (outerRadius * 0.72f, outerRadius * 0.72f).withCentre (centre));
    path.setUsingNonZeroWinding (false);
    return path;
}

juce::Path microphone (juce::Rectangle<float> area)
{
    // The microphone is drawn on a 10 × 14 grid.
    const auto unit = juce::jmin (area.getWidth() / 10.0f, area.getHeight() / 14.0f);
    const auto origin = area.getCentre() - juce::Point<float> (5.0f * unit, 7.0f * unit);

    juce::Path path;
    // The capsule is 4 units wide and 8 tall. Its 2-unit corner rounds the top and bottom fully.
    path.addRoundedRectangle (origin.x + 3.0f * unit, origin.y, 4.0f * unit, 8.0f * unit, 2.0f * unit);

    juce::Path cradle;
    // The lower half of a circle of radius 3.6 centred at (5, 5.5), from 3 o'clock through 6 to 9
    // o'clock. Its lowest point, y 9.1, is where the stem begins.
    cradle.addCentredArc (origin.x + 5.0f * unit, origin.y + 5.5f * unit, 3.6f * unit, 3.6f * unit, 0.0f,
                          juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi * 3.0f, true);
    cradle.startNewSubPath (origin.x + 5.0f * unit, origin.y + 9.1f * unit);
    cradle.lineTo (origin.x + 5.0f * unit, origin.y + 12.2f * unit);
    // The base line is at y 12.6, running from 2.8 to 7.2.
    cradle.startNewSubPath (origin.x + 2.8f * unit, origin.y + 12.6f * unit);
    cradle.lineTo (origin.x + 7.2f * unit, origin.y + 12.6f * unit);

    juce::Path strokedCradle;
    // The stand lines become a 0.8-unit outline with round ends, so the icon can be filled in one
    // pass.
    juce::PathStrokeType (0.8f * unit, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (strokedCradle, cradle);
    path.addPath (strokedCradle);
    return path;
}

juce::Path speaker (juce::Rectangle<float> area)
{
    // The speaker is drawn on a 14 × 12 grid.
    const auto unit = juce::jmin (area.getWidth() / 14.0f, area.getHeight() / 12.0f);
    const auto origin = area.getCentre() - juce::Point<float> (7.0f * unit, 6.0f * unit);

    juce::Path path;
    // The cone outline: a box 2.6 units wide from y 4 to 8, flaring to span 0.8 to 11.2 at x 6.
    path.startNewSubPath (origin.x, origin.y + 4.0f * unit);
    path.lineTo (origin.x + 2.6f * unit, origin.y + 4.0f * unit);
    path.lineTo (origin.x + 6.0f * unit, origin.y + 0.8f * unit);
    path.lineTo (origin.x + 6.0f * unit, origin.y + 11.2f * unit);
    path.lineTo (origin.x + 2.6f * unit, origin.y + 8.0f * unit);
    path.lineTo (origin.x, origin.y + 8.0f * unit);
    path.closeSubPath();

    juce::Path waves;
    const auto cx = origin.x + 6.5f * unit;
    const auto cy = origin.y + 6.0f * unit;

    // Three arcs around (6.5, 6), from 0.22π to 0.78π on the right side. The outermost reaches x
    // 13.1, inside the 14-unit grid.
    for (const auto radius : { 2.6f, 4.6f, 6.6f })
        waves.addCentredArc (cx, cy, radius * unit, radius * unit, 0.0f,
                             juce::MathConstants<float>::pi * 0.22f, juce::MathConstants<float>::pi * 0.78f, true);

    juce::Path strokedWaves;
    juce::PathStrokeType (0.8f * unit, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (strokedWaves, waves);
    path.addPath (strokedWaves);
    return path;
}

} // namespace Shapes
