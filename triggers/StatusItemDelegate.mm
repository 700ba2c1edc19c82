#include "triggers/MenuBarStatusIcon.h"

#if JUCE_MAC

#include "BinaryData.h"

#import <AppKit/AppKit.h>

namespace
{
    constexpr CGFloat imageSizeInPoints = 18.0;

    /** Returns an owned (+1) image, or nil when the bytes are no image. */
    NSImage* createStatusImage (const char* data, int size)
    {
        NSData* const bytes = [NSData dataWithBytes: data length: (NSUInteger) size];
        NSImage* const image = [[NSImage alloc] initWithData: bytes];

        if (image != nil)
            [image setSize: NSMakeSize (imageSizeInPoints, imageSizeInPoints)];

        return image;
    }

    /** Owns one square status-bar item and its two images; references are
        managed by hand because the project does not assume ARC. */
    class AppKitStatusItemDelegate final : public StatusItemDelegate
    {
    public:
        AppKitStatusItemDelegate()
            : switchOnImage  (createStatusImage (BinaryData::switchOn_png,  BinaryData::switchOn_pngSize)),
              switchOffImage (createStatusImage (BinaryData::switchOff_png, BinaryData::switchOff_pngSize))
        {
            // The status bar keeps the item it returns, but not for us: it is
            // retained so that it outlives any autorelease pool.
            statusItem = [[[NSStatusBar systemStatusBar] statusItemWithLength: NSSquareStatusItemLength] retain];

            if (statusItem != nil)
            {
                [[statusItem button] setImage: switchOffImage];
                [statusItem setVisible: NO];
            }
        }

        ~AppKitStatusItemDelegate() override
        {
            if (statusItem != nil)
            {
                [[NSStatusBar systemStatusBar] removeStatusItem: statusItem];
                [statusItem release];
            }

            [switchOnImage release];
            [switchOffImage release];
        }

        bool isComplete() const
        {
            return statusItem != nil && switchOnImage != nil && switchOffImage != nil;
        }

        void setIconState (bool on) override
        {
            [[statusItem button] setImage: on ? switchOnImage : switchOffImage];
        }

        void showIcon() override    { [statusItem setVisible: YES]; }
        void hideIcon() override    { [statusItem setVisible: NO]; }

    private:
        NSImage* const switchOnImage;
        NSImage* const switchOffImage;
        NSStatusItem* statusItem = nil;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppKitStatusItemDelegate)
    };
}

std::unique_ptr<StatusItemDelegate> createPlatformStatusItemDelegate()
{
    JUCE_AUTORELEASEPOOL
    {
        auto item = std::make_unique<AppKitStatusItemDelegate>();

        if (item->isComplete())
            return item;
    }

    return nullptr;
}

#endif
