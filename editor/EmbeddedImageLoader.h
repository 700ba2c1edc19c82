#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Brings large embedded images into the framework's image cache, decoded
    on a worker thread ahead of the moment they are needed.

    The image is the one `juce::ImageCache::getFromMemory` would give for the
    same data, held in the cache under the same key, so anything that asks the
    cache for it later gets the same one image. Decodes run one after another
    on one worker thread of its own; nothing it delivers reaches a receiver
    that has gone in the meantime. At shutdown the worker gives up a decode
    between two rows and is joined; so it is, before the static objects it
    uses go, when the process ends by exit() or the library is unloaded with
    instances still loaded, and no worker starts after that. */
namespace EmbeddedImageLoader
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

    /** Message thread only. Asks for a decode that nobody waits for: the image
        is in the cache when it is next needed. */
    void preload (const void* data, int size);

    /** Message thread only: the image, now. From the cache when it is there;
        otherwise the worker's decode of it, waited for when it is under way and
        taken out of the queue and done here when it has not started. The
        receivers still waiting for it are handed it before this returns; a
        null image when it does not decode. */
    juce::Image getNow (const void* data, int size);

    /** Message thread only: true while a decode of this data has been asked for
        and its image has not yet been handed to its receivers. */
    bool isLoading (const void* data);

    /** The image cache's key for embedded data, as `juce::ImageCache::getFromMemory` uses it. */
    juce::int64 cacheKeyFor (const void* data) noexcept;
}
