#include "TestHelpers.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <tuple>
#include <vector>

// Last, and its macros removed, so they cannot collide with the headers above.
#include <X11/Xlib.h>
#undef None
#undef Bool
#undef Status
#undef Always
#undef Success

/*  These tests load the BUILT bundles through JUCE's own hosting code, so they
    see the plug-in the way a host does: through the format's parameter
    mapping, its state container and its own copy of JUCE inside the bundle.
    Nothing of the plug-in is linked in here; the registry they exercise is the
    one inside the bundle. */

namespace
{
    enum class HostedFormat { vst3, lv2 };

    std::string formatName (HostedFormat format)
    {
        return format == HostedFormat::vst3 ? "VST3" : "LV2";
    }

    /** The build hands us paths with ".." in them; JUCE's VST3 scanner looks
        at the file extension, so the path must end in the bundle's name. */
    juce::String resolvedPath (const char* path)
    {
        return std::filesystem::weakly_canonical (std::filesystem::path (path)).string();
    }

    //==============================================================================
    /** One bundle made ready through the format's own scanning. */
    class BundleHost
    {
    public:
        explicit BundleHost (HostedFormat formatToHost)
        {
            juce::String identifier;

            if (formatToHost == HostedFormat::vst3)
            {
                format = std::make_unique<juce::VST3PluginFormat>();
                identifier = resolvedPath (VARNOCK_VST3_BUNDLE);
            }
            else
            {
                const auto folder = resolvedPath (VARNOCK_LV2_FOLDER);

                // Set before the format exists, for any lilv lookup that reads
                // the environment. JUCE's format then overrides lilv's path
                // with its default locations, so the folder is also searched
                // explicitly, which is what a host's scan does.
                setenv ("LV2_PATH", folder.toRawUTF8(), 1);
                format = std::make_unique<juce::LV2PluginFormat>();
                format->searchPathsForPlugins (juce::FileSearchPath (folder), false, false);
                identifier = VARNOCK_LV2_URI;
            }

            juce::OwnedArray<juce::PluginDescription> found;
            format->findAllTypesForFile (found, identifier);

            if (found.isEmpty())
                problem = "JUCE's " + format->getName() + " hosting found no plug-in in " + identifier;
            else
                description = *found.getFirst();
        }

        bool isReady() const          { return problem.isEmpty(); }
        juce::String getProblem() const { return problem; }
        const juce::PluginDescription& getDescription() const { return description; }

        std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 48000.0, int blockSize = 512)
        {
            juce::String error;
            auto instance = format->createInstanceFromDescription (description, sampleRate, blockSize, error);

            if (instance == nullptr)
                ADD_FAILURE() << "JUCE's " << format->getName() << " hosting could not create an instance: " << error;

            return instance;
        }

