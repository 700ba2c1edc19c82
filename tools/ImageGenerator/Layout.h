#pragma once

#include <juce_graphics/juce_graphics.h>

/** Where the editor places its controls, in window coordinates.

    The backgrounds are drawn at these coordinates (the catalogue scales them
    to the stored pixel size), so a caption drawn next to one of these
    rectangles ends up next to the control it names.
*/
namespace Layout
{
    using Box = juce::Rectangle<float>;

    inline constexpr float headerBottom = 66.0f;

    inline const Box settingsGear { 43.0f, 545.0f, 20.0f, 20.0f };

    namespace FunctionSelection
    {
        inline constexpr float width = 841.0f, height = 600.0f;
        inline const Box functionMenu { 376.0f, 23.0f, 214.0f, 32.0f };
        inline const Box micArea      { 395.0f, 200.0f, 400.0f, 352.0f };
        inline const Box outputArea   { 16.0f, 166.0f, 310.0f, 380.0f };
        inline const Box micLock      { 580.0f, 244.0f, 16.0f, 20.0f };
        inline const Box outputLock   { 210.0f, 244.0f, 16.0f, 20.0f };
    }

    namespace MicChannel
    {
        inline constexpr float width = 765.0f, height = 600.0f;
        inline const Box presetMenu    { 276.0f, 23.0f, 214.0f, 32.0f };
        inline const Box compactSwitch { 704.0f, 102.0f, 22.0f, 22.0f };
        inline constexpr float switchRowY = 98.0f, switchSize = 32.0f;
        inline constexpr float switchX[] { 39.0f, 208.0f, 359.0f, 497.0f };
        inline const Box talkButton    { 0.0f, 130.0f, 765.0f, 405.0f };
        inline const Box triggerMenu   { 256.0f, 540.0f, 254.0f, 32.0f };
    }

    namespace OutputChannel
    {
        inline constexpr float width = 452.0f, height = 600.0f;
        inline const Box presetMenu { 135.0f, 23.0f, 194.0f, 32.0f };
        inline const Box knob       { 51.0f, 60.0f, 350.0f, 350.0f };
        inline const Box valueBox   { 184.0f, 364.0f, 84.0f, 46.0f };
        inline const Box leftMeter  { 76.0f, 470.0f, 300.0f, 20.0f };
        inline const Box rightMeter { 76.0f, 495.0f, 300.0f, 20.0f };
    }

    namespace Compact
    {
        inline constexpr float width = 764.0f, height = 415.0f;
        inline const Box talkButton    { 19.0f, 10.0f, 726.0f, 394.0f };
        inline const Box compactSwitch { 722.0f, 20.0f, 20.0f, 20.0f };
    }

    namespace Settings
    {
        inline constexpr float width = 553.0f, height = 415.0f;
        inline const Box versionText  { 243.0f, 9.0f, 67.0f, 12.0f };
        inline const Box guideLink    { 210.0f, 22.0f, 134.0f, 12.0f };
        inline const Box toolTipsSwitch { 166.0f, 280.0f, 20.0f, 20.0f };
        inline const Box menuBarSwitch  { 166.0f, 304.0f, 20.0f, 20.0f };
        inline constexpr float switchLabelWidth = 170.0f;

        struct CreditList { float x, y, width; int lines; };
        inline constexpr CreditList creditLists[] { { 24.0f, 73.0f, 200.0f, 2 }, { 24.0f, 142.0f, 200.0f, 2 },
                                                    { 24.0f, 214.0f, 200.0f, 9 }, { 180.0f, 73.0f, 200.0f, 6 } };
        inline constexpr float creditLineSpacing = 20.0f;
    }

    /** The talk button's face within its own image, in the button's
        coordinates (765 x 405); its corners stay clear so that the compact
        view's switch, which overlaps the button's bounds, sits on the backdrop.
    */
    inline const Box talkButtonFace { 30.0f, 20.0f, 705.0f, 365.0f };
    inline constexpr float talkButtonCorner = 64.0f;
}
