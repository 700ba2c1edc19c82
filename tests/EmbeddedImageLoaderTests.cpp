/*
 * Checks PngDecoder against the framework's own PNG reader, and EmbeddedImageLoader's background
 * decoding into juce::ImageCache. The decoder tests compare every embedded PNG resource, and,
 * where libpng is linkable, files of each colour type written here, pixel for pixel with
 * juce::ImageFileFormat::loadFrom. They also check which outcome foreign, interlaced, damaged or
 * cancelled input reports. The loader tests call getOrLoad, preload, getNow and isLoading on data
 * at fresh addresses, pump the message loop until receivers fire, and look results up in the cache
 * through cacheKeyFor. The fixture releases unused cache entries first, so an earlier test cannot
 * leave a hit behind.
 */
#include "BinaryData.h"
#include "EditorFixture.h"
#include "editor/EmbeddedImageLoader.h"
#include "editor/PngDecoder.h"

#include <vector>

// The tests write PNGs of every colour type with libpng itself, which the
// decoder uses where the framework reads PNG through the system's libpng.
#if ! JUCE_INCLUDE_PNGLIB_CODE
 #include <png.h>
 #include <csetjmp>
 #define VARNOCK_TESTS_WRITE_PNG 1
#else
 // Zero when the framework compiles its own libpng code, which leaves the tests that write PNGs
 // out of the build.
 #define VARNOCK_TESTS_WRITE_PNG 0
#endif

