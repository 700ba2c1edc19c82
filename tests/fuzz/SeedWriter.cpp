// Writes the seeds of every fuzz target with the plug-in's own code: the
// states, presets and preference files real instances write, and scripts of
// ordinary sessions for the processing target; and, for the modes that fuzz
// near the 1 MiB limits, states and presets padded to sizes about them.
//
// Usage: write-seeds <folder>   (makes <folder>/<target>/ for each target and
//                                <folder>/state-limits/, <folder>/preset-limits/)

#include "FuzzEnvironment.h"
#include "PluginWrittenFiles.h"
#include "ProcessScript.h"
#include "engine/PluginProcessor.h"
#include "engine/SafeXml.h"
#include "engine/StateBlockValidator.h"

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

    /** The sizes about a limit that the padded seeds take: over it, at it, just
        under it, and under the room a state needs for its next saves. (A
        padded input that is accepted takes seconds: few are kept.) */
    std::vector<size_t> sizesAbout (size_t limit)
    {
        return { limit + 1, limit, limit - 16, limit - 8192 };
    }

    /** The state block with a long root property, padded to `size` bytes. */
    juce::MemoryBlock padStateTo (const juce::MemoryBlock& state, size_t size)
    {
        const auto tree = juce::ValueTree::readFromData (state.getData(), state.getSize());

        const auto withText = [&tree] (size_t length)
        {
            auto copy = tree.createCopy();
            copy.setProperty ("notes", juce::String::repeatedString ("a", (int) length), nullptr);
            juce::MemoryOutputStream out;
            copy.writeToStream (out);
            return out.getMemoryBlock();
        };

        // The length's own encoding is the same size from 64 KiB to 16 MiB.
        const size_t guess = 1 << 17;
        const auto padded = withText (size - (withText (guess).getSize() - guess));

        if (padded.getSize() != size)
            FuzzEnvironment::fail ("a padded state seed is not of the size asked for");

        return padded;
    }

    /** The preset file with a long attribute on its state, padded to `size` bytes. */
    juce::MemoryBlock padPresetTo (const juce::MemoryBlock& preset, size_t size)
    {
        const auto text = preset.toString();
        const auto tag = "<" + StateBlockValidator::stateType().toString();
        const auto start = text.indexOf (tag);

        if (start < 0)
            FuzzEnvironment::fail ("a preset without a state");

        const auto at = start + tag.length();

        const auto withText = [&] (size_t length)
        {
            return text.substring (0, at) + " notes=\"" + juce::String::repeatedString ("a", (int) length) + "\""
                 + text.substring (at);
        };

        const auto padded = withText (size - withText (0).getNumBytesAsUTF8());

        if (padded.getNumBytesAsUTF8() != size)
            FuzzEnvironment::fail ("a padded preset seed is not of the size asked for");

        return { padded.toRawUTF8(), padded.getNumBytesAsUTF8() };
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

    // One Mic Channel and one Output Channel, their states and presets padded
    // about the limits; the presets under the name the preset target lists.
    for (const auto function : { Params::micChannel, Params::outputChannel })
    {
        int setup = 0;

        while (PluginWrittenFiles::getFunctionOfSetup (setup) != function)
            ++setup;

        const auto state = PluginWrittenFiles::writeState (setup);
        const auto preset = PluginWrittenFiles::writePreset (setup, "Fuzz");
        const auto prefix = "setup-" + juce::String (setup) + "-";

        for (const auto size : sizesAbout (StateBlockValidator::maxBlockBytes))
            write ("state-limits", prefix + juce::String ((juce::int64) size) + ".state", padStateTo (state, size));

        for (const auto size : sizesAbout ((size_t) SafeXml::maxDocumentBytes))
            write ("preset-limits", prefix + juce::String ((juce::int64) size) + ".xml", padPresetTo (preset, size));

        write ("preset-limits", prefix + "1048512.xml", padPresetTo (preset, 1048512));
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
