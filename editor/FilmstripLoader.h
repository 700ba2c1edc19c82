#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Brings a large embedded image into the framework's image cache without
    decoding it on the message thread.

    The image is the one `juce::ImageCache::getFromMemory` would give for the
    same data, held in the cache under the same key, so anything that asks the
    cache for it later gets the same one image. A decode runs on one worker
    thread of its own; the message thread never waits for it, and nothing it
    delivers reaches a receiver that has gone in the meantime. At shutdown the
    worker gives up a decode between two rows and is joined. */
namespace FilmstripLoader
{
    using Receiver = std::function<void (const juce::Image&)>;

    /** Message thread only. When the image cache holds the image, returns it at
        once and never calls `whenLoaded`. Otherwise returns a null image and
        decodes the data on the worker thread (one decode for any number of
        requests of the same data); once the image is in the cache, `whenLoaded`
        is called with it on the message thread. A receiver that captures a
        `juce::Component::SafePointer` and checks it is safe to leave behind: a
        receiver is never called after shutdown, and never when the decode
        failed. */
    juce::Image getOrLoad (const void* data, int size, Receiver whenLoaded);

    /** Message thread only: true while a decode of this data has been asked for
        and its image has not yet been handed to its receivers. */
    bool isLoading (const void* data);

    /** The image cache's key for embedded data, as `juce::ImageCache::getFromMemory` uses it. */
    juce::int64 cacheKeyFor (const void* data) noexcept;
}