namespace
{
    /** Pixel for pixel, format and the reader's property. */
    void expectSameImage (const juce::Image& actual, const juce::Image& expected, const juce::String& name)
    {
        // Compares format, size and the originalImageHadAlpha property, with "none" when the
        // property is absent. It then compares the bytes of each pixel by pixelStride. The ASSERTs
        // return from this helper at the first difference, not from the calling test.
        SCOPED_TRACE (name.toStdString());
        ASSERT_TRUE (expected.isValid());
        ASSERT_TRUE (actual.isValid());
        ASSERT_EQ (actual.getFormat(), expected.getFormat());
        ASSERT_EQ (actual.getWidth(), expected.getWidth());
        ASSERT_EQ (actual.getHeight(), expected.getHeight());
        EXPECT_EQ (actual.getProperties()->getWithDefault ("originalImageHadAlpha", "none"),
                   expected.getProperties()->getWithDefault ("originalImageHadAlpha", "none"));

        const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (expected, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                ASSERT_EQ (std::memcmp (a.getPixelPointer (x, y), b.getPixelPointer (x, y), (size_t) a.pixelStride), 0)
                    << "pixel " << x << ", " << y;
    }

#if VARNOCK_TESTS_WRITE_PNG
    /** Writes a PNG of any colour type with libpng itself, which the framework's
        writer cannot: each sample is a function of its position. */
    struct PngLayout
    {
        // Used for the failure message only. The remaining fields go straight to png_set_IHDR and
        // decide the palette or transparency key below.
        const char* name;
        int colourType, bitDepth;
        bool interlaced = false;
        bool transparency = false;
    };

    // libpng's error callback. Returning without acting leaves libpng to jump back to the setjmp
    // in writePng.
    void ignoreError (png_structp, png_const_charp) {}

    juce::MemoryBlock writePng (const PngLayout& layout, int width, int height)
    {
        juce::MemoryBlock file;

        auto* png = png_create_write_struct (PNG_LIBPNG_VER_STRING, nullptr, ignoreError, nullptr);
        auto* info = png_create_info_struct (png);

        const auto channels = [&]
        {
            switch (layout.colourType)
            {
                case PNG_COLOR_TYPE_GRAY:        return 1;
                case PNG_COLOR_TYPE_GRAY_ALPHA:  return 2;
                case PNG_COLOR_TYPE_PALETTE:     return 1;
                case PNG_COLOR_TYPE_RGB:         return 3;
                default:                         return 4;
            }
        }();

        const auto bytesPerSample = layout.bitDepth == 16 ? 2 : 1;
        // Depths below 8 are allowed only for grey and palette images, which have one channel
        // each, so channels can be ignored there. For example, width 37 at depth 1 gives (37 + 7)
        // / 8 = 5 bytes, and 16-bit RGBA gives 37 * 4 * 2 = 296 bytes.
        const auto rowBytes = layout.bitDepth < 8 ? (width * layout.bitDepth + 7) / 8 : width * channels * bytesPerSample;
        std::vector<std::vector<png_byte>> rows ((size_t) height, std::vector<png_byte> ((size_t) rowBytes));

        for (int y = 0; y < height; ++y)
            for (int i = 0; i < rowBytes; ++i)
                rows[(size_t) y][(size_t) i] = (png_byte) ((y * 31 + i * 7 + (i % 5) * y) & 0xff);

        // libpng errors jump back here. The empty block returned then fails the caller's size
        // check.
        if (setjmp (png_jmpbuf (png)) != 0)
        {
            png_destroy_write_struct (&png, &info);
            return {};
        }

        // libpng writes every byte through this callback into the MemoryBlock, and the flush
        // callback has nothing to do.
        png_set_write_fn (png, &file,
                          [] (png_structp p, png_bytep data, png_size_t length)
                          { static_cast<juce::MemoryBlock*> (png_get_io_ptr (p))->append (data, length); },
                          [] (png_structp) {});

        png_set_IHDR (png, info, (png_uint_32) width, (png_uint_32) height, layout.bitDepth, layout.colourType,
                      layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                      PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);

        png_color palette[256];
        png_byte paletteAlpha[256];

        if (layout.colourType == PNG_COLOR_TYPE_PALETTE)
        {
            for (int i = 0; i < 256; ++i)
            {
                // Entry i is (i, 255 - i, 3i) and its alpha 5i, both cut to a byte. For example, i
                // = 100 gives blue 300 - 256 = 44 and alpha 500 - 256 = 244.
                palette[i] = { (png_byte) i, (png_byte) (255 - i), (png_byte) (i * 3) };
                paletteAlpha[i] = (png_byte) (i * 5);
            }

            // Enough entries for every index the depth can hold: 4 at depth 2 and 256 at depth 8.
            png_set_PLTE (png, info, palette, 1 << juce::jmin (8, layout.bitDepth));

            if (layout.transparency)
                png_set_tRNS (png, info, paletteAlpha, 1 << juce::jmin (8, layout.bitDepth), nullptr);
        }
        else if (layout.transparency)
        {
            png_color_16 transparent {};
            // The grey key has to fit the bit depth: at depth 4 it is (1 << 4) - 2 = 14, otherwise
            // 31.
            transparent.gray = (png_uint_16) (layout.bitDepth < 8 ? (1 << layout.bitDepth) - 2 : 31);
            transparent.red = 31;
            transparent.green = 38;
            transparent.blue = 45;
            png_set_tRNS (png, info, nullptr, 0, &transparent);
        }

        png_write_info (png, info);

        // Called after png_write_info so that png_write_image writes all the interlace passes from
        // the full rows.
        if (layout.interlaced)
            png_set_interlace_handling (png);

        std::vector<png_bytep> rowPointers;

        for (auto& row : rows)
            rowPointers.push_back (row.data());

        png_write_image (png, rowPointers.data());
        png_write_end (png, info);
        png_destroy_write_struct (&png, &info);
        return file;
    }

#endif

    bool isPngResource (const char* name)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (name, size);
        // Only resources named with the _png suffix and longer than the 8-byte PNG signature
        // count.
        return data != nullptr && size > 8 && juce::String (name).endsWith ("_png");
    }

    class EmbeddedImageLoaderTest : public EditorTest
    {
    protected:
        void SetUp() override
        {
            EditorTest::SetUp();

            // Whatever an earlier test in this process left in the cache goes.
            juce::ImageCache::releaseUnusedImages();
        }
    };
}