    private:
        std::unique_ptr<juce::AudioPluginFormat> format;
        juce::PluginDescription description;
        juce::String problem;
    };

    //==============================================================================
    /** Keeps X errors from ending the process while hosted editors exist.

        JUCE installs its forgiving X error handler only in a standalone JUCE
        application; without it Xlib's default handler exits on the first
        error. JUCE's LV2 hosting puts a window on the desktop, and on an X
        server without a window manager (Xvfb) atoms such as WM_PROTOCOLS do
        not exist yet, so JUCE's window set-up sends an invalid atom. A host
        application has JUCE's handler; this gives the test the same. */
    class ScopedXErrorTrap
    {
    public:
        ScopedXErrorTrap()  : previous (XSetErrorHandler (&record)) {}
        ~ScopedXErrorTrap() { XSetErrorHandler (previous); }

        static int getNumErrors() noexcept { return numErrors; }

    private:
        static int record (Display*, XErrorEvent*)
        {
            ++numErrors;
            return 0;
        }

        static inline std::atomic<int> numErrors { 0 };
        XErrorHandler previous;

        JUCE_DECLARE_NON_COPYABLE (ScopedXErrorTrap)
    };

    //==============================================================================
    enum class Kind { decibels, toggle, choice, integer };

    constexpr float wideIntegerLimit = 16777216.0f;

    /** A parameter as the plug-in defines it, in its own units. */
    struct ExpectedParameter
    {
        const char* name;
        Kind kind;
        float minimum, maximum, defaultValue;
        bool automatable;
        juce::StringArray choices {};

        float normalise (float plain) const   { return (plain - minimum) / (maximum - minimum); }
        float plainFrom (float normalised) const { return minimum + normalised * (maximum - minimum); }

        juce::String textFor (float plain) const
        {
            switch (kind)
            {
                case Kind::decibels: return juce::String (plain, 1);
                case Kind::toggle:   return plain >= 0.5f ? "On" : "Off";
                case Kind::choice:   return choices[juce::roundToInt (plain)];
                case Kind::integer:  return juce::String ((juce::int64) std::llround ((double) plain));
            }

            return {};
        }

        /** The text that a host of the format shows for the value. JUCE's LV2
            hosting takes the labels of switches and choices from the bundle's
            scale points and formats numbers itself (the manifest carries no
            text for them). */
        juce::String shownText (HostedFormat format, float plain) const
        {
            if (format == HostedFormat::vst3 || kind == Kind::toggle || kind == Kind::choice)
                return textFor (plain);

            return juce::String (plain);
        }

        /** The normalised value that the host reads from the text it shows:
            a label picked in the host sets the value the plug-in shows it for. */
        float shownValueForText (HostedFormat, float plain) const
        {
            return normalise (plain);
        }

        /** Values whose text and parse the host should get right. */
        std::vector<float> probes() const
        {
            switch (kind)
            {
                case Kind::decibels: return { minimum, -20.0f, maximum };
                case Kind::toggle:   return { 0.0f, 1.0f };
                case Kind::choice:   return { 0.0f, 1.0f, 2.0f };
                // A float holds whole numbers exactly only up to 2^24; the top
                // of the widest ranges has a test of its own.
                case Kind::integer:  return { minimum, std::floor ((minimum + maximum) * 0.5f),
                                              juce::jmin (maximum, wideIntegerLimit) };
            }

            return {};
        }
    };

    const std::vector<ExpectedParameter>& expectedParameters()
    {
        static const std::vector<ExpectedParameter> parameters {
            { "Dim Level",             Kind::decibels, -60.0f, 0.0f,          0.0f,   true },
            { "Talk Section",          Kind::toggle,   0.0f,   1.0f,          0.0f,   true },
            { "Plugin Function",       Kind::choice,   0.0f,   2.0f,          0.0f,   false, { "SELECT A FUNCTION", "MIC CHANNEL", "OUTPUT CHANNEL" } },
            { "Push To Talk Sources",  Kind::choice,   0.0f,   2.0f,          0.0f,   false, { "MOUSE (DEFAULT)", "KEYBOARD", "MIDI CONTROLLER" } },
            { "Mic Muted Toggle",      Kind::toggle,   0.0f,   1.0f,          1.0f,   true },
            { "Mic Muted Latch",       Kind::toggle,   0.0f,   1.0f,          0.0f,   true },
            { "Mic Muted Auto",        Kind::toggle,   0.0f,   1.0f,          0.0f,   true },
            { "Mic Muted Auto Rev",    Kind::toggle,   0.0f,   1.0f,          0.0f,   true },
            { "Compact Mode",          Kind::toggle,   0.0f,   1.0f,          0.0f,   true },
            { "Keyboard Key Code",     Kind::integer,  0.0f,   2147483647.0f, 0.0f,   true },
            { "Keyboard Display Text", Kind::integer,  0.0f,   255.0f,        0.0f,   true },
            { "MIDI Display Text",     Kind::integer,  -1.0f,  127.0f,        -1.0f,  true },
            { "MIDI Key Code",         Kind::integer,  -1.0f,  127.0f,        -1.0f,  true },
            { "MIDI Device ID",        Kind::integer,  0.0f,   2147483647.0f, 0.0f,   true },
            { "MIDI Device Name",      Kind::integer,  0.0f,   2147483647.0f, 0.0f,   true },
            { "Compact Window Width",  Kind::integer,  484.0f, 764.0f,        764.0f, true },
            { "Compact Window Height", Kind::integer,  288.0f, 415.0f,        415.0f, true },
            { "Menu Bar Icon Visible", Kind::toggle,   0.0f,   1.0f,          1.0f,   false },
            { "Tool Tips Enabled",     Kind::toggle,   0.0f,   1.0f,          0.0f,   false },
        };

        return parameters;
    }

    const ExpectedParameter& expected (const juce::String& name)
    {
        for (const auto& parameter : expectedParameters())
            if (name == parameter.name)
                return parameter;

        throw std::invalid_argument (name.toStdString());
    }

    juce::AudioProcessorParameter* findParameter (juce::AudioProcessor& instance, const juce::String& name)
    {
        for (auto* parameter : instance.getParameters())
            if (parameter->getName (1024) == name)
                return parameter;

        return nullptr;
    }

    juce::StringArray parameterNames (juce::AudioProcessor& instance)
    {
        juce::StringArray names;

        for (auto* parameter : instance.getParameters())
            names.add (parameter->getName (1024));

        return names;
    }

    /** Sets a parameter in its own units, as a host's automation or generic view would. */
    void setPlain (juce::AudioProcessor& instance, const juce::String& name, float plain)
    {
        auto* parameter = findParameter (instance, name);
        ASSERT_NE (parameter, nullptr) << "no parameter \"" << name << "\"";

        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (expected (name).normalise (plain));
        parameter->endChangeGesture();
    }

    float getPlain (juce::AudioProcessor& instance, const juce::String& name)
    {
        auto* parameter = findParameter (instance, name);
        return parameter != nullptr ? expected (name).plainFrom (parameter->getValue()) : std::nanf ("");
    }

    //==============================================================================
    /** A signal that differs per channel and per sample, so a swapped, shifted
        or zeroed channel cannot pass for the original. */
    juce::AudioBuffer<float> makeTestSignal (int numChannels, int numSamples, int startSample)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
            for (int i = 0; i < numSamples; ++i)
            {
                const auto n = (double) (startSample + i);
                buffer.setSample (channel, i, (float) (0.5 * std::sin (0.01 * n * (channel + 1)) + 0.1 * (channel + 1)));
            }

        return buffer;
    }

    juce::AudioBuffer<float> makeConstant (int numChannels, int numSamples, float value)
    {
        juce::AudioBuffer<float> buffer (numChannels, numSamples);

        for (int channel = 0; channel < numChannels; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), value, numSamples);

        return buffer;
    }

    int bufferChannels (const juce::AudioProcessor& instance)
    {
        return juce::jmax (1, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    }

    void process (juce::AudioProcessor& instance, juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        instance.processBlock (buffer, midi);
    }

    /** Processes the instances in turn, block by block, as a host's graph does,
        and returns channel 0 of each instance's output. */
    std::vector<std::vector<float>> runTogether (const std::vector<juce::AudioProcessor*>& instances,
                                                 float value, int numSamples, int blockSize)
    {
        std::vector<std::vector<float>> outputs (instances.size());

        for (int done = 0; done < numSamples; done += blockSize)
            for (size_t k = 0; k < instances.size(); ++k)
            {
                auto buffer = makeConstant (bufferChannels (*instances[k]), blockSize, value);
                process (*instances[k], buffer);

                for (int channel = 1; channel < buffer.getNumChannels(); ++channel)
                    for (int i = 0; i < blockSize; ++i)
                        EXPECT_EQ (buffer.getSample (channel, i), buffer.getSample (0, i)) << "channels differ";

                for (int i = 0; i < blockSize; ++i)
                    outputs[k].push_back (buffer.getSample (0, i));
            }

        return outputs;
    }

    /** True when the tail of the output holds the expected gain times the input. */
    ::testing::AssertionResult tailHasGain (const std::vector<float>& output, float input, float gain, int tailLength)
    {
        for (auto i = output.size() - (size_t) tailLength; i < output.size(); ++i)
        {
            if (! std::isfinite (output[i]))
                return ::testing::AssertionFailure() << "sample " << i << " is not finite";

            if (std::abs (output[i] - input * gain) > 1.0e-6f)
                return ::testing::AssertionFailure() << "sample " << i << " is " << output[i]
                                                     << ", expected " << input * gain << " (gain " << gain << ")";
        }

        return ::testing::AssertionSuccess();
    }
}

