/*
 * Renders the dim knob's filmstrip. drawStaticLayer paints the scale, its labels, the groove and
 * the knob body once, at design size scaled by frameScale. draw then gives each job its own copy
 * of that layer, and the worker pool finishes the frames in parallel by painting drawMovingParts
 * at angleForFrame over the copy. Each job writes its finished frames into its own rows of the
 * strip, through one BitmapData that is opened before the jobs start. Angles are JUCE's radians
 * clockwise from 12 o'clock, spanning 270 degrees centred on the top.
 */
#include "KnobFilmstripDrawer.h"
#include "Palette.h"
#include "TextStyles.h"

#include <cstring>
#include <vector>

namespace
{
    // The knob is designed at the size it is shown at (350 x 350 window
    // units) and scaled up to the frame size.
    constexpr float designSize = 350.0f;
    // 650 / 350 is about 1.857, so one design unit becomes roughly 1.86 frame pixels.
    constexpr float frameScale = (float) KnobFilmstripDrawer::frameSize / designSize;

    // The lower middle of the frame is left free for the value box that the
    // knob shows under its dial, so the dial sits above the frame's centre.
    const juce::Point<float> dialCentre { 175.0f, 160.0f };
    constexpr float scaleRadius = 128.0f;
    constexpr float trackRadius = 112.0f;
    constexpr float bodyRadius = 90.0f;

    constexpr float sweep = juce::MathConstants<float>::pi * 1.5f;
    // A sweep of 1.5 pi is 270 degrees, so the dial runs from -135 degrees (lower left) through 12
    // o'clock to +135 degrees (lower right).
    constexpr float startAngle = -sweep * 0.5f;
    constexpr float minimumDb = -60.0f;

    float angleForDb (float db)
    {
        // Maps minimumDb..0 linearly onto the sweep. -60 dB gives startAngle, -30 dB gives 0
        // (straight up), and 0 dB gives +135 degrees.
        return startAngle + sweep * (db - minimumDb) / -minimumDb;
    }

    juce::Path arc (float radius, float fromAngle, float toAngle)
    {
        juce::Path path;
        // The final true starts a new subpath, so each arc is a separate open path ready for
        // stroking.
        path.addCentredArc (dialCentre.x, dialCentre.y, radius, radius, 0.0f, fromAngle, toAngle, true);
        return path;
    }
}

KnobFilmstripDrawer::KnobFilmstripDrawer (const CaptionPainter& captionPainter, WorkerPool& workerPool)
    : captions (captionPainter), workers (workerPool)
{
}

float KnobFilmstripDrawer::angleForFrame (int frame)
{
    // Frame 0 maps to startAngle and frame 127 to the end of the sweep, about 2.13 degrees per
    // frame. Because angleForDb is linear too, frame n shows -60 + 60 n / 127 dB.
    return startAngle + sweep * (float) frame / (float) (numFrames - 1);
}

void KnobFilmstripDrawer::draw (juce::Image& strip) const
{
    // With the constants above, the strip is 650 x 83200 pixels.
    jassert (strip.getWidth() == frameSize && strip.getHeight() == frameSize * numFrames);

    const auto staticLayer = drawStaticLayer();

    // Taken once here: opening the strip for writing notifies its listeners,
    // which must not happen from several threads at once.
    const juce::Image::BitmapData stripPixels (strip, juce::Image::BitmapData::writeOnly);

    // Uses two jobs per thread, capped at the frame count. With 8 threads, for example, there are
    // 16 jobs and job j paints frames j, j+16, j+32 and so on, so each frame belongs to exactly
    // one job.
    const auto numJobs = juce::jmin (numFrames, workers.getNumThreads() * 2);
    std::vector<juce::Image> layers;

    // The copies are made here on the calling thread, so no two jobs draw from the same image.
    for (int job = 0; job < numJobs; ++job)
        layers.push_back (staticLayer.createCopy());

    workers.runAll (numJobs, [&] (int job)
    {
        juce::Image frameImage (juce::Image::ARGB, frameSize, frameSize, true);

        for (int frame = job; frame < numFrames; frame += numJobs)
        {
            // drawImageAt blends over what is already there, so without this clear the previous
            // frame's pointer and arc would show through.
            frameImage.clear (frameImage.getBounds());

            {
                // The Graphics is scoped so that all drawing finishes before the pixels are read
                // below.
                juce::Graphics g (frameImage);
                g.drawImageAt (layers[(size_t) job], 0, 0);
                // The layer is already frame-sized, so it is drawn before the scale is applied.
                // Only the moving parts are in design units.
                g.addTransform (juce::AffineTransform::scale (frameScale));
                drawMovingParts (g, angleForFrame (frame));
            }

            const juce::Image::BitmapData framePixels (frameImage, juce::Image::BitmapData::readOnly);

            // Frame n fills strip rows n*650 through n*650+649. Each row copies frameSize pixels
            // times the pixel stride, which relies on the strip having the same ARGB layout as
            // frameImage.
            for (int y = 0; y < frameSize; ++y)
                std::memcpy (stripPixels.getLinePointer (frame * frameSize + y), framePixels.getLinePointer (y),
                             (size_t) frameSize * (size_t) framePixels.pixelStride);
        }
    });
}

