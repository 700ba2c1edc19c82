#pragma once

#include <juce_graphics/juce_graphics.h>

/** The colours every generated image is painted with.

    The plug-in's look-and-feels colour their own text with the same text and
    accent values, so what the images carry must match them exactly.
*/
namespace Palette
{
    inline const juce::Colour text       { 0xffbfbade };  // captions, icons
    inline const juce::Colour accent     { 0xffe5ba40 };  // highlights, warnings
    inline const juce::Colour mutedText  { 0xff8a86ad };  // secondary captions

    inline const juce::Colour backdropTop    { 0xff1d1a30 };
    inline const juce::Colour backdropBottom { 0xff100e1a };
    inline const juce::Colour headerBand     { 0xff15131f };
    inline const juce::Colour rule           { 0xff363159 };

    inline const juce::Colour panelTop    { 0xff2a2645 };
    inline const juce::Colour panelBottom { 0xff1c1930 };
    inline const juce::Colour panelEdge   { 0xff433d6b };
    inline const juce::Colour panelSheen  { 0x26ffffff };

    inline const juce::Colour recess     { 0xff0b0a13 };
    inline const juce::Colour recessEdge { 0xff2c2848 };

    inline const juce::Colour bezelLight { 0xff4a4570 };
    inline const juce::Colour bezelDark  { 0xff0f0d19 };

    // The lamp colours are also read by the host's status bar icon, which
    // expects a violet glow when lit and a near-black violet when not.
    inline const juce::Colour lampLitCentre   { 0xff8d7af8 };
    inline const juce::Colour lampLitEdge     { 0xff4f3fb8 };
    inline const juce::Colour lampUnlitCentre { 0xff241f3c };
    inline const juce::Colour lampUnlitEdge   { 0xff14111f };

    inline const juce::Colour unavailable { 0xff4a4758 };
    inline const juce::Colour refusal     { 0xffe0564c };
    inline const juce::Colour shadow      { 0x99000000 };
}