namespace
{
    /** Runs blocks (which deliver an LV2 host's changes) and the message loop
        until the condition holds; false when two seconds pass first. */
    bool processUntil (juce::AudioProcessor& instance, const std::function<bool()>& condition)
    {
        // The plug-in's changes come from its own message thread, which a
        // busy machine may leave waiting for seconds: the bound is generous.
        constexpr int timeoutMs = 20000;
        auto buffer = makeConstant (bufferChannels (instance), 512, 0.0f);
        return TestHelpers::pumpUntil ([&]
        {
            process (instance, buffer);
            return condition();
        }, timeoutMs);
    }

    using PlainValues = std::vector<std::pair<const char*, float>>;

    /** A session's worth of host changes, one of each kind of parameter. */
    const PlainValues sessionChanges {
        { "Dim Level", -20.0f },
        { "Mic Muted Latch", 1.0f },
        { "Compact Window Width", 600.0f },
        { "MIDI Key Code", 60.0f },
        { "Push To Talk Sources", 2.0f },
    };

    /** The value a parameter holds after the changes: its own, or its default. */
    float valueAfter (const PlainValues& changes, const ExpectedParameter& parameter)
    {
        const auto change = std::find_if (changes.begin(), changes.end(),
                                          [&] (const auto& c) { return juce::String (c.first) == parameter.name; });
        return change != changes.end() ? change->second : parameter.defaultValue;
    }

    /** What the session's changes leave: turning Latch on chooses it, so the
        plug-in turns Toggle off (and the host hears of it). */
    PlainValues sessionOutcomes()
    {
        auto outcomes = sessionChanges;
        outcomes.emplace_back ("Mic Muted Toggle", 0.0f);
        return outcomes;
    }

    /** A new instance, prepared, with the changes written as a host writes
        them and one block run (which delivers them to an LV2 instance). */
    std::unique_ptr<juce::AudioPluginInstance> instanceWith (BundleHost& host, const PlainValues& changes)
    {
        auto instance = host.createInstance();

        if (instance != nullptr)
        {
            instance->prepareToPlay (48000.0, 512);

            for (const auto& [name, plain] : changes)
                setPlain (*instance, name, plain);

            processUntil (*instance, [] { return true; });
        }

        return instance;
    }
}

//==============================================================================
class PluginHostTest : public ::testing::TestWithParam<HostedFormat>
{
protected:
    void SetUp() override
    {
        host = std::make_unique<BundleHost> (GetParam());
        ASSERT_TRUE (host->isReady()) << host->getProblem().toStdString();
    }

    std::unique_ptr<BundleHost> host;
};

TEST_P (PluginHostTest, DescriptionNamesTheEffectWithStereoInAndOut)
{
    const auto& description = host->getDescription();

    EXPECT_EQ (description.name, "Varnock");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);

    const auto instance = host->createInstance();
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getTotalNumInputChannels(), 2);
    EXPECT_EQ (instance->getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
}

