/*
 * Paints the switch images: a lit or unlit lamp, a barred lamp, and the square compact-view
 * switch. The lamp passes straight through to Shapes::drawLamp. The other two size every layer as
 * a fraction of the area, so they scale with the image they fill.
 */
#include "SwitchDrawer.h"
#include "Palette.h"
#include "Shapes.h"

void SwitchDrawer::drawLampSwitch (juce::Graphics& g, juce::Rectangle<float> area, bool on) const
{
    Shapes::drawLamp (g, area, on);
}

void SwitchDrawer::drawBarredSwitch (juce::Graphics& g, juce::Rectangle<float> area) const
{
    // The same 2% bezel inset as the lamp, so the barred switch matches it in size.
    const auto bezel = area.reduced (area.getWidth() * 0.02f);

    g.setColour (Palette::unavailable.darker (0.4f));
    g.fillEllipse (bezel);
    g.setColour (juce::Colours::black.withAlpha (0.6f));
    g.drawEllipse (bezel.reduced (0.5f), 1.0f);

    const auto glass = bezel.reduced (bezel.getWidth() * 0.18f);
    g.setColour (Palette::unavailable.darker (0.8f));
    g.fillEllipse (glass);

    const auto inset = glass.getWidth() * 0.2f;
    g.setColour (Palette::unavailable.brighter (0.3f));
    // A diagonal from bottom-left to top-right, inset 20% of the glass width at each end, with a
    // thickness of 10% of the glass.
    g.drawLine ({ glass.getX() + inset, glass.getBottom() - inset, glass.getRight() - inset, glass.getY() + inset },
                glass.getWidth() * 0.1f);
}

void SwitchDrawer::drawCompactSwitch (juce::Graphics& g, juce::Rectangle<float> area, bool on) const
{
    // Sizes are set on a 22-unit grid. At 44 pixels wide the unit is 2: a bezel inset of 1, a
    // corner of 10, a face inset of 5 and a face corner of 5, so the two outlines stay concentric.
    const auto unit = area.getWidth() / 22.0f;
    const auto bezel = area.reduced (0.5f * unit);
    const auto corner = 5.0f * unit;

    g.setGradientFill (juce::ColourGradient::vertical (Palette::bezelLight, bezel.getY(), Palette::bezelDark, bezel.getBottom()));
    g.fillRoundedRectangle (bezel, corner);
    g.setColour (juce::Colours::black.withAlpha (0.7f));
    g.drawRoundedRectangle (bezel.reduced (0.5f), corner, unit * 0.8f);

    const auto face = bezel.reduced (2.5f * unit);

    if (on)
        g.setGradientFill (juce::ColourGradient (Palette::lampLitCentre, face.getCentreX(), face.getCentreY(),
                                                 Palette::lampLitEdge, face.getCentreX(), face.getY() - unit, true));
    else
        g.setColour (Palette::lampUnlitCentre);

    g.fillRoundedRectangle (face, corner - 2.5f * unit);

    // When on, the window is reduced by 30% on each side; when off, by 14%. It is drawn as an
    // outline plus a filled 2-unit strip along its top.
    const auto window = on ? face.reduced (face.getWidth() * 0.3f) : face.reduced (face.getWidth() * 0.14f);
    g.setColour (on ? juce::Colour (0xff15122b) : Palette::text);
    g.drawRoundedRectangle (window, unit, unit * 1.2f);
    g.fillRect (window.withHeight (unit * 2.0f));
}
