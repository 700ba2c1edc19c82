// Writes the seeds of every fuzz target with the plug-in's own code: the
// states, presets and preference files real instances write, and scripts of
// ordinary sessions for the processing target.
//
// Usage: write-seeds <folder>   (makes <folder>/<target>/ for each target)

#include "FuzzEnvironment.h"
#include "PluginWrittenFiles.h"
#include "ProcessScript.h"
#include "engine/PluginProcessor.h"

#include <cstdio>

namespace
{
    using namespace ProcessScript;
    using Names = Params::Names;

    void writeSeed (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& bytes)
    {
        folder.createDirectory();
        const auto file = folder.getChildFile (name);

        if (! file.replaceWithData (bytes.getData(), bytes.getSize()))
            FuzzEnvironment::fail ("cannot write " + file.getFullPathName());
    }

    /** The parameters in the order of the instance's list, by which a script names them. */
    const juce::StringArray& getParameterIds()
    {
        static const auto ids = []
        {
            juce::StringArray result;
            VarnockAudioProcessor instance;

            for (auto* parameter : instance.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                    result.add (ranged->paramID);

            return result;
        }();

        return ids;
    }

    int indexOf (const juce::String& id)
    {
        const auto index = getParameterIds().indexOf (id);

        if (index < 0)
            FuzzEnvironment::fail ("no parameter " + id);

        return index;
    }

    int indexOf (Names key)     { return indexOf (Params::id (key)); }

    /** Slot 0 a Mic Channel and slot 1 an Output Channel, both prepared. */
    Writer micAndOutput (double sampleRate = 48000.0, int blockSize = 512)
    {
        Writer script;
        script.create()
              .writeParameter (0, indexOf (Names::pluginFunction), plainUnits, 1.0f)
              .writeParameter (1, indexOf (Names::pluginFunction), plainUnits, 2.0f)
              .writeParameter (1, indexOf (Names::dimLevel), plainUnits, -20.0f)
              .prepare (0, sampleRate, blockSize)
              .prepare (1, sampleRate, blockSize);
        return script;
    }

    std::vector<std::pair<juce::String, Writer>> makeScripts()
    {
        std::vector<std::pair<juce::String, Writer>> scripts;

        // Talk from the host's automation: the Mic opens, the Output dims.
        scripts.emplace_back ("talk", micAndOutput()
            .process (0, 2, 512, noise, 0.25f, hasPlayHead)
            .process (1, 2, 512, constant, 0.5f, hasPlayHead)
            .writeParameter (0, indexOf (Names::talkSection), hostGesture, 1.0f)
            .deliver()
            .process (0, 2, 512, noise, 0.25f, hasPlayHead)
            .process (1, 2, 512, constant, 0.5f, hasPlayHead)
            .writeParameter (0, indexOf (Names::talkSection), hostSetValue, 0.0f)
            .process (1, 2, 512, constant, 0.5f, hasPlayHead));

        // A MIDI controller note held and released, with host MIDI in the blocks.
        scripts.emplace_back ("midi", micAndOutput (44100.0, 256)
            .writeParameter (0, indexOf (Names::pushToTalkSources), plainUnits, 2.0f)
            .writeParameter (0, indexOf (Names::midiKeyCode), plainUnits, 60.0f)
            .deliver()
            .midiTrigger (0, 0x90, 60, 100)
            .process (0, 2, 256, noise, 1.0f, 0, { { { 0x90, 60, 100 } }, { { 0xb0, 7, 127 } } })
            .process (1, 2, 256, constant, 1.0f, 0)
            .midiTrigger (0, 0x80, 60, 0)
            .process (0, 2, 256, noise, 1.0f, 0, { { { 0x80, 60, 0 } } }));

        // Auto and Rev Auto follow the transport.
        scripts.emplace_back ("auto", micAndOutput (96000.0, 64)
            .writeParameter (0, indexOf (Names::micMutedAuto), plainUnits, 1.0f)
            .writeParameter (0, indexOf (Names::micMutedToggle), plainUnits, 0.0f)
            .process (0, 2, 64, noise, 1.0f, hasPlayHead | playing)
            .deliver()
            .process (0, 2, 64, noise, 1.0f, hasPlayHead)
            .process (1, 2, 64, constant, 1.0f, hasPlayHead)
            .writeParameter (0, indexOf (Names::micMutedAutoRev), plainUnits, 1.0f)
            .writeParameter (0, indexOf (Names::micMutedAuto), plainUnits, 0.0f)
            .process (0, 2, 64, noise, 1.0f, hasPlayHead | playing)
            .deliver()
            .process (1, 2, 64, constant, 1.0f, hasPlayHead | playing));

        // Latch by the keyboard's trigger key.
        scripts.emplace_back ("keyboard", micAndOutput()
            .writeParameter (0, indexOf (Names::micMutedLatch), plainUnits, 1.0f)
            .writeParameter (0, indexOf (Names::micMutedToggle), plainUnits, 0.0f)
            .writeParameter (0, indexOf (Names::keyboardKeyCode), plainUnits, 65.0f)
            .writeParameter (0, indexOf (Names::pushToTalkSources), plainUnits, 1.0f)
            .deliver()
            .key (0, 65, true)
            .process (0, 2, 512, noise, 1.0f, 0)
            .key (0, 65, false)
            .key (0, 65, true)
            .process (1, 2, 512, constant, 1.0f, 0));

        // States and presets handed between instances, a second Mic refused.
        scripts.emplace_back ("handover", micAndOutput()
            .create()
            .writeParameter (2, indexOf (Names::pluginFunction), plainUnits, 1.0f)
            .deliver()
            .writeParameter (0, indexOf (Names::compactWindowWidth), plainUnits, 600.0f)
            .copyState (0, 2)
            .copyPreset (1, 2, false)
            .copyPreset (0, 0, true)
            .destroy (0)
            .writeParameter (1, indexOf (Names::pluginFunction), plainUnits, 1.0f)
            .deliver()
            .process (1, 2, 128, noise, 1.0f, 0));

        // Odd blocks and preparations: no channels, many channels, one
        // sample, the longest block, denormals, bypass, release.
        scripts.emplace_back ("blocks", micAndOutput (8000.0, 1)
            .process (0, 0, 512, silence, 0.0f, 0)
            .process (0, 8, 1, constant, 1.0f, 0)
            .process (1, 1, 4096, denormals, 0.0f, hasPlayHead)
            .process (1, 3, 100, alternating, 3.0e38f, bypassed)
            .release (0)
            .prepare (0, 384000.0, 4096)
            .process (0, 2, 4096, ramp, -1.0f, 0)
            .prepare (1, 22050.0, 0)
            .process (1, 2, 0, silence, 0.0f, 0));

        // Every parameter written once in each way, at the ends of its range.
        Writer everything;
        everything.create();

        for (int index = 0; index < getParameterIds().size(); ++index)
            everything.writeParameter (index % 2, index, (WriteMode) (index % numWriteModes), (index % 3) == 0 ? 1.0f : 0.0f);

        everything.deliver().process (0, 2, 32, noise, 1.0f, hasPlayHead).process (1, 2, 32, noise, 1.0f, hasPlayHead);
        scripts.emplace_back ("parameters", everything);

        return scripts;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }

    FuzzEnvironment::initialise();

    const auto root = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    int count = 0;

    const auto write = [&] (const char* target, const juce::String& name, const juce::MemoryBlock& bytes)
    {
        writeSeed (root.getChildFile (target), name, bytes);
        ++count;
    };

    for (int setup = 0; setup < PluginWrittenFiles::getNumSetups(); ++setup)
    {
        write ("state", "setup-" + juce::String (setup) + ".state", PluginWrittenFiles::writeState (setup));

        const auto preset = PluginWrittenFiles::writePreset (setup, "Preset " + juce::String (setup));
        write ("preset", "setup-" + juce::String (setup) + ".xml", preset);
        write ("xml", "preset-" + juce::String (setup) + ".xml", preset);
    }

    for (int flags = 0; flags < 4; ++flags)
    {
        const auto preferences = PluginWrittenFiles::writePreferences ((flags & 1) != 0, (flags & 2) != 0);
        write ("preferences", "preferences-" + juce::String (flags) + ".xml", preferences);
        write ("xml", "preferences-" + juce::String (flags) + ".xml", preferences);
    }

    for (const auto& [name, script] : makeScripts())
        write ("process", name + ".script", script.getBytes());

    std::printf ("Wrote %d seeds under %s\n", count, root.getFullPathName().toRawUTF8());
    return 0;
}