TEST_P (PluginHostTest, ParametersShowTheirNamesRangesDefaultsAndAutomation)
{
    const auto instance = host->createInstance();
    ASSERT_NE (instance, nullptr);

    const auto names = parameterNames (*instance);
    juce::StringArray expectedNames;

    for (const auto& parameter : expectedParameters())
        expectedNames.add (parameter.name);

    // Both formats add the host's bypass after the plug-in's parameters.
    expectedNames.add ("Bypass");
    auto* bypass = instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (1024), "Bypass");
    EXPECT_EQ (bypass->getValue(), 0.0f) << "a new instance is not bypassed";

    if (GetParam() == HostedFormat::vst3)
    {
        ASSERT_GE (names.size(), expectedNames.size()) << names.joinIntoString (" | ");

        for (int i = 0; i < expectedNames.size(); ++i)
            EXPECT_EQ (names[i], expectedNames[i]) << "at index " << i;

        EXPECT_EQ (instance->getParameters()[expectedNames.size() - 1], bypass);

        // Host MIDI is ignored, so no MIDI controller stand-ins follow the bypass.
        EXPECT_EQ (names.size(), expectedNames.size()) << names.joinIntoString (" | ");
    }
    else
    {
        // JUCE's LV2 hosting sorts patch parameters by their URI, so only the
        // set of names can be compared, not the plug-in's order.
        auto sortedNames = names;
        sortedNames.sort (false);
        auto sortedExpected = expectedNames;
        sortedExpected.sort (false);
        EXPECT_EQ (sortedNames.joinIntoString (" | "), sortedExpected.joinIntoString (" | "));
    }

    for (const auto& parameter : expectedParameters())
    {
        SCOPED_TRACE (parameter.name);
        auto* hosted = findParameter (*instance, parameter.name);
        ASSERT_NE (hosted, nullptr);

        EXPECT_NEAR (hosted->getDefaultValue(), parameter.normalise (parameter.defaultValue), 1.0e-6f);
        EXPECT_NEAR (hosted->getValue(), parameter.normalise (parameter.defaultValue), 1.0e-6f) << "a new instance holds its default";

        // JUCE's LV2 manifest has no way to mark a parameter as not
        // automatable, so an LV2 host offers automation for all of them.
        EXPECT_EQ (hosted->isAutomatable(), GetParam() == HostedFormat::vst3 ? parameter.automatable : true);

        for (const auto plain : parameter.probes())
        {
            const auto text = parameter.shownText (GetParam(), plain);
            EXPECT_EQ (hosted->getText (parameter.normalise (plain), 1024), text) << "text of " << plain;
            EXPECT_NEAR (hosted->getValueForText (text), parameter.shownValueForText (GetParam(), plain), 1.0e-5f)
                << "value of \"" << text << "\"";
        }
    }
}

// Only VST3 asks the plug-in for its texts; an LV2 host formats numbers itself.
TEST (PluginHostVst3, WideIntegerParametersShowTheirTopAndReadWhatThePluginStores)
{
    BundleHost host (HostedFormat::vst3);
    ASSERT_TRUE (host.isReady()) << host.getProblem().toStdString();
    const auto instance = host.createInstance();
    ASSERT_NE (instance, nullptr);

    for (const auto* name : { "Keyboard Key Code", "MIDI Device ID", "MIDI Device Name" })
    {
        SCOPED_TRACE (name);
        auto* hosted = findParameter (*instance, name);
        ASSERT_NE (hosted, nullptr);

        // 2147483647 is not a float: the range's top becomes 2^31, which an
        // int cannot hold; the plug-in's own text keeps it from showing wrapped.
        EXPECT_EQ (hosted->getText (1.0f, 1024), juce::String ("2147483647"));

        // What the plug-in stores (key codes, device keys) stays below 2^24,
        // where a float holds every integer: such values read back exactly.
        const auto normalised = hosted->getValueForText ("16777215");
        EXPECT_EQ (hosted->getText (normalised, 1024), juce::String ("16777215"));
    }
}

TEST_P (PluginHostTest, LoneInstanceWithoutFunctionPassesAudioUntouched)
{
    const auto instance = host->createInstance();
    ASSERT_NE (instance, nullptr);

    for (const auto sampleRate : { 44100.0, 48000.0 })
        for (const auto blockSize : { 1, 2, 3, 64, 512, 1000, 4096 })
        {
            SCOPED_TRACE (juce::String (sampleRate) + " Hz, block " + juce::String (blockSize));

            instance->prepareToPlay (sampleRate, blockSize);

            // Long enough to cover a 0.05 s gain ramp, had one started.
            const auto numBlocks = juce::jmax (3, 3000 / blockSize + 1);
            const auto channels = bufferChannels (*instance);
            auto failures = 0;

            for (int block = 0; block < numBlocks && failures == 0; ++block)
            {
                const auto input = makeTestSignal (channels, blockSize, block * blockSize);
                auto buffer = input;
                process (*instance, buffer);

                for (int channel = 0; channel < channels; ++channel)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const auto out = buffer.getSample (channel, i);

                        if (! std::isfinite (out) || out != input.getSample (channel, i))
                        {
                            ADD_FAILURE() << "block " << block << ", channel " << channel << ", sample " << i
                                          << ": " << out << " instead of " << input.getSample (channel, i);
                            ++failures;
                            break;
                        }
                    }
            }

            instance->releaseResources();
        }
}