TEST (PngDecoderTest, EveryEmbeddedPictureDecodesAsTheFrameworksReaderDecodesIt)
{
    // Skipped rather than failed where the decoder has no libpng to use.
    if (! PngDecoder::isAvailable())
        GTEST_SKIP() << "the framework keeps its libpng to itself here";

    int compared = 0;

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const auto* name = BinaryData::namedResourceList[i];

        if (! isPngResource (name))
            continue;

        int size = 0;
        const auto* data = BinaryData::getNamedResource (name, size);

        // Starts at failed so the check below passes only if decode writes decoded.
        auto outcome = PngDecoder::Outcome::failed;
        // A cancel flag that stays false, so the decode always runs to the end.
        const std::atomic<bool> never { false };
        const auto decoded = PngDecoder::decode (data, (size_t) size, never, outcome);
        EXPECT_EQ (outcome, PngDecoder::Outcome::decoded) << name;

        expectSameImage (decoded, juce::ImageFileFormat::loadFrom (data, (size_t) size), name);
        ++compared;
    }

    // Guards against the loop matching no resource and passing with nothing compared.
    EXPECT_GT (compared, 10);
}

#if VARNOCK_TESTS_WRITE_PNG
TEST (PngDecoderTest, EveryColourTypeDecodesAsTheFrameworksReaderDecodesIt)
{
    const PngLayout layouts[] {
        { "grey 8",                    PNG_COLOR_TYPE_GRAY,       8 },
        { "grey 1",                    PNG_COLOR_TYPE_GRAY,       1 },
        { "grey 4 with transparency",  PNG_COLOR_TYPE_GRAY,       4, false, true },
        { "grey 16",                   PNG_COLOR_TYPE_GRAY,       16 },
        { "grey and alpha 8",          PNG_COLOR_TYPE_GRAY_ALPHA, 8 },
        { "grey and alpha 16",         PNG_COLOR_TYPE_GRAY_ALPHA, 16 },
        { "palette 8",                 PNG_COLOR_TYPE_PALETTE,    8 },
        { "palette 8 with alpha",      PNG_COLOR_TYPE_PALETTE,    8, false, true },
        { "palette 2 with alpha",      PNG_COLOR_TYPE_PALETTE,    2, false, true },
        { "RGB 8",                     PNG_COLOR_TYPE_RGB,        8 },
        { "RGB 8 with transparency",   PNG_COLOR_TYPE_RGB,        8, false, true },
        { "RGB 16",                    PNG_COLOR_TYPE_RGB,        16 },
        { "RGBA 8",                    PNG_COLOR_TYPE_RGBA,       8 },
        { "RGBA 16",                   PNG_COLOR_TYPE_RGBA,       16 },
    };

    for (const auto& layout : layouts)
    {
        // 37 by 23 makes rows end partway through a byte at low depths: 37 one-bit samples fill 5
        // bytes with 3 bits spare.
        const auto file = writePng (layout, 37, 23);
        ASSERT_GT (file.getSize(), 0u) << layout.name;

        auto outcome = PngDecoder::Outcome::failed;
        const std::atomic<bool> never { false };
        const auto decoded = PngDecoder::decode (file.getData(), file.getSize(), never, outcome);
        EXPECT_EQ (outcome, PngDecoder::Outcome::decoded) << layout.name;
        expectSameImage (decoded, juce::ImageFileFormat::loadFrom (file.getData(), file.getSize()), layout.name);
    }
}

