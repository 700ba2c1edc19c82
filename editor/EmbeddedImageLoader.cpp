#include "editor/EmbeddedImageLoader.h"

#include "editor/PngDecoder.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
    class Loader;

    /** The loader of the moment and whether the process has begun to end.
        Made once, with the EndOfProcess that watches over it, and deleted by
        that only when the framework has shut down first (a normal quit, or the
        library unloaded): after exit() a message thread may still run and look
        at it while the static objects go, so it then stays. */
    struct Lifetime
    {
        std::mutex lock;
        Loader* loader = nullptr;
        bool processEnding = false;

        static Lifetime*& instance();

        static Lifetime& get()
        {
            auto*& lifetime = instance();

            // Only a caller after the end of a clean shutdown finds none.
            if (lifetime == nullptr)
            {
                lifetime = new Lifetime();
                lifetime->processEnding = true;
            }

            return *lifetime;
        }
    };

    /** Stops the worker when the process ends without the framework having
        shut down (a host that calls exit() with instances still loaded), or
        when the library is unloaded so: the framework's shutdown objects are
        never deleted then, and the worker would run on into the static objects
        that go. Static objects are destroyed in the reverse order of their
        making; this one is made before the worker starts and after every
        static object a decode uses, so it goes first. The loader itself stays,
        for a message thread that may still run. */
    class EndOfProcess
    {
    public:
        /** Called once, as the lifetime is made. */
        static void makeSureItExists()
        {
            static EndOfProcess endOfProcess;
        }

        ~EndOfProcess();

    private:
        EndOfProcess()
        {
            // What a decode makes: an image and the property the framework's
            // reader gives it, whose name is an identifier from the framework's
            // static pool. Then the framework's static list of image formats,
            // which takes what our decoder leaves.
            juce::Image onePixel (juce::Image::ARGB, 1, 1, false);
            onePixel.getProperties()->set ("originalImageHadAlpha", true);

            juce::MemoryInputStream nothing (nullptr, 0, false);
            juce::ImageFileFormat::findImageFormatForStream (nothing);
        }

        JUCE_DECLARE_NON_COPYABLE (EndOfProcess)
    };

    /** The worker thread and the receivers waiting for its images. Made on the
        message thread by the first request that misses the cache; deleted with
        the framework's other shutdown objects, which ends the worker. When the
        process ends without that, EndOfProcess ends the worker and this stays. */
    class Loader final : private juce::DeletedAtShutdown
    {
    public:
        static Loader* getInstanceWithoutCreating()
        {
            auto& lifetime = Lifetime::get();
            const std::lock_guard<std::mutex> lock (lifetime.lock);
            return lifetime.loader;
        }

        static Loader& getInstance()
        {
            auto& lifetime = Lifetime::get();
            const std::lock_guard<std::mutex> lock (lifetime.lock);

            if (lifetime.loader == nullptr)
            {
                // Once the process ends, what is asked for is decoded on the
                // message thread when it is needed, and never by a worker.
                lifetime.loader = new Loader (lifetime.processEnding);
            }

            return *lifetime.loader;
        }

        ~Loader() override
        {
            auto& lifetime = Lifetime::get();
            const std::lock_guard<std::mutex> lock (lifetime.lock);
            stopWorker();
            lifetime.loader = nullptr;
        }

        /** Ends the worker for good: it gives up a decode under way before its
            next row, so the wait is that short. Call with the lifetime's lock held. */
        void stopWorker()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                quitting = true;
            }

            cancelled = true;
            wakeUp.notify_all();

            if (worker.joinable())
                worker.join();
        }

        void request (const void* data, int size, EmbeddedImageLoader::Receiver whenLoaded)
        {
            auto& waiting = receivers[data];
            waiting.push_back (std::move (whenLoaded));

            // One decode serves every request that arrives before its image does.
            if (waiting.size() > 1)
                return;

            {
                const std::lock_guard<std::mutex> lock (mutex);
                jobs.push_back ({ data, (size_t) juce::jmax (0, size) });

                if (! worker.joinable() && ! quitting)
                    worker = std::thread ([this] { run(); });
            }

            wakeUp.notify_one();
        }

        bool isLoading (const void* data) const
        {
            return receivers.find (data) != receivers.end();
        }

        juce::Image getNow (const void* data, int size)
        {
            juce::Image image;
            bool decodeHere = true;

            {
                std::unique_lock<std::mutex> lock (mutex);

                const auto queued = std::find_if (jobs.begin(), jobs.end(), [data] (const Job& job) { return job.data == data; });

                if (queued != jobs.end())
                {
                    jobs.erase (queued);
                }
                else if (current == data || finished.find (data) != finished.end())
                {
                    // A decode of a few tens of milliseconds at most, which
                    // the message thread would otherwise do itself.
                    jobDone.wait (lock, [this, data] { return current != data; });

                    if (const auto found = finished.find (data); found != finished.end())
                    {
                        image = found->second;
                        finished.erase (found);
                        decodeHere = false;
                    }
                }
            }

            if (decodeHere)
                image = decode ({ data, (size_t) juce::jmax (0, size) }, neverCancelled);

            return deliver (data, image);
        }

    private:
        struct Job
        {
            const void* data;
            size_t size;
        };

        explicit Loader (bool processEnding) : quitting (processEnding)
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
                    current = job.data;
                }

                const auto image = decode (job, cancelled);

                {
                    const std::lock_guard<std::mutex> lock (mutex);
                    current = nullptr;

                    if (! cancelled)
                        finished[job.data] = image;
                }

                jobDone.notify_all();

                if (cancelled)
                    return;

                const auto* data = job.data;

                // The message thread puts the image into the cache and hands it
                // on, unless it has taken it already; the loader may have gone
                // by the time this runs.
                juce::MessageManager::callAsync ([data]
                {
                    if (auto* loader = Loader::getInstanceWithoutCreating())
                        loader->deliverFinished (data);
                });
            }
        }

        static juce::Image decode (const Job& job, const std::atomic<bool>& cancelFlag)
        {
            auto outcome = PngDecoder::Outcome::failed;
            auto image = PngDecoder::decode (job.data, job.size, cancelFlag, outcome);

            // Another format, or a PNG that only the framework reads.
            if (outcome == PngDecoder::Outcome::unsupported)
                image = juce::ImageFileFormat::loadFrom (job.data, job.size);

            return image;
        }

        void deliverFinished (const void* data)
        {
            juce::Image image;

            {
                const std::lock_guard<std::mutex> lock (mutex);
                const auto found = finished.find (data);

                if (found == finished.end())
                    return;

                image = found->second;
                finished.erase (found);
            }

            deliver (data, image);
        }

        /** Puts the image into the cache and hands it to its receivers; returns
            the cached one. */
        juce::Image deliver (const void* data, const juce::Image& decoded)
        {
            std::vector<EmbeddedImageLoader::Receiver> waiting;

            if (const auto found = receivers.find (data); found != receivers.end())
            {
                waiting = std::move (found->second);
                receivers.erase (found);
            }

            if (! decoded.isValid())
                return {};

            // The cache keeps one image per key: one that arrived meanwhile by
            // another way is the one handed out.
            const auto key = EmbeddedImageLoader::cacheKeyFor (data);
            auto image = juce::ImageCache::getFromHashCode (key);

            if (! image.isValid())
            {
                image = decoded;
                juce::ImageCache::addImageToCache (image, key);
            }

            for (const auto& receiver : waiting)
                if (receiver != nullptr)
                    receiver (image);

            return image;
        }

        // Message thread only.
        std::map<const void*, std::vector<EmbeddedImageLoader::Receiver>> receivers;

        // Shared with the worker.
        std::mutex mutex;
        std::condition_variable wakeUp, jobDone;
        std::deque<Job> jobs;
        const void* current = nullptr;
        std::map<const void*, juce::Image> finished;
        const std::atomic<bool> neverCancelled { false };
        bool quitting = false;
        std::atomic<bool> cancelled { false };
        std::thread worker;

        JUCE_DECLARE_NON_COPYABLE (Loader)
    };

    Lifetime*& Lifetime::instance()
    {
        static Lifetime* lifetime = []
        {
            EndOfProcess::makeSureItExists();
            return new Lifetime();
        }();

        return lifetime;
    }

    EndOfProcess::~EndOfProcess()
    {
        auto& lifetime = Lifetime::get();
        bool frameworkShutDownFirst = false;

        {
            const std::lock_guard<std::mutex> lock (lifetime.lock);
            lifetime.processEnding = true;

            if (lifetime.loader != nullptr)
                lifetime.loader->stopWorker();
            else
                frameworkShutDownFirst = true;
        }

        // Nothing asks for the loader once the framework has shut down, and a
        // library unloaded must leave nothing of its own behind.
        if (frameworkShutDownFirst)
        {
            Lifetime::instance() = nullptr;
            delete &lifetime;
        }
    }
}

juce::int64 EmbeddedImageLoader::cacheKeyFor (const void* data) noexcept
{
    return (juce::int64) (juce::pointer_sized_int) data;
}

juce::Image EmbeddedImageLoader::getOrLoad (const void* data, int size, Receiver whenLoaded)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto cached = juce::ImageCache::getFromHashCode (cacheKeyFor (data));

    if (cached.isValid())
        return cached;

    Loader::getInstance().request (data, size, std::move (whenLoaded));
    return {};
}

void EmbeddedImageLoader::preload (const void* data, int size)
{
    getOrLoad (data, size, nullptr);
}

juce::Image EmbeddedImageLoader::getNow (const void* data, int size)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto cached = juce::ImageCache::getFromHashCode (cacheKeyFor (data));

    if (cached.isValid())
        return cached;

    return Loader::getInstance().getNow (data, size);
}

bool EmbeddedImageLoader::isLoading (const void* data)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto* loader = Loader::getInstanceWithoutCreating())
        return loader->isLoading (data);

    return false;
}