TEST_P (PluginHostTest, StateRestoresIntoAFreshInstanceAndGarbageChangesNothing)
{
    const auto outcomes = sessionOutcomes();
    juce::MemoryBlock saved;

    {
        const auto source = instanceWith (*host, sessionChanges);
        ASSERT_NE (source, nullptr);

        // The plug-in's own change reaches an LV2 host with the next block.
        EXPECT_TRUE (processUntil (*source, [&] { return getPlain (*source, "Mic Muted Toggle") < 0.5f; }));

        for (const auto& [name, plain] : outcomes)
            ASSERT_NEAR (getPlain (*source, name), plain, 1.0e-3f) << name << " did not reach the plug-in";

        source->getStateInformation (saved);
        ASSERT_GT (saved.getSize(), 0u);
        source->releaseResources();
    }

    const auto restored = host->createInstance();
    ASSERT_NE (restored, nullptr);
    restored->prepareToPlay (48000.0, 512);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());

    // Let the plug-in report its restored values back to the host side.
    auto buffer = makeConstant (bufferChannels (*restored), 512, 0.0f);
    process (*restored, buffer);
    TestHelpers::pumpMessages (50);

    const auto snapshot = [&]
    {
        std::vector<float> values;

        for (const auto& parameter : expectedParameters())
            values.push_back (getPlain (*restored, parameter.name));

        return values;
    };

    for (const auto& parameter : expectedParameters())
        EXPECT_NEAR (getPlain (*restored, parameter.name), valueAfter (outcomes, parameter), 1.0e-3f) << parameter.name;

    const auto before = snapshot();

    juce::Random random (1234);
    juce::MemoryBlock garbage (4096);

    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) random.nextInt (256);

    restored->setStateInformation (garbage.getData(), (int) garbage.getSize());
    restored->setStateInformation (garbage.getData(), 1);

    if (GetParam() == HostedFormat::vst3)
    {
        // Random bytes stop at the host's own container; this one is valid
        // for the host, so the garbage reaches the plug-in itself.
        juce::XmlElement wrapper ("VST3PluginState");
        wrapper.createNewChildElement ("IComponent")->addTextElement (garbage.toBase64Encoding());
        juce::MemoryBlock wrapped;
        juce::AudioProcessor::copyXmlToBinary (wrapper, wrapped);
        restored->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
    }

    process (*restored, buffer);
    TestHelpers::pumpMessages (50);

    EXPECT_EQ (snapshot(), before) << "a garbage block changed the parameters";
    restored->releaseResources();
}

/*  A host's NaN once stayed in the parameter it was written to, and the state
    saved with it was one the plug-in's own reader refuses: the next session
    came back with every setting at its default. */
TEST_P (PluginHostTest, NonNumbersFromTheHostLeaveTheSavedSessionWhole)
{
    const auto outcomes = sessionOutcomes();
    juce::MemoryBlock saved;

    {
        const auto source = instanceWith (*host, sessionChanges);
        ASSERT_NE (source, nullptr);

        // The plug-in's own change reaches an LV2 host with the next block.
        ASSERT_TRUE (processUntil (*source, [&] { return getPlain (*source, "Mic Muted Toggle") < 0.5f; }));
        auto buffer = makeConstant (bufferChannels (*source), 512, 0.0f);

        // Every parameter gets a NaN, as from a host's broken automation lane;
        // the next block delivers it (an LV2 host sends its changes with a
        // block). An infinity is no such test: the wrappers clamp it into 0
        // to 1 before the plug-in sees it, which makes it a real value.
        for (const auto& parameter : expectedParameters())
            findParameter (*source, parameter.name)->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());

        process (*source, buffer);
        source->getStateInformation (saved);
        ASSERT_GT (saved.getSize(), 0u);
        source->releaseResources();
    }

    const auto restored = host->createInstance();
    ASSERT_NE (restored, nullptr);
    restored->prepareToPlay (48000.0, 512);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());

    const auto wantedValue = [&] (const ExpectedParameter& parameter) { return valueAfter (outcomes, parameter); };

    processUntil (*restored, [&]
    {
        return std::all_of (expectedParameters().begin(), expectedParameters().end(), [&] (const auto& parameter)
        {
            return std::abs (getPlain (*restored, parameter.name) - wantedValue (parameter)) <= 1.0e-3f;
        });
    });

    for (const auto& parameter : expectedParameters())
        EXPECT_NEAR (getPlain (*restored, parameter.name), wantedValue (parameter), 1.0e-3f) << parameter.name;

    restored->releaseResources();
}

/*  2147483647 is the top of "Keyboard Key Code", "MIDI Device ID" and "MIDI
    Device Name"; the framework's integer conversion once wrapped it, so a
    host's 1.0 was stored as 0 and a restored session came back with 0. */