TEST (PngDecoderTest, InterlacedOrForeignDataIsLeftToTheFrameworkAndDamagedDataFails)
{
    const std::atomic<bool> never { false };
    // Starts at decoded, and each check below needs the preceding call to have written the
    // outcome.
    auto outcome = PngDecoder::Outcome::decoded;

    const auto interlaced = writePng ({ "interlaced", PNG_COLOR_TYPE_RGBA, 8, true }, 16, 16);
    // An interlaced file is reported as unsupported rather than failed, leaving it to the
    // framework's reader.
    EXPECT_FALSE (PngDecoder::decode (interlaced.getData(), interlaced.getSize(), never, outcome).isValid());
    EXPECT_EQ (outcome, PngDecoder::Outcome::unsupported);

    const char notAPicture[] = "GIF89a, or anything else that is not a PNG";
    EXPECT_FALSE (PngDecoder::decode (notAPicture, sizeof (notAPicture), never, outcome).isValid());
    EXPECT_EQ (outcome, PngDecoder::Outcome::unsupported);

    EXPECT_FALSE (PngDecoder::decode (nullptr, 0, never, outcome).isValid());
    EXPECT_EQ (outcome, PngDecoder::Outcome::unsupported);

    const auto whole = writePng ({ "RGBA", PNG_COLOR_TYPE_RGBA, 8 }, 64, 64);

    // Each cut ends inside the file, from just after the signature to 5 bytes short of the end,
    // and each has to report failed rather than unsupported.
    for (const auto cut : { (size_t) 12, (size_t) 40, whole.getSize() / 2, whole.getSize() - 5 })
    {
        EXPECT_FALSE (PngDecoder::decode (whole.getData(), cut, never, outcome).isValid()) << cut;
        EXPECT_EQ (outcome, PngDecoder::Outcome::failed) << cut;
    }

    auto damaged = whole;
    // Flipping bits of one byte in the middle leaves a file that still starts like a PNG, so it
    // has to be reported as failed.
    static_cast<char*> (damaged.getData())[damaged.getSize() / 2] ^= 0x5a;
    EXPECT_FALSE (PngDecoder::decode (damaged.getData(), damaged.getSize(), never, outcome).isValid());
    EXPECT_EQ (outcome, PngDecoder::Outcome::failed);
}

#endif

TEST (PngDecoderTest, ADecodeThatIsCancelledStopsAndGivesNoImage)
{
    if (! PngDecoder::isAvailable())
        GTEST_SKIP() << "the framework keeps its libpng to itself here";

    // Already set before the call, so the decode must notice the flag and give no image.
    const std::atomic<bool> cancelled { true };
    auto outcome = PngDecoder::Outcome::decoded;

    const auto image = PngDecoder::decode (BinaryData::backgroundInstantiate_png, (size_t) BinaryData::backgroundInstantiate_pngSize,
                                           cancelled, outcome);
    EXPECT_FALSE (image.isValid());
    EXPECT_EQ (outcome, PngDecoder::Outcome::cancelled);
}

TEST_F (EmbeddedImageLoaderTest, AMissIsDecodedOffTheMessageThreadIntoTheImageCache)
{
    // Data at an address of its own, so the image cache cannot hold it yet.
    juce::Image picture (juce::Image::ARGB, 40, 30, true);
    juce::Graphics (picture).fillCheckerBoard ({ 0.0f, 0.0f, 40.0f, 30.0f }, 7.0f, 5.0f,
                                               juce::Colours::orange.withAlpha (0.6f), juce::Colours::navy);
    juce::MemoryOutputStream stream;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, stream));
    const auto file = stream.getMemoryBlock();
    const auto* data = file.getData();
    const auto size = (int) file.getSize();

    std::vector<juce::Image> received;
    const auto receiver = [&received] (const juce::Image& image) { received.push_back (image); };

    // A miss returns an invalid image at once and starts a load for this data address, which
    // isLoading then reports.
    EXPECT_FALSE (EmbeddedImageLoader::getOrLoad (data, size, receiver).isValid()) << "nothing is decoded on this thread";
    EXPECT_TRUE (EmbeddedImageLoader::isLoading (data));
    // A second request for the same data while it loads adds its receiver rather than producing an
    // image.
    EXPECT_FALSE (EmbeddedImageLoader::getOrLoad (data, size, receiver).isValid());
    EXPECT_TRUE (received.empty()) << "a receiver is only ever called from the message loop";

    // Up to 10000 ms for both receivers to be called through the message loop.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return received.size() == 2; }, 10000));
    EXPECT_FALSE (EmbeddedImageLoader::isLoading (data));
    // Both receivers get the same image, which shows the data was decoded once.
    EXPECT_TRUE (received[0] == received[1]) << "one decode serves both requests";

    // The one cached image, as ImageCache::getFromMemory finds it.
    EXPECT_TRUE (juce::ImageCache::getFromMemory (data, size) == received[0]);
    expectSameImage (received[0], juce::ImageFileFormat::loadFrom (data, (size_t) size), "decoded");

    // A hit is handed back at once, and the receiver is never called.
    bool called = false;
    // Once the image is cached, getOrLoad returns it directly. Pumping afterwards shows the
    // receiver is never called.
    EXPECT_TRUE (EmbeddedImageLoader::getOrLoad (data, size, [&called] (const juce::Image&) { called = true; }) == received[0]);
    TestHelpers::pumpMessages (50);
    EXPECT_FALSE (called);
}

