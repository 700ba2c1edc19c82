#pragma once

#include "CaptionPainter.h"
#include "Palette.h"

/** The handful of text treatments used across the images, in window units
    (the catalogue doubles them together with everything else).
*/
namespace TextStyles
{
    inline CaptionPainter::Style brand (float height, juce::Justification justification = juce::Justification::centredLeft)
    {
        return { height, Palette::text, justification, 0.24f, 0.035f, 1 };
    }

    /** Names a control; sits right next to it. */
    inline CaptionPainter::Style caption (float height = 13.0f, juce::Justification justification = juce::Justification::centredLeft)
    {
        return { height, Palette::text, justification, 0.10f, 0.02f, 1 };
    }

    /** Heads a group of controls or a list; set in the accent colour. */
    inline CaptionPainter::Style heading (float height = 11.0f, juce::Justification justification = juce::Justification::centredLeft)
    {
        return { height, Palette::accent, justification, 0.18f, 0.025f, 1 };
    }

    /** Explains a control in a few quiet words. */
    inline CaptionPainter::Style hint (float height = 10.0f, juce::Justification justification = juce::Justification::centredLeft,
                                       int maxLines = 1)
    {
        return { height, Palette::mutedText, justification, 0.03f, 0.0f, maxLines };
    }
}