TEST_P (PluginHostTest, WidestIntegersKeepTheirTopThroughTheSavedSession)
{
    const char* const names[] = { "Keyboard Key Code", "MIDI Device ID", "MIDI Device Name" };
    juce::MemoryBlock saved;

    {
        const auto source = host->createInstance();
        ASSERT_NE (source, nullptr);
        source->prepareToPlay (48000.0, 512);

        for (const auto* name : names)
            setPlain (*source, name, 2147483647.0f);

        auto buffer = makeConstant (bufferChannels (*source), 512, 0.0f);
        process (*source, buffer);

        for (const auto* name : names)
            EXPECT_EQ (findParameter (*source, name)->getValue(), 1.0f) << name;

        source->getStateInformation (saved);
        source->releaseResources();
    }

    const auto restored = host->createInstance();
    ASSERT_NE (restored, nullptr);
    restored->prepareToPlay (48000.0, 512);
    restored->setStateInformation (saved.getData(), (int) saved.getSize());

    processUntil (*restored, [&]
    {
        return std::all_of (std::begin (names), std::end (names), [&] (const char* name)
        {
            return findParameter (*restored, name)->getValue() == 1.0f;
        });
    });

    for (const auto* name : names)
    {
        SCOPED_TRACE (name);
        auto* parameter = findParameter (*restored, name);
        EXPECT_EQ (parameter->getValue(), 1.0f) << "what the restored session holds";

        // Only VST3 asks the plug-in for its texts; an LV2 host formats numbers itself.
        if (GetParam() == HostedFormat::vst3)
        {
            EXPECT_EQ (parameter->getText (parameter->getValue(), 1024), juce::String ("2147483647"));
        }
    }

    restored->releaseResources();
}

//==============================================================================
enum class FunctionPath
{
    editor,         // "Plugin Function" changed while the instance shows its editor
    restoredState   // a saved state that carries the function, as a session reload
};

