#pragma once

#include <juce_graphics/juce_graphics.h>

/** Outlines and surface finishes shared by several image families, so that
    panels, sockets and icons look alike wherever they appear.
*/
namespace Shapes
{
    /** The dark gradient every window and the compact view sit on. */
    void fillBackdrop (juce::Graphics& g, juce::Rectangle<float> area);

    /** A surface that stands out of the backdrop: gradient face, lit upper edge, dark rim. */
    void drawRaisedPanel (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize);

    /** A surface sunk into the backdrop, for wells that controls are placed in. */
    void drawRecess (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize);

    /** A horizontal hairline with a faint highlight under it. */
    void drawRule (juce::Graphics& g, float x1, float x2, float y, float thickness);

    /** A round, lit or unlit lamp set in a dark bezel that fills the area. */
    void drawLamp (juce::Graphics& g, juce::Rectangle<float> area, bool lit);

    juce::Path chevron (juce::Point<float> centre, float halfWidth);
    juce::Path padlock (juce::Rectangle<float> area, bool open);
    juce::Path gear (juce::Point<float> centre, float outerRadius, int teeth);
    juce::Path microphone (juce::Rectangle<float> area);
    juce::Path speaker (juce::Rectangle<float> area);
}
