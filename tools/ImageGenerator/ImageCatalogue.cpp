/*
 * Builds the list of every embedded image, each with its resource name, pixel size and a painting
 * function bound to one of the member drawers. Most entries go through addDoubled, which scales
 * the Graphics by two so painters work in display units at half the pixel size. Small icons and
 * switches go through addInPixels, which passes the full pixel area instead. The knob filmstrip is
 * added directly, because its drawer fills the whole strip image itself. Every painting function
 * captures this, so the catalogue must outlive any use of its entries.
 */
#include "ImageCatalogue.h"

// The drawers are constructed in the initialiser list, before any entry is created that calls
// them.
ImageCatalogue::ImageCatalogue (const CaptionPainter& captions, WorkerPool& workers)
    : backgrounds (captions),
      settingsWindow (captions),
      talkButton (captions),
      knob (captions, workers)
{
    // Sizes are in pixels; a doubled image is shown at half that size, so 1682 × 1200 becomes 841
    // × 600 display units.
    addDoubled ("backgroundInstantiate", 1682, 1200, [this] (auto& g) { backgrounds.drawFunctionSelection (g); });
    addDoubled ("backgroundMicChannel", 1530, 1200, [this] (auto& g) { backgrounds.drawMicChannel (g); });
    addDoubled ("backgroundOutputChannel", 904, 1200, [this] (auto& g) { backgrounds.drawOutputChannel (g); });
    addDoubled ("backgroundCompact", 1528, 830, [this] (auto& g) { backgrounds.drawCompact (g); });

    using ButtonState = TalkButtonDrawer::State;
    // The three button states share one size, so one image can replace another in the same place.
    addDoubled ("buttonUp", 1530, 810, [this] (auto& g) { talkButton.draw (g, ButtonState::up); });
    addDoubled ("buttonHover", 1530, 810, [this] (auto& g) { talkButton.draw (g, ButtonState::hover); });
    addDoubled ("buttonDown", 1530, 810, [this] (auto& g) { talkButton.draw (g, ButtonState::down); });
    // Status strips pair a button state with an open flag; the held-but-muted strip uses the down
    // state with false.
    addDoubled ("buttonStatusMuted", 1530, 80, [this] (auto& g) { talkButton.drawStatus (g, ButtonState::up, false); });
    addDoubled ("buttonStatusOpen", 1530, 80, [this] (auto& g) { talkButton.drawStatus (g, ButtonState::down, true); });
    addDoubled ("buttonStatusMutedHeld", 1530, 80, [this] (auto& g) { talkButton.drawStatus (g, ButtonState::down, false); });

    // Frames are stacked in one column, so the height is the frame size times the number of
    // frames; the drawer receives the raw image with no doubling.
    entries.push_back ({ "knobFilmstripCustom", KnobFilmstripDrawer::frameSize, KnobFilmstripDrawer::frameSize * KnobFilmstripDrawer::numFrames,
                         [this] (juce::Image& strip) { knob.draw (strip); } });

    addDoubled ("settingsWindow", 1106, 830, [this] (auto& g) { settingsWindow.draw (g); });

    using Mark = MenuFaceDrawer::LeftMark;
    addInPixels ("backgroundDropdownsAll", 461, 551, [this] (auto& g, auto area) { menus.drawPopupBackground (g, area); });
    // The closed-menu size is passed in display units, half the pixel size: 428 × 64 pixels is
    // drawn as 214 × 32.
    addDoubled ("selectFunctionDropdownMic", 428, 64, [this] (auto& g) { menus.drawClosedMenu (g, { 214.0f, 32.0f }, Mark::none); });
    addDoubled ("presetMenuMic", 428, 64, [this] (auto& g) { menus.drawClosedMenu (g, { 214.0f, 32.0f }, Mark::presetList); });
    addDoubled ("selectFunctionDropdownOutput", 388, 64, [this] (auto& g) { menus.drawClosedMenu (g, { 194.0f, 32.0f }, Mark::none); });
    addDoubled ("presetMenuOutput", 388, 64, [this] (auto& g) { menus.drawClosedMenu (g, { 194.0f, 32.0f }, Mark::presetList); });
    addDoubled ("selectTriggerDropdown", 508, 64, [this] (auto& g) { menus.drawClosedMenu (g, { 254.0f, 32.0f }, Mark::sourceDot); });

    // For pixel images the area is the whole image, here 64 × 64.
    addInPixels ("switchOn", 64, 64, [this] (auto& g, auto area) { switches.drawLampSwitch (g, area, true); });
    addInPixels ("switchOff", 64, 64, [this] (auto& g, auto area) { switches.drawLampSwitch (g, area, false); });
    addInPixels ("switchCantUse", 48, 48, [this] (auto& g, auto area) { switches.drawBarredSwitch (g, area); });
    addInPixels ("compactModeSwitchOn", 44, 44, [this] (auto& g, auto area) { switches.drawCompactSwitch (g, area, true); });
    addInPixels ("compactModeSwitchOff", 44, 44, [this] (auto& g, auto area) { switches.drawCompactSwitch (g, area, false); });

    addInPixels ("locked", 40, 40, [this] (auto& g, auto area) { icons.drawLock (g, area, true); });
    addInPixels ("unlocked", 40, 40, [this] (auto& g, auto area) { icons.drawLock (g, area, false); });
    addInPixels ("lockedYellow", 37, 44, [this] (auto& g, auto area) { icons.drawWarningLock (g, area); });
    addInPixels ("cursorNo", 16, 16, [this] (auto& g, auto area) { icons.drawRefusalCursor (g, area); });
    addInPixels ("settingsButton", 50, 50, [this] (auto& g, auto area) { icons.drawSettingsGear (g, area); });

    // As with the menus, the box size passed is half the image's pixel size.
    addDoubled ("midiTriggerInputWindow", 160, 64, [this] (auto& g) { inputWindows.drawEntryBox (g, { 80.0f, 32.0f }); });
    addDoubled ("keyboardTriggerInputWindow", 228, 64, [this] (auto& g) { inputWindows.drawKeyBox (g, { 114.0f, 32.0f }); });
    // Unlike the other input windows, the value box is painted directly in pixels.
    addInPixels ("dbInputWindow", 160, 60, [this] (auto& g, auto area) { inputWindows.drawValueBox (g, area); });
}

void ImageCatalogue::addDoubled (const juce::String& name, int width, int height, std::function<void (juce::Graphics&)> paint)
{
    // The painter is moved into the closure, and a new Graphics is made for each image it paints;
    // after scale (2), one display unit covers two pixels.
    entries.push_back ({ name, width, height, [drawInDisplayUnits = std::move (paint)] (juce::Image& image)
                         {
                             juce::Graphics g (image);
                             g.addTransform (juce::AffineTransform::scale (2.0f));
                             drawInDisplayUnits (g);
                         } });
}

void ImageCatalogue::addInPixels (const juce::String& name, int width, int height,
                                  std::function<void (juce::Graphics&, juce::Rectangle<float>)> paint)
{
    // The area is worked out once when the entry is added and captured by value, so every paint
    // call gets the same full-image rectangle.
    const auto area = juce::Rectangle<int> (width, height).toFloat();
    entries.push_back ({ name, width, height, [area, drawInPixels = std::move (paint)] (juce::Image& image)
                         {
                             juce::Graphics g (image);
                             drawInPixels (g, area);
                         } });
}