class PluginHostRegistryTest : public ::testing::TestWithParam<std::tuple<HostedFormat, FunctionPath>>
{
protected:
    void SetUp() override
    {
        if (path() == FunctionPath::editor && std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "the editor path needs an X display (DISPLAY is not set)";

        if (path() == FunctionPath::editor)
            xErrorTrap = std::make_unique<ScopedXErrorTrap>();

        host = std::make_unique<BundleHost> (format());
        ASSERT_TRUE (host->isReady()) << host->getProblem().toStdString();
    }

    void TearDown() override
    {
        if (xErrorTrap != nullptr)
            RecordProperty ("XErrorsIgnored", ScopedXErrorTrap::getNumErrors());
    }

    HostedFormat format() const { return std::get<0> (GetParam()); }
    FunctionPath path() const   { return std::get<1> (GetParam()); }

    /** A saved state whose only change is the function (and the dim level),
        made by an instance that never showed an editor. */
    juce::MemoryBlock stateWithFunction (float function, float dimLevel)
    {
        juce::MemoryBlock state;
        const auto scratch = host->createInstance (sampleRate, blockSize);

        if (scratch == nullptr)
            return state;

        scratch->prepareToPlay (sampleRate, blockSize);
        setPlain (*scratch, "Plugin Function", function);
        setPlain (*scratch, "Dim Level", dimLevel);
        auto buffer = makeConstant (bufferChannels (*scratch), blockSize, 0.0f);
        process (*scratch, buffer);
        TestHelpers::pumpMessages (20);
        scratch->getStateInformation (state);
        scratch->releaseResources();
        return state;
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 480;
    static constexpr int rampSamples = 2400;   // 0.05 s at 48 kHz
    static constexpr float level = 0.5f;

    std::unique_ptr<ScopedXErrorTrap> xErrorTrap;
    std::unique_ptr<BundleHost> host;
};

TEST_P (PluginHostRegistryTest, OutputDimsWhileTheMicTalksAndPassesOnceTheMicIsGone)
{
    auto mic = host->createInstance (sampleRate, blockSize);
    auto output = host->createInstance (sampleRate, blockSize);
    ASSERT_NE (mic, nullptr);
    ASSERT_NE (output, nullptr);

    // JUCE's LV2 hosting rebuilds the plug-in in prepareToPlay (carrying its
    // state over), so functions and editors come after preparation.
    mic->prepareToPlay (sampleRate, blockSize);
    output->prepareToPlay (sampleRate, blockSize);

    std::unique_ptr<juce::AudioProcessorEditor> micEditor, outputEditor;

    if (path() == FunctionPath::editor)
    {
        micEditor.reset (mic->createEditorIfNeeded());
        outputEditor.reset (output->createEditorIfNeeded());
        ASSERT_NE (micEditor, nullptr) << "the hosted instance gave no editor";
        ASSERT_NE (outputEditor, nullptr) << "the hosted instance gave no editor";

        // Shown as a host shows them: once its view sits in a window, a VST3
        // plug-in runs its messages on the host's run loop (this thread)
        // instead of a thread of its own.
        for (auto* editor : { micEditor.get(), outputEditor.get() })
        {
            editor->addToDesktop (0);
            editor->setVisible (true);
        }

        TestHelpers::pumpMessages (50);

        setPlain (*mic, "Plugin Function", 1.0f);
        setPlain (*output, "Plugin Function", 2.0f);
        setPlain (*output, "Dim Level", -20.0f);
    }
    else
    {
        const auto micState = stateWithFunction (1.0f, 0.0f);
        const auto outputState = stateWithFunction (2.0f, -20.0f);
        ASSERT_GT (micState.getSize(), 0u);
        ASSERT_GT (outputState.getSize(), 0u);

        mic->setStateInformation (micState.getData(), (int) micState.getSize());
        output->setStateInformation (outputState.getData(), (int) outputState.getSize());
    }

    // A function set from the host's side registers on the plug-in's message
    // thread, which a loaded machine may reach only after a while.
    TestHelpers::pumpMessages (400);
    const std::vector<juce::AudioProcessor*> both { mic.get(), output.get() };

    // Talk off: once the ramps from a new instance's silent start have run,
    // the Mic is muted and the Output plays at unity.
    {
        SCOPED_TRACE ("talk off");
        const auto out = runTogether (both, level, 3 * rampSamples, blockSize);
        EXPECT_NEAR (getPlain (*mic, "Plugin Function"), 1.0f, 1.0e-3f);
        EXPECT_NEAR (getPlain (*output, "Plugin Function"), 2.0f, 1.0e-3f);
        EXPECT_TRUE (tailHasGain (out[0], level, 0.0f, rampSamples)) << "the Mic is not silent";
        EXPECT_TRUE (tailHasGain (out[1], level, 1.0f, rampSamples)) << "the Output is not at unity";
    }

    // Talk on, set through the hosted Mic's parameter.
    setPlain (*mic, "Talk Section", 1.0f);
    TestHelpers::pumpMessages (20);

    {
        SCOPED_TRACE ("talk on");
        const auto out = runTogether (both, level, 3 * rampSamples, blockSize);
        EXPECT_NEAR (getPlain (*mic, "Talk Section"), 1.0f, 1.0e-6f);
        EXPECT_TRUE (tailHasGain (out[0], level, 1.0f, rampSamples)) << "the talking Mic does not pass its input";
        EXPECT_TRUE (tailHasGain (out[1], level, 0.1f, rampSamples)) << "the Output is not at -20 dB";

        // The dim is a linear ramp over 0.05 s from wherever it starts: halfway
        // through it the gain lies halfway between unity and 0.1.
        const auto start = std::find_if (out[1].begin(), out[1].end(), [] (float s) { return s < level; });
        ASSERT_NE (start, out[1].end());
        const auto rampStart = (size_t) std::distance (out[1].begin(), start);
        ASSERT_LT (rampStart + rampSamples, out[1].size());
        EXPECT_NEAR (out[1][rampStart + rampSamples / 2 - 1] / level, 0.55f, 0.01f);
        EXPECT_GT (out[1][rampStart + rampSamples - 2] / level, 0.1f);
        EXPECT_NEAR (out[1][rampStart + rampSamples - 1] / level, 0.1f, 1.0e-5f);
    }

    setPlain (*mic, "Talk Section", 0.0f);
    TestHelpers::pumpMessages (20);

    {
        SCOPED_TRACE ("talk off again");
        const auto out = runTogether (both, level, 3 * rampSamples, blockSize);
        EXPECT_TRUE (tailHasGain (out[0], level, 0.0f, rampSamples)) << "the Mic is not silent";
        EXPECT_TRUE (tailHasGain (out[1], level, 1.0f, rampSamples)) << "the Output is not back at unity";
    }

    // The Mic goes first (editor before processor, as a host tears down).
    setPlain (*mic, "Talk Section", 1.0f);
    runTogether (both, level, 3 * rampSamples, blockSize);
    micEditor.reset();
    mic->releaseResources();
    mic.reset();
    TestHelpers::pumpMessages (50);

    {
        SCOPED_TRACE ("Mic destroyed");
        const auto input = makeTestSignal (bufferChannels (*output), blockSize, 0);

        // The dimmed Output climbs back over 0.05 s from where it was, with no
        // jump (a click on every monitor output), and then passes untouched.
        float lastGain = 0.0f;
        constexpr int rampBlocks = (rampSamples + blockSize - 1) / blockSize;

        for (int block = 0; block < rampBlocks; ++block)
        {
            auto buffer = input;
            process (*output, buffer);

            for (int i = 0; i < blockSize; ++i)
            {
                if (std::abs (input.getSample (0, i)) < 1.0e-3f)
                    continue;

                const auto gainOfSample = buffer.getSample (0, i) / input.getSample (0, i);

                if (lastGain == 0.0f)
                {
                    ASSERT_LT (gainOfSample, 0.15f) << "the Output jumped up when the Mic went";
                }

                ASSERT_GE (gainOfSample, lastGain - 1.0e-4f) << "the Output's climb is not steady (block " << block << ")";
                ASSERT_LE (gainOfSample, 1.0f + 1.0e-4f);
                lastGain = gainOfSample;
            }
        }

        for (int block = 0; block < 3; ++block)
        {
            auto buffer = input;
            process (*output, buffer);

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int i = 0; i < blockSize; ++i)
                    ASSERT_EQ (buffer.getSample (channel, i), input.getSample (channel, i))
                        << "without a Mic the Output must pass untouched once it is back at unity (block " << block << ")";
        }
    }

    outputEditor.reset();
    output->releaseResources();
    output.reset();
    TestHelpers::pumpMessages (50);
}

//==============================================================================
INSTANTIATE_TEST_SUITE_P (PluginHost, PluginHostTest,
                          ::testing::Values (HostedFormat::vst3, HostedFormat::lv2),
                          [] (const auto& testInfo) { return formatName (testInfo.param); });

INSTANTIATE_TEST_SUITE_P (PluginHost, PluginHostRegistryTest,
                          ::testing::Combine (::testing::Values (HostedFormat::vst3, HostedFormat::lv2),
                                              ::testing::Values (FunctionPath::editor, FunctionPath::restoredState)),
                          [] (const auto& testInfo)
                          {
                              return formatName (std::get<0> (testInfo.param))
                                   + (std::get<1> (testInfo.param) == FunctionPath::editor ? "_Editor" : "_RestoredState");
                          });

//==============================================================================
// Automation that holds both behaviour switches on.

namespace
{
    /** Counts what the plug-in itself tells the host of the two switches: a
        value the host hears (both formats) and a gesture begun (VST3 only;
        JUCE's LV2 client sends none). The host's own writes tell it nothing. */
    struct SwitchWritesHeard : juce::AudioProcessorParameter::Listener
    {
        explicit SwitchWritesHeard (juce::AudioProcessor& instanceToWatch) : instance (instanceToWatch)
        {
            for (auto* name : { "Mic Muted Toggle", "Mic Muted Latch" })
                if (auto* parameter = findParameter (instance, name))
                    parameter->addListener (this);
        }