TEST_F (EmbeddedImageLoaderTest, DataThatDoesNotDecodeReachesNoReceiver)
{
    static const char broken[] = "\x89PNG\r\n\x1a\n but nothing after the signature";
    bool called = false;

    // The data passes the signature and then breaks off, so the load starts but cannot produce an
    // image.
    EXPECT_FALSE (EmbeddedImageLoader::getOrLoad (broken, (int) sizeof (broken), [&called] (const juce::Image&) { called = true; }).isValid());
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return ! EmbeddedImageLoader::isLoading (broken); }, 10000));
    // Pumps further after the load ends, so a late callback would still be caught.
    TestHelpers::pumpMessages (20);
    EXPECT_FALSE (called);
    // A failed decode leaves nothing in the cache under the loader's key for this data.
    EXPECT_FALSE (juce::ImageCache::getFromHashCode (EmbeddedImageLoader::cacheKeyFor (broken)).isValid());
}

TEST_F (EmbeddedImageLoaderTest, APictureNeededNowIsTakenFromItsDecodeOrDecodedHere)
{
    // Data at addresses of their own, so the image cache cannot hold them yet.
    const auto makePng = [] (juce::Colour colour)
    {
        juce::Image picture (juce::Image::ARGB, 300, 200, true);
        juce::Graphics (picture).fillCheckerBoard ({ 0.0f, 0.0f, 300.0f, 200.0f }, 7.0f, 5.0f, colour, juce::Colours::navy);
        juce::MemoryOutputStream stream;
        juce::PNGImageFormat().writeImageToStream (picture, stream);
        return stream.getMemoryBlock();
    };

    const auto asked = makePng (juce::Colours::orange.withAlpha (0.6f));
    const auto neverAsked = makePng (juce::Colours::green);

    int calls = 0;
    juce::Image received;
    EXPECT_FALSE (EmbeddedImageLoader::getOrLoad (asked.getData(), (int) asked.getSize(),
                                                  [&] (const juce::Image& image) { ++calls; received = image; }).isValid());
    // Queues a background decode of the same data, racing the getNow below.
    EmbeddedImageLoader::preload (asked.getData(), (int) asked.getSize());

    // Whether the worker has started it, finished it or not yet begun: the image now.
    const auto image = EmbeddedImageLoader::getNow (asked.getData(), (int) asked.getSize());
    expectSameImage (image, juce::ImageFileFormat::loadFrom (asked.getData(), asked.getSize()), "asked for before");
    // The receiver is called exactly once, by the time getNow returns.
    EXPECT_EQ (calls, 1) << "the waiting receiver has it too";
    EXPECT_TRUE (received == image);
    EXPECT_FALSE (EmbeddedImageLoader::isLoading (asked.getData()));
    // The image getNow returns is the one stored in the cache.
    EXPECT_TRUE (juce::ImageCache::getFromMemory (asked.getData(), (int) asked.getSize()) == image);

    TestHelpers::pumpMessages (50);
    EXPECT_EQ (calls, 1) << "and only once";

    // Data never requested before is decoded on the calling thread and then cached.
    const auto decodedHere = EmbeddedImageLoader::getNow (neverAsked.getData(), (int) neverAsked.getSize());
    expectSameImage (decodedHere, juce::ImageFileFormat::loadFrom (neverAsked.getData(), neverAsked.getSize()), "never asked for");
    EXPECT_TRUE (juce::ImageCache::getFromMemory (neverAsked.getData(), (int) neverAsked.getSize()) == decodedHere);

    static const char broken[] = "\x89PNG\r\n\x1a\n but nothing after the signature";
    // Data that cannot be decoded gives an invalid image from getNow as well.
    EXPECT_FALSE (EmbeddedImageLoader::getNow (broken, (int) sizeof (broken)).isValid());
}

