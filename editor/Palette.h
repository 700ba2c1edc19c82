#pragma once

#include <juce_graphics/juce_graphics.h>

/** The program's own colour IDs, shared by every look-and-feel of the editor.
    The IDs lie outside the framework's colour ID ranges so they never shadow
    one of its colours. */
namespace Palette
{
    enum ColourIds
    {
        accentColourId   = 0x2340000,
        mainTextColourId = 0x2340002
    };

    inline const juce::Colour accentColour   { 0xffe5ba40 };
    inline const juce::Colour mainTextColour { 0xffbfbade };
}
