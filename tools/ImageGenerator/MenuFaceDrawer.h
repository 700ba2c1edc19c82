#pragma once

#include <juce_graphics/juce_graphics.h>

/** Draws the closed faces of the drop-down and preset menus and the
    background of their pop-up lists. The menus draw their own text over
    these faces, so the faces carry only the frame, a chevron and, where the
    text leaves room, a small mark on the left.
*/
class MenuFaceDrawer
{
public:
    enum class LeftMark { none, sourceDot, presetList };

    MenuFaceDrawer() = default;

    /** A closed menu face in the menu's own coordinates. */
    void drawClosedMenu (juce::Graphics& g, juce::Rectangle<float> area, LeftMark mark) const;

    /** The pop-up list background, in pixels; it is stretched to whatever size the list has. */
    void drawPopupBackground (juce::Graphics& g, juce::Rectangle<float> area) const;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MenuFaceDrawer)
};
