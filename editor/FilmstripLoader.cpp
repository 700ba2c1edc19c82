#include "editor/FilmstripLoader.h"

#include "editor/PngDecoder.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
    /** The worker thread and the receivers waiting for its images. Made on the
        message thread by the first request that misses the cache; deleted with
        the framework's other shutdown objects, which ends the worker. */
    class Loader final : private juce::DeletedAtShutdown
    {
    public:
        static Loader* getInstanceWithoutCreating() noexcept   { return instance; }

        static Loader& getInstance()
        {
            if (instance == nullptr)
                instance = new Loader();

            return *instance;
        }

        ~Loader() override
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                quitting = true;
            }

            // A decode under way stops before its next row; the wait is that short.
            cancelled = true;
            wakeUp.notify_all();

            if (worker.joinable())
                worker.join();

            instance = nullptr;
        }

        void request (const void* data, int size, FilmstripLoader::Receiver whenLoaded)
        {
            auto& waiting = receivers[data];
            waiting.push_back (std::move (whenLoaded));

            // One decode serves every request that arrives before its image does.
            if (waiting.size() > 1)
                return;

            {
                const std::lock_guard<std::mutex> lock (mutex);
                jobs.push_back ({ data, (size_t) juce::jmax (0, size) });

                if (! worker.joinable())
                    worker = std::thread ([this] { run(); });
            }

            wakeUp.notify_one();
        }

        bool isLoading (const void* data) const
        {
            return receivers.find (data) != receivers.end();
        }

    private:
        struct Job
        {
            const void* data;
            size_t size;
        };

        Loader()
        {
            // The image cache is a shutdown object too; made first, it is
            // deleted after this loader, so no image arrives after it has gone.
            // (Adding a null image only makes the cache exist.)
            juce::ImageCache::addImageToCache ({}, 0);
        }

        void run()
        {
            juce::Thread::setCurrentThreadName ("Varnock image loader");

            for (;;)
            {
                Job job {};

                {
                    std::unique_lock<std::mutex> lock (mutex);
                    wakeUp.wait (lock, [this] { return quitting || ! jobs.empty(); });

                    if (quitting)
                        return;

                    job = jobs.front();
                    jobs.pop_front();
                }

                auto outcome = PngDecoder::Outcome::failed;
                auto image = PngDecoder::decode (job.data, job.size, cancelled, outcome);

                if (outcome == PngDecoder::Outcome::cancelled)
                    return;

                // Another format, or a PNG that only the framework reads.
                if (outcome == PngDecoder::Outcome::unsupported)
                    image = juce::ImageFileFormat::loadFrom (job.data, job.size);

                if (cancelled)
                    return;

                const auto* data = job.data;

                // The message thread puts the image into the cache and hands it
                // on; the loader may have gone by the time this runs.
                juce::MessageManager::callAsync ([data, image]
                {
                    if (auto* loader = Loader::getInstanceWithoutCreating())
                        loader->deliver (data, image);
                });
            }
        }

        void deliver (const void* data, const juce::Image& decoded)
        {
            const auto found = receivers.find (data);

            if (found == receivers.end())
                return;

            const auto waiting = std::move (found->second);
            receivers.erase (found);

            if (! decoded.isValid())
                return;

            // The cache keeps one image per key: one that arrived meanwhile by
            // another way is the one handed out.
            const auto key = FilmstripLoader::cacheKeyFor (data);
            auto image = juce::ImageCache::getFromHashCode (key);

            if (! image.isValid())
            {
                image = decoded;
                juce::ImageCache::addImageToCache (image, key);
            }

            for (const auto& receiver : waiting)
                if (receiver != nullptr)
                    receiver (image);
        }

        static inline Loader* instance = nullptr;

        // Message thread only.
        std::map<const void*, std::vector<FilmstripLoader::Receiver>> receivers;

        // Shared with the worker.
        std::mutex mutex;
        std::condition_variable wakeUp;
        std::deque<Job> jobs;
        bool quitting = false;
        std::atomic<bool> cancelled { false };
        std::thread worker;

        JUCE_DECLARE_NON_COPYABLE (Loader)
    };
}

juce::int64 FilmstripLoader::cacheKeyFor (const void* data) noexcept
{
    return (juce::int64) (juce::pointer_sized_int) data;
}

juce::Image FilmstripLoader::getOrLoad (const void* data, int size, Receiver whenLoaded)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto cached = juce::ImageCache::getFromHashCode (cacheKeyFor (data));

    if (cached.isValid())
        return cached;

    Loader::getInstance().request (data, size, std::move (whenLoaded));
    return {};
}

bool FilmstripLoader::isLoading (const void* data)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto* loader = Loader::getInstanceWithoutCreating())
        return loader->isLoading (data);

    return false;
}