        ~SwitchWritesHeard() override
        {
            for (auto* name : { "Mic Muted Toggle", "Mic Muted Latch" })
                if (auto* parameter = findParameter (instance, name))
                    parameter->removeListener (this);
        }

        void parameterValueChanged (int, float) override              { ++values; }
        void parameterGestureChanged (int, bool starting) override    { if (starting) ++gestures; }

        juce::AudioProcessor& instance;
        std::atomic<int> values { 0 }, gestures { 0 };
    };
}

/*  A host playing automation that holds both lanes at 1 writes both on every
    block; the client hands them to the plug-in on the render thread, before
    the block. Each switch the plug-in turned off for a choice was turned on
    again by the host, which chose it, and the plug-in turned the other off: a
    write (and a gesture a host records) on every block, for as long as it
    played. */
TEST_P (PluginHostTest, AutomationHoldingBothSwitchesOnSettlesAfterAtMostTwoPluginWrites)
{
    for (const auto toggleLaneFirst : { true, false })
    {
        SCOPED_TRACE (toggleLaneFirst ? "Toggle lane first" : "Latch lane first");
        juce::MemoryBlock saved;

        {
            const auto instance = host->createInstance();
            ASSERT_NE (instance, nullptr);
            instance->prepareToPlay (48000.0, 512);

            auto* toggle = findParameter (*instance, "Mic Muted Toggle");
            auto* latch = findParameter (*instance, "Mic Muted Latch");
            ASSERT_NE (toggle, nullptr);
            ASSERT_NE (latch, nullptr);

            const SwitchWritesHeard heard (*instance);
            auto buffer = makeConstant (bufferChannels (*instance), 512, 0.0f);

            const auto playBothLanes = [&]
            {
                // setValue is how a host's automation reaches the client: the
                // value goes to the plug-in with the next block, and no
                // listener of the host's hears it as the plug-in's.
                for (auto* parameter : toggleLaneFirst ? std::vector { toggle, latch } : std::vector { latch, toggle })
                    parameter->setValue (1.0f);
            };

            // Paced about as a host renders 512 samples at 48 kHz, with the
            // message thread run between blocks: what a host's window sends
            // back on its timer arrives a block or two later, as it would.
            // A host that renders nothing for a second begins a new run, in
            // which the plug-in answers again. A machine too busy to run this
            // loop stops the host in that way; each block that took half that
            // time may have, so it allows one run more.
            int runsAllowed = 1;
            auto blockStarted = juce::Time::getMillisecondCounterHiRes();

            for (int block = 0; block < 200; ++block)
            {
                playBothLanes();
                process (*instance, buffer);
                TestHelpers::pumpMessages (10);

                const auto now = juce::Time::getMillisecondCounterHiRes();
                runsAllowed += now - blockStarted > 500.0 ? 1 : 0;
                blockStarted = now;
            }

            // What the plug-in last wrote reaches an LV2 host with a later block.
            EXPECT_TRUE (processUntil (*instance, [&] { return toggle->getValue() == 1.0f && latch->getValue() == 1.0f; }))
                << "the switches did not settle on";

            EXPECT_LE (heard.values.load(), 2 * runsAllowed) << "switch values the plug-in wrote to the host";
            EXPECT_LE (heard.gestures.load(), 2 * runsAllowed) << "gestures the plug-in began on a switch";
            RecordProperty (toggleLaneFirst ? "PluginSwitchWritesToggleLaneFirst" : "PluginSwitchWritesLatchLaneFirst", heard.values.load());

            instance->getStateInformation (saved);
            instance->releaseResources();
        }

        // What the plug-in itself holds, read back through a fresh instance:
        // both on, as a restore keeps them (the behaviour order decides).
        const auto restored = host->createInstance();
        ASSERT_NE (restored, nullptr);
        restored->prepareToPlay (48000.0, 512);
        restored->setStateInformation (saved.getData(), (int) saved.getSize());

        EXPECT_TRUE (processUntil (*restored, [&]
        {
            return getPlain (*restored, "Mic Muted Toggle") == 1.0f && getPlain (*restored, "Mic Muted Latch") == 1.0f;
        }));

        restored->releaseResources();
    }
}
