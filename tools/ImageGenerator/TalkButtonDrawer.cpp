/*
 * Paints the talk button in its up, hover and down states, in the coordinates of
 * Layout::talkButtonFace, plus a separate image for the status caption. draw layers a drop shadow,
 * the bezel, the face, the rim highlight, a press shade when down, the coloured ring, the
 * microphone icon and the label. faceAreaFor gives draw and drawStatus the same face rectangle for
 * a state, so the status caption lines up with the face that draw paints.
 */
#include "TalkButtonDrawer.h"
#include "Layout.h"
#include "Palette.h"
#include "Shapes.h"
#include "TextStyles.h"

#include "resources/TalkButtonLayout.h"

TalkButtonDrawer::TalkButtonDrawer (const CaptionPainter& captionPainter)
    : captions (captionPainter)
{
}

void TalkButtonDrawer::draw (juce::Graphics& g, State state) const
{
    // Any state other than down or hover is drawn as up.
    const auto pressed = state == State::down;
    const auto hovered = state == State::hover;

    const auto bezelArea = Layout::talkButtonFace;
    const auto corner = Layout::talkButtonCorner;

    juce::Path bezel;
    bezel.addRoundedRectangle (bezelArea, corner);

    // A pressed button sits lower, so its shadow is shorter.
    juce::DropShadow (Palette::shadow, pressed ? 8 : 16, { 0, pressed ? 2 : 6 }).drawForPath (g, bezel);

    g.setGradientFill (juce::ColourGradient::vertical (Palette::bezelLight, bezelArea.getY(),
                                                       Palette::bezelDark, bezelArea.getBottom()));
    g.fillPath (bezel);
    g.setColour (juce::Colours::black.withAlpha (0.8f));
    g.strokePath (bezel, juce::PathStrokeType (1.5f));

    const auto faceArea = faceAreaFor (state);
    // The face sits 12 pixels inside the bezel, and its corner is reduced by 12 so both outlines
    // stay concentric.
    const auto faceCorner = corner - 12.0f;
    juce::Path face;
    face.addRoundedRectangle (faceArea, faceCorner);

    if (pressed)
    {
        // A radial glow from the face centre, reaching the edge colour 40 pixels above the face.
        juce::ColourGradient lit (Palette::lampLitCentre.brighter (0.1f), faceArea.getCentreX(), faceArea.getCentreY(),
                                  Palette::lampLitEdge, faceArea.getCentreX(), faceArea.getY() - 40.0f, true);
        g.setGradientFill (lit);
    }
    else
    {
        const auto top = hovered ? juce::Colour (0xff3b3566) : juce::Colour (0xff2d2950);
        const auto bottom = hovered ? juce::Colour (0xff242046) : juce::Colour (0xff1a1733);
        g.setGradientFill (juce::ColourGradient::vertical (top, faceArea.getY(), bottom, faceArea.getBottom()));
    }

    g.fillPath (face);

    // Upper edge catches the light unless the face is pushed in.
    juce::Path rim;
    rim.addRoundedRectangle (faceArea.reduced (1.5f), faceCorner - 1.5f);
    g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (pressed ? 0.10f : 0.22f), faceArea.getY(),
                                                       juce::Colours::transparentWhite, faceArea.getY() + 60.0f));
    g.strokePath (rim, juce::PathStrokeType (2.0f));

    if (pressed)
    {
        // The shade is clipped to the face. The saved state removes that clip before the ring is
        // stroked.
        const juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (face);
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::black.withAlpha (0.35f), faceArea.getY(),
                                                           juce::Colours::transparentBlack, faceArea.getY() + 30.0f));
        g.fillRect (faceArea);
    }

    // The ring is full accent when pressed, 70% when hovered and 18% when up. It is 3 pixels wide
    // when pressed and 2 otherwise.
    const auto ringColour = pressed ? Palette::accent : (hovered ? Palette::accent.withAlpha (0.7f) : Palette::accent.withAlpha (0.18f));
    g.setColour (ringColour);
    g.strokePath (face, juce::PathStrokeType (pressed ? 3.0f : 2.0f));

    const auto ink = pressed ? juce::Colour (0xff15122b) : (hovered ? Palette::text.brighter (0.15f) : Palette::text);

    // The icon is centred 58 pixels above the face centre. The label below starts 6 pixels under
    // the centre and is 60 pixels tall.
    const auto micArea = juce::Rectangle<float> (56.0f, 78.0f).withCentre ({ faceArea.getCentreX(), faceArea.getCentreY() - 58.0f });
    g.setColour (ink);
    g.fillPath (Shapes::microphone (micArea));

    auto label = TextStyles::brand (46.0f, juce::Justification::centred);
    label.colour = ink;
    label.tracking = 0.16f;
    captions.draw (g, "PUSH TO TALK", { faceArea.getX(), faceArea.getCentreY() + 6.0f, faceArea.getWidth(), 60.0f }, label);
}

void TalkButtonDrawer::drawStatus (juce::Graphics& g, State state, bool micOpen) const
{
    const auto pressed = state == State::down;
    // The face comes from faceAreaFor, so the 2-pixel drop of a pressed face also moves the
    // caption.
    const auto faceArea = faceAreaFor (state);
    const auto ink = pressed ? juce::Colour (0xff15122b) : Palette::text;

    // Drawn in the band's own picture, at the place it takes on the face.
    g.addTransform (juce::AffineTransform::translation (0.0f, -TalkButtonLayout::statusBand.getY()));

    auto status = TextStyles::hint (TalkButtonLayout::statusCaptionHeight, juce::Justification::centred);
    status.colour = pressed ? ink.withAlpha (0.8f) : Palette::mutedText;
    status.tracking = 0.3f;
    // The caption says what the microphone does, not what the face shows: a
    // button held while talk is off looks pressed and says muted.
    captions.draw (g, micOpen ? "MIC OPEN" : "MIC MUTED",
                   { faceArea.getX(), faceArea.getCentreY() + 74.0f, faceArea.getWidth(), 20.0f }, status);
}

// The face is 12 pixels inside the bezel, moved 2 pixels down when the button is down.
juce::Rectangle<float> TalkButtonDrawer::faceAreaFor (State state)
{
    return Layout::talkButtonFace.reduced (12.0f).translated (0.0f, state == State::down ? 2.0f : 0.0f);
}