TEST_F (EmbeddedImageLoaderTest, TheFunctionScreenOpensWithoutTheMicPicturesAndTheyFollow)
{
    // A picture counts as loaded only when the cache holds it under the loader's key for its data.
    const auto cached = [] (const char* data) { return juce::ImageCache::getFromHashCode (EmbeddedImageLoader::cacheKeyFor (data)).isValid(); };
    ASSERT_FALSE (cached (BinaryData::buttonDown_png));

    auto& processor = addProcessorShowing (Params::none);
    auto& editor = openEditor (processor);

    EXPECT_EQ (editor.getCurrentMode(), (int) Params::none);
    // The shown screen's background is in the cache as soon as the editor's constructor returns.
    EXPECT_TRUE (cached (BinaryData::backgroundInstantiate_png)) << "the shown screen's picture is there for its first frame";
    EXPECT_FALSE (cached (BinaryData::buttonDown_png)) << "the Mic view's are not decoded on the message thread";

    // The other screens' pictures arrive within 20000 ms without any further request from the
    // test.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return cached (BinaryData::buttonDown_png) && cached (BinaryData::backgroundOutputChannel_png); }, 20000))
        << "the other screens' pictures follow";

    // A window that opens on the Mic Channel has its button's pictures from the start.
    juce::ImageCache::releaseUnusedImages();
    ASSERT_FALSE (cached (BinaryData::buttonDown_png));
    auto& micEditor = openEditor (addProcessorShowing (Params::micChannel));
    EXPECT_EQ (micEditor.getCurrentMode(), (int) Params::micChannel);

    // All four of the Mic screen's pictures are in the cache right after the editor opens, with no
    // pumping.
    for (const auto* data : { BinaryData::buttonUp_png, BinaryData::buttonHover_png, BinaryData::buttonDown_png,
                              BinaryData::backgroundMicChannel_png })
        EXPECT_TRUE (cached (data));
}

TEST_F (EmbeddedImageLoaderTest, AWindowClosedBeforeItsPicturesArriveBreaksNothing)
{
    {
        auto& editor = openEditor (addProcessorShowing (Params::outputChannel));
        // Switching to the function screen starts the background loads for the other screens.
        // Closing the editor at once leaves those loads running.
        editor.switchUIState (Params::none);
        closeEditor (editor);
    }

    // The processors go as well, so nothing from the first window remains when its loads finish.
    processors.clear();

    // Another window, on the Mic Channel, stays open meanwhile.
    auto& micEditor = openEditor (addProcessorShowing (Params::micChannel));

    // Waits until the loads the first window started have ended.
    ASSERT_TRUE (TestHelpers::pumpUntil ([&] { return ! EmbeddedImageLoader::isLoading (BinaryData::buttonDown_png)
                                                      && ! EmbeddedImageLoader::isLoading (BinaryData::backgroundOutputChannel_png); }, 20000));
    EXPECT_TRUE (juce::ImageCache::getFromHashCode (EmbeddedImageLoader::cacheKeyFor (BinaryData::backgroundOutputChannel_png)).isValid())
        << "the decodes end in the cache all the same";
    // The remaining Mic window keeps its screen while the first window's loads finish.
    EXPECT_EQ (micEditor.getCurrentMode(), (int) Params::micChannel);
}
