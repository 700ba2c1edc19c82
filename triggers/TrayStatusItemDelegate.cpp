#include "triggers/MenuBarStatusIcon.h"

#if JUCE_LINUX || JUCE_BSD

#include "BinaryData.h"

#include <juce_gui_extra/juce_gui_extra.h>

// Xlib's macros (None, Bool, Status...) would clash with JUCE's names, so it
// comes after every JUCE header.
#include <X11/Xlib.h>

namespace
{
    /** Opening a connection now and then fails once and then works, which
        is why JUCE retries its own too. */
    Display* openDisplay()
    {
        for (int attempt = 0; attempt < 2; ++attempt)
            if (auto* const display = XOpenDisplay (nullptr))
                return display;

        return nullptr;
    }

    /** JUCE maps its tray window as a plain desktop window when nothing docks
        it, so the item is only made when a tray manager owns the selection. */
    bool desktopHasSystemTray()
    {
        auto* const display = openDisplay();

        if (display == nullptr)
            return false;

        const auto selectionName = "_NET_SYSTEM_TRAY_S" + juce::String (DefaultScreen (display));
        const auto selection = XInternAtom (display, selectionName.toRawUTF8(), False);
        const auto hasOwner = XGetSelectionOwner (display, selection) != 0;

        XCloseDisplay (display);
        return hasOwner;
    }

    juce::Image loadEmbeddedImage (const char* data, int size)
    {
        return juce::ImageFileFormat::loadFrom (data, (size_t) size);
    }

    /** The tray window: draws the lamp scaled to whatever size the tray gives it. */
    class TrayLamp final : public juce::SystemTrayIconComponent
    {
    public:
        TrayLamp (juce::Image onImage, juce::Image offImage)
            : switchOnImage (std::move (onImage)),
              switchOffImage (std::move (offImage))
        {
            setSize (iconSize, iconSize);

            // The base class puts a window on the desktop at once; none may
            // exist until the lamp is shown.
            removeFromDesktop();
        }

        void setLit (bool shouldBeLit)
        {
            if (lit == shouldBeLit)
                return;

            lit = shouldBeLit;
            repaint();
        }

        bool isDocked() const    { return isOnDesktop(); }

        /** Each dock makes a new window and asks the tray to embed it. */
        void dock()
        {
            setIconImage (currentImage(), {});
        }

        /** Destroying the window is what makes every tray drop the icon; a
            merely unmapped one leaves an empty slot in some trays. */
        void undock()
        {
            removeFromDesktop();
        }

        void paint (juce::Graphics& g) override
        {
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (currentImage(), getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
        }

    private:
        static constexpr int iconSize = 22;

        const juce::Image& currentImage() const    { return lit ? switchOnImage : switchOffImage; }

        const juce::Image switchOnImage, switchOffImage;
        bool lit = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrayLamp)
    };

    class TrayStatusItemDelegate final : public StatusItemDelegate
    {
    public:
        TrayStatusItemDelegate (juce::Image onImage, juce::Image offImage)
            : lamp (std::move (onImage), std::move (offImage))
        {
        }

        void setIconState (bool on) override
        {
            // Only repaints: the lamp is set on every change of talk, and
            // docking again each time would make the tray churn.
            lamp.setLit (on);
        }

        void showIcon() override
        {
            if (! lamp.isDocked())
                lamp.dock();
        }

        void hideIcon() override
        {
            lamp.undock();
        }

    private:
        TrayLamp lamp;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrayStatusItemDelegate)
    };
}

std::unique_ptr<StatusItemDelegate> createPlatformStatusItemDelegate()
{
    if (! desktopHasSystemTray())
        return nullptr;

    auto onImage  = loadEmbeddedImage (BinaryData::switchOn_png,  BinaryData::switchOn_pngSize);
    auto offImage = loadEmbeddedImage (BinaryData::switchOff_png, BinaryData::switchOff_pngSize);

    // The tray docks nothing for an invalid image, so such an item could never be seen.
    if (! onImage.isValid() || ! offImage.isValid())
        return nullptr;

    return std::make_unique<TrayStatusItemDelegate> (std::move (onImage), std::move (offImage));
}

#elif ! JUCE_MAC

// Platforms without a backend of their own show no item.
std::unique_ptr<StatusItemDelegate> createPlatformStatusItemDelegate()
{
    return nullptr;
}

#endif
