/*
 * Times two things a preset menu depends on: listing a folder of saved presets, and parsing a
 * single preset file. PresetFolder builds that folder once, outside the timed loop, by pointing
 * the user-folder root at a fresh temporary directory and saving presets through a real
 * processor's mic preset manager. Its destructor undoes this in reverse order. The listing case
 * times only getPresetNames over 1000 files. The parse case reads one saved file's text up front
 * and times only SafeXml::parse on it.
 */
#include "engine/PluginProcessor.h"
#include "engine/PresetManager.h"
#include "engine/SafeXml.h"
#include "engine/UserFolders.h"

#include <benchmark/benchmark.h>

// What a click on the preset menu costs: every file of the folder is read and
// checked as a load would check it.
namespace
{
    /** A folder of its own, with presets as the plug-in writes them. */
    class PresetFolder
    {
    public:
        explicit PresetFolder (int numPresets)
        {
            // createTempFile only picks an unused name, so the directory has to be made here.
            folder.createDirectory();
            // Must come before the processor exists, so that its preset manager resolves its
            // directory inside this temporary folder.
            UserFolders::setRootForTesting (folder);
            processor = std::make_unique<VarnockAudioProcessor>();

            // Names are zero-padded to four digits, e.g. i = 7 gives "Bulk Preset 0007".
            for (int i = 0; i < numPresets; ++i)
                processor->micPresetManager->savePreset ("Bulk Preset " + juce::String (i).paddedLeft ('0', 4));
        }

        ~PresetFolder()
        {
            // The processor is released before the root is cleared and the folder deleted, so it
            // never outlives its directory.
            processor.reset();
            UserFolders::setRootForTesting ({});
            folder.deleteRecursively();
        }

        PresetManager& presets() const { return *processor->micPresetManager; }

    private:
        const juce::File folder { juce::File::createTempFile ("varnock-preset-benchmark") };
        std::unique_ptr<VarnockAudioProcessor> processor;
    };

    void presetListing (benchmark::State& state)
    {
        const PresetFolder folder ((int) state.range (0));

        for (auto _ : state)
        {
            const auto names = folder.presets().getPresetNames();
            benchmark::DoNotOptimize (names.size());
        }

        state.counters["presets"] = (double) state.range (0);
    }

    void presetParse (benchmark::State& state)
    {
        const PresetFolder folder (1);
        // The single preset saved as "Bulk Preset 0000" is read from disk under the file name the
        // manager stores it as.
        const auto text = folder.presets().getPresetsDirectory().getChildFile ("Bulk_Preset_0000.xml").loadFileAsString();

        for (auto _ : state)
            benchmark::DoNotOptimize (SafeXml::parse (text).get());

        state.counters["bytes"] = (double) text.getNumBytesAsUTF8();
    }
}

BENCHMARK (presetListing)->Arg (1000)->Unit (benchmark::kMillisecond);
BENCHMARK (presetParse)->Unit (benchmark::kMicrosecond);