juce::Image KnobFilmstripDrawer::drawStaticLayer() const
{
    juce::Image layer (juce::Image::ARGB, frameSize, frameSize, true);
    juce::Graphics g (layer);
    g.addTransform (juce::AffineTransform::scale (frameScale));

    // Scale: a tick every 5 dB, longer every 15 dB, with the long ones labelled.
    for (int step = 0; step <= 12; ++step)
    {
        // There are 13 steps from -60 to 0 dB. Every third one (-60, -45, -30, -15, 0) is major.
        const auto db = minimumDb + 5.0f * (float) step;
        const auto major = step % 3 == 0;
        const auto angle = angleForDb (db);
        // Minor ticks reach 5 units in from the scale radius, and major ticks reach 9.
        const auto inner = dialCentre.getPointOnCircumference (scaleRadius - (major ? 9.0f : 5.0f), angle);
        const auto outer = dialCentre.getPointOnCircumference (scaleRadius, angle);

        g.setColour (major ? Palette::text : Palette::mutedText.withAlpha (0.7f));
        g.drawLine ({ inner, outer }, major ? 2.0f : 1.2f);

        if (major)
        {
            const auto labelCentre = dialCentre.getPointOnCircumference (scaleRadius + 17.0f, angle);
            captions.draw (g, juce::String (juce::roundToInt (db)),
                           juce::Rectangle<float> (34.0f, 14.0f).withCentre (labelCentre),
                           TextStyles::hint (11.0f, juce::Justification::centred));
        }
    }

    // Sits on the vertical axis 122 units below the centre, in the gap at the bottom that the
    // 270-degree scale leaves.
    captions.draw (g, "dB", juce::Rectangle<float> (40.0f, 14.0f).withCentre (dialCentre.translated (0.0f, scaleRadius - 6.0f)),
                   TextStyles::hint (11.0f, juce::Justification::centred));

    // The groove the level arc runs in.
    g.setColour (Palette::recess);
    g.strokePath (arc (trackRadius, startAngle, startAngle + sweep),
                  juce::PathStrokeType (9.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (Palette::recessEdge);
    g.strokePath (arc (trackRadius + 5.0f, startAngle, startAngle + sweep), juce::PathStrokeType (0.8f));

    // Body: shadow, knurled skirt, then the domed cap.
    const auto body = juce::Rectangle<float> (bodyRadius * 2.0f, bodyRadius * 2.0f).withCentre (dialCentre);
    // The radial shadow is centred 8 units below the dial and fades out at bodyRadius + 14. This
    // matches the ellipse below, which is expanded by 14 and shifted down by 8.
    g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.7f), dialCentre.x, dialCentre.y + 8.0f,
                                             juce::Colours::transparentBlack, dialCentre.x, dialCentre.y + 8.0f + bodyRadius + 14.0f, true));
    g.fillEllipse (body.expanded (14.0f).translated (0.0f, 8.0f));

    g.setGradientFill (juce::ColourGradient (Palette::bezelLight, body.getX(), body.getY(),
                                             Palette::bezelDark, body.getRight(), body.getBottom(), false));
    g.fillEllipse (body);

    // Draws 60 ridges, one every 6 degrees, each running from 7 units inside the rim to just under
    // it.
    constexpr int ridges = 60;

    for (int i = 0; i < ridges; ++i)
    {
        const auto angle = juce::MathConstants<float>::twoPi * (float) i / (float) ridges;
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.drawLine ({ dialCentre.getPointOnCircumference (bodyRadius - 7.0f, angle),
                      dialCentre.getPointOnCircumference (bodyRadius - 0.5f, angle) }, 1.0f);
    }

    // The cap is 10 units inside the body, so its radius is 80.
    const auto cap = body.reduced (10.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3a3560), cap.getCentreX(), cap.getY(),
                                             juce::Colour (0xff16142a), cap.getCentreX(), cap.getBottom(), false));
    g.fillEllipse (cap);
    g.setColour (juce::Colours::white.withAlpha (0.12f));
    g.drawEllipse (cap.reduced (0.8f), 1.2f);
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.drawEllipse (body, 1.2f);

    return layer;
}

void KnobFilmstripDrawer::drawMovingParts (juce::Graphics& g, float angle)
{
    // The lit arc grows from the lowest level up to the pointer.
    if (angle > startAngle + 0.001f)
    {
        // The threshold skips frame 0, where the arc would have zero length. The wide faint stroke
        // under the narrow full one gives the lit arc its glow.
        const auto lit = arc (trackRadius, startAngle, angle);
        g.setColour (Palette::accent.withAlpha (0.22f));
        g.strokePath (lit, juce::PathStrokeType (15.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (Palette::accent);
        g.strokePath (lit, juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const auto tip = dialCentre.getPointOnCircumference (trackRadius, angle);
    g.setColour (Palette::accent.brighter (0.3f));
    g.fillEllipse (juce::Rectangle<float> (9.0f, 9.0f).withCentre (tip));

    // The pointer is a groove cut into the cap, filled with the text colour.
    const auto from = dialCentre.getPointOnCircumference (bodyRadius * 0.35f, angle);
    // The pointer runs from 31.5 to 74 units from the centre, so it stays inside the cap's 80-unit
    // radius.
    const auto to = dialCentre.getPointOnCircumference (bodyRadius - 16.0f, angle);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    // A wider black copy 1.5 units lower is drawn first as the groove's shadow, and the pointer is
    // drawn over it.
    g.drawLine ({ from.translated (0.0f, 1.5f), to.translated (0.0f, 1.5f) }, 6.0f);
    juce::Path pointer;
    pointer.startNewSubPath (from);
    pointer.lineTo (to);
    g.setColour (Palette::text);
    g.strokePath (pointer, juce::PathStrokeType (5.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
