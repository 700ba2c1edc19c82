#pragma once

#include "triggers/MenuBarStatusIcon.h"

#include <memory>

/** A status item that shows nothing and records what is done to it.
    Every item made by one installed factory writes into the same Log, so a
    test sees the whole history even after the items are gone. */
class RecordingStatusItem final : public StatusItemDelegate
{
public:
    struct Log
    {
        int created = 0;
        int destroyed = 0;
        int showCalls = 0;
        int hideCalls = 0;
        int stateCalls = 0;
        bool visible = false;   // an existing item is on screen
        bool iconOn = false;    // the last image the current item was given

        /** Set it to make the factory fail, as a desktop without a tray does. */
        bool failCreation = false;

        int liveItems() const    { return created - destroyed; }
    };

    explicit RecordingStatusItem (std::shared_ptr<Log> logToWrite)
        : log (std::move (logToWrite))
    {
        ++log->created;
        log->visible = false;
        log->iconOn = false;
    }

    ~RecordingStatusItem() override
    {
        ++log->destroyed;
        log->visible = false;
    }

    void setIconState (bool on) override    { ++log->stateCalls; log->iconOn = on; }
    void showIcon() override                { ++log->showCalls; log->visible = true; }
    void hideIcon() override                { ++log->hideCalls; log->visible = false; }

    /** Makes the icon create recording items from now on; returns their log. */
    static std::shared_ptr<Log> install (MenuBarStatusIcon& icon = MenuBarStatusIcon::getInstance())
    {
        auto log = std::make_shared<Log>();

        icon.setDelegateFactory ([log]() -> std::unique_ptr<StatusItemDelegate>
        {
            if (log->failCreation)
                return nullptr;

            return std::make_unique<RecordingStatusItem> (log);
        });

        return log;
    }

private:
    const std::shared_ptr<Log> log;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecordingStatusItem)
};
