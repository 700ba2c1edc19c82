#pragma once

#include "CaptionPainter.h"
#include "IconDrawer.h"
#include "InputWindowDrawer.h"
#include "KnobFilmstripDrawer.h"
#include "MenuFaceDrawer.h"
#include "ScreenBackgrounds.h"
#include "SettingsWindowDrawer.h"
#include "SwitchDrawer.h"
#include "TalkButtonDrawer.h"

#include <functional>
#include <vector>

/** Every image the plug-in embeds: its resource name, its size in pixels and
    how to paint it.
*/
class ImageCatalogue
{
public:
    struct Entry
    {
        juce::String name;
        int width = 0;
        int height = 0;
        std::function<void (juce::Image&)> paint;   // given a cleared ARGB image of the entry's size
    };

    ImageCatalogue (const CaptionPainter& captions, WorkerPool& workers);

    const std::vector<Entry>& getEntries() const noexcept   { return entries; }

private:
    /** Adds an image that is shown at half its pixel size: the painter works in
        display units and the catalogue doubles everything it draws.
    */
    void addDoubled (const juce::String& name, int width, int height, std::function<void (juce::Graphics&)> paint);

    /** Adds an image whose painter works directly in pixels. */
    void addInPixels (const juce::String& name, int width, int height, std::function<void (juce::Graphics&, juce::Rectangle<float>)> paint);

    ScreenBackgrounds backgrounds;
    SettingsWindowDrawer settingsWindow;
    TalkButtonDrawer talkButton;
    KnobFilmstripDrawer knob;
    MenuFaceDrawer menus;
    SwitchDrawer switches;
    IconDrawer icons;
    InputWindowDrawer inputWindows;

    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageCatalogue)
};
