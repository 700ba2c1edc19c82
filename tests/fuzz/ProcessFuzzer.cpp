// The processing path: a script of host and user actions on up to three
// instances at once (a Mic Channel and Outputs, or any mix): parameter writes
// of any float to any parameter, blocks of any size and channel count with
// host MIDI, MIDI from a trigger device, keys, preparation at any sample
// rate, states and presets handed from one instance to another.
//
// After every action every parameter of every instance is finite and in its
// range; a block of finite samples comes out finite; and at the end the state
// each instance saves is accepted by its own reader and restores into a
// fresh instance to the same values and name.

#include "FuzzEnvironment.h"
#include "InstanceChecks.h"
#include "ProcessScript.h"
#include "engine/PresetManager.h"
#include "engine/StateBlockValidator.h"
#include "engine/UserFolders.h"
#include "triggers/MidiManager.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
    using namespace ProcessScript;

    // The only preset name a script saves and loads. Each input starts by deleting this file from
    // both preset folders, so a preset left by an earlier input never shows up.
    const juce::String scriptPresetName ("Script");

    // Reports only whether the transport is playing; every other field of PositionInfo stays
    // unset. processBlock sets playing from the flags byte before each block.
    class ScriptPlayHead final : public juce::AudioPlayHead
    {
    public:
        ScriptPlayHead() = default;

        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (playing);
            return info;
        }

        bool playing = false;

    private:
        JUCE_DECLARE_NON_COPYABLE (ScriptPlayHead)
    };

    // One live instance with its parameter table and its own play head. Members are destroyed in
    // reverse order, so the play head and then the table go before the instance they point into.
    struct Slot
    {
        std::unique_ptr<VarnockAudioProcessor> instance;
        std::unique_ptr<InstanceChecks::ParameterTable> parameters;
        std::unique_ptr<ScriptPlayHead> playHead = std::make_unique<ScriptPlayHead>();
    };

    class ScriptRunner
    {
    public:
        explicit ScriptRunner (InputReader& inputToRead) : input (inputToRead) {}

        // Starts with one instance so the first actions have a target. Stops after maxActions or
        // when the input runs out. After each action every remaining instance is checked; once all
        // instances are destroyed, the actions that need one read their bytes and do nothing.
        void run()
        {
            addInstance();

            for (int action = 0; action < maxActions && ! input.isExhausted(); ++action)
            {
                // A byte modulo numOps picks the action, so every byte value maps to one.
                const auto op = (Op) (input.byte() % numOps);
                perform (op);

                // Each check is labelled with the action that came before it, so a failure names
                // what triggered it.
                const auto context = describe (op);

                for (auto& slot : slots)
                    slot.parameters->check (context);
            }

            finish();
        }

    private:
        static juce::String describe (Op op)
        {
            // Indexed by the Op value, so this order has to follow the Op enumeration.
            static const char* const names[] = { "create", "destroy", "prepare", "release", "writeParameter", "process",
                                                 "midiTrigger", "deliver", "copyState", "copyPreset", "key" };
            return juce::String ("after the action ") + names[op];
        }

        // The byte is read even when no instance exists, so an action always uses the same number
        // of script bytes. The byte modulo the instance count picks the instance: byte 7 with 3
        // instances picks index 1.
        VarnockAudioProcessor* pick()
        {
            const auto index = input.byte();
            return slots.empty() ? nullptr : slots[(size_t) index % slots.size()].instance.get();
        }

        Slot* pickSlot()
        {
            const auto index = input.byte();
            return slots.empty() ? nullptr : &slots[(size_t) index % slots.size()];
        }

        // Requests beyond maxInstances are ignored. The parameter table is built once here and
        // reused for every check after an action.
        void addInstance()
        {
            if ((int) slots.size() >= maxInstances)
                return;

            Slot slot;
            slot.instance = InstanceChecks::makeInstance();
            slot.parameters = std::make_unique<InstanceChecks::ParameterTable> (*slot.instance);
            slots.push_back (std::move (slot));
        }

        // Hand-overs are delivered, then queued messages are run, then hand-overs are delivered
        // again, so those queued while messages were handled also arrive before the next action.
        void settleAll()
        {
            for (auto& slot : slots)
                slot.instance->deliverHandoffs();

            FuzzEnvironment::drainMessages();

            for (auto& slot : slots)
                slot.instance->deliverHandoffs();
        }

        void perform (Op op)
        {
            switch (op)
            {
                case Op::create:
                    addInstance();
                    break;

                case Op::destroy:
                {
                    // Read before the empty check, like pick. Erasing moves later slots down by
                    // one index.
                    const auto index = input.byte();

                    if (! slots.empty())
                        slots.erase (slots.begin() + (std::ptrdiff_t) (index % slots.size()));

                    break;
                }

                case Op::prepare:
                {
                    auto* instance = pick();
                    // Any double and any 32-bit value go straight to prepareToPlay; values from
                    // 2^31 up become negative ints.
                    const auto sampleRate = input.anyDouble();
                    const auto blockSize = (int) input.u32();

                    if (instance != nullptr)
                        instance->prepareToPlay (sampleRate, blockSize);

                    break;
                }

                case Op::release:
                    if (auto* instance = pick())
                        instance->releaseResources();

                    break;

                case Op::writeParameter:
                    writeParameter();
                    break;

                case Op::process:
                    processBlock();
                    break;

                case Op::midiTrigger:
                {
                    auto* instance = pick();
                    // Three raw script bytes become one message from a fixed device id and name.
                    // Only instances with a MIDI manager receive it, and everything is settled
                    // afterwards.
                    const std::uint8_t bytes[] = { input.byte(), input.byte(), input.byte() };

                    if (instance != nullptr && instance->midiManager != nullptr)
                    {
                        instance->midiManager->handleMessageFrom ("fuzz-device", "Fuzz Device",
                                                                  juce::MidiMessage (bytes, (int) sizeof (bytes)));
                        settleAll();
                    }

                    break;
                }

                case Op::deliver:
                    settleAll();
                    break;

                case Op::copyState:
                {
                    // Both picks read a byte, and they may pick the same instance, which then
                    // restores its own state.
                    auto* from = pick();
                    auto* to = pick();

                    if (from != nullptr && to != nullptr)
                    {
                        const auto block = InstanceChecks::saveState (*from);
                        to->setStateInformation (block.getData(), (int) block.getSize());
                    }

                    break;
                }

                case Op::copyPreset:
                    copyPreset();
                    break;

                case Op::key:
                {
                    auto* instance = pick();
                    // Any 16-bit key code; the low bit of the next byte chooses between press and
                    // release.
                    const auto keyCode = (int) input.u16();
                    const auto isDown = (input.byte() & 1) != 0;

                    if (instance != nullptr)
                        instance->handleTriggerKey (keyCode, isDown);

                    break;
                }

                case Op::numOps:
                default:
                    break;
            }
        }

        void writeParameter()
        {
            auto* instance = pick();
            // Every byte is read before the null check, so the layout does not change. The index
            // byte modulo the parameter count picks from all of the processor's parameters, and
            // those that are not ranged are skipped.
            const auto index = input.byte();
            const auto mode = (WriteMode) (input.byte() % numWriteModes);
            const auto value = input.anyFloat();

            if (instance == nullptr)
                return;

            const auto& parameters = instance->getParameters();
            auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[(int) (index % (unsigned) parameters.size())]);

            if (parameter == nullptr)
                return;

            switch (mode)
            {
                // The script's float goes in as a normalised value with no clamping here, inside a
                // gesture as host automation.
                case WriteMode::hostGesture:
                    parameter->beginChangeGesture();
                    parameter->setValueNotifyingHost (value);
                    parameter->endChangeGesture();
                    break;

                // Sets the value without telling the host, then notifies listeners with the same
                // raw value.
                case WriteMode::hostSetValue:
                    parameter->setValue (value);
                    parameter->sendValueChangedMessageToListeners (value);
                    break;

                case WriteMode::plainUnits:
                case WriteMode::numWriteModes:
                default:
                    // The float is taken in the parameter's own units and converted to 0..1 before
                    // the write.
                    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
                    break;
            }
        }

        void processBlock()
        {
            auto* slot = pickSlot();
            // Up to maxChannels channels and maxSamples samples; zero of either is allowed.
            const auto channels = input.byte() % (maxChannels + 1);
            const auto samples = input.u16() % (maxSamples + 1);
            const auto signal = (Signal) (input.byte() % numSignals);
            const auto value = input.anyFloat();
            const auto flags = input.byte();
            const auto numEvents = input.byte() % (maxMidiEvents + 1);

            juce::MidiBuffer midi;

            for (int i = 0; i < numEvents; ++i)
            {
                const std::uint8_t bytes[] = { input.byte(), input.byte(), input.byte() };
                const auto position = (int) input.u16();
                // Positions wrap into the block: 700 in a 512-sample block lands at 188. In a
                // block of zero samples every event sits at 0.
                midi.addEvent (bytes, (int) sizeof (bytes), samples > 0 ? position % samples : 0);
            }

            // Only checked after every byte of the action has been read, so the layout stays the
            // same.
            if (slot == nullptr)
                return;

            juce::AudioBuffer<float> buffer (channels, samples);
            fill (buffer, signal, value);
            // Recorded before processing. Only a block that went in finite has to come out finite;
            // a non-finite input may stay non-finite.
            const auto finiteInput = InstanceChecks::isFinite (buffer);

            slot->playHead->playing = (flags & Flags::playing) != 0;
            // Without the hasPlayHead flag the instance gets no play head at all, whatever playing
            // says.
            slot->instance->setPlayHead ((flags & Flags::hasPlayHead) != 0 ? slot->playHead.get() : nullptr);

            if ((flags & Flags::bypassed) != 0)
                slot->instance->processBlockBypassed (buffer, midi);
            else
                slot->instance->processBlock (buffer, midi);

            if (finiteInput && ! InstanceChecks::isFinite (buffer))
                FuzzEnvironment::fail ("a block of finite samples came out with samples that are not finite");
        }

        // The noise seed is the float's bit pattern, so the same script gives the same noise.
        // Alternating puts -value at even indices and value at odd ones. Both denormal values lie
        // below the smallest normal float and alternate in sign. Ramp rises from 0 toward value:
        // value 1 over 4 samples gives 0, 0.25, 0.5, 0.75.
        static void fill (juce::AudioBuffer<float>& buffer, Signal signal, float value)
        {
            juce::uint32 seed = 0;
            std::memcpy (&seed, &value, sizeof (seed));
            juce::Random random ((juce::int64) seed);

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            {
                auto* samples = buffer.getWritePointer (channel);

                for (int i = 0; i < buffer.getNumSamples(); ++i)
                {
                    switch (signal)
                    {
                        case Signal::constant:    samples[i] = value; break;
                        case Signal::noise:       samples[i] = random.nextFloat() * 2.0f - 1.0f; break;
                        case Signal::alternating: samples[i] = (i & 1) != 0 ? value : -value; break;
                        case Signal::denormals:   samples[i] = (i & 1) != 0 ? 1.0e-40f : -1.0e-42f; break;
                        case Signal::ramp:        samples[i] = value * (float) i / (float) buffer.getNumSamples(); break;
                        case Signal::silence:
                        case Signal::numSignals:
                        default:                  samples[i] = 0.0f; break;
                    }
                }
            }
        }

        void copyPreset()
        {
            auto* from = pick();
            auto* to = pick();
            // An even byte uses the Mic Channel folder and an odd one the Output Channel folder,
            // for both the save and the load, whatever the two instances' functions are.
            const auto micChannelFolder = (input.byte() & 1) == 0;

            if (from == nullptr || to == nullptr)
                return;

            auto& save = micChannelFolder ? *from->micPresetManager : *from->outputPresetManager;
            auto& load = micChannelFolder ? *to->micPresetManager : *to->outputPresetManager;

            // Nothing is loaded when the save fails. The load's result is ignored; the parameter
            // check after the action still runs.
            if (save.savePreset (scriptPresetName))
                load.loadPreset (scriptPresetName);
        }

        // Settles all instances, then checks and captures each one, then destroys them all before
        // any restore, so a live Mic Channel cannot keep a fresh instance from becoming one. Each
        // fresh instance is destroyed at the end of its own pass.
        void finish()
        {
            settleAll();

            std::vector<InstanceChecks::FullState> saved;

            for (auto& slot : slots)
            {
                InstanceChecks::checkParameters (*slot.instance, "at the end of a script");
                saved.push_back (InstanceChecks::capture (*slot.instance));
            }

            slots.clear();
            // Queued messages run before the registry counts are read, so anything the destroyed
            // instances left queued has run first.
            FuzzEnvironment::drainMessages();

            if (VarnockAudioProcessor::micChannelInstanceCount != 0 || VarnockAudioProcessor::outputChannelInstanceCount != 0)
                FuzzEnvironment::fail ("every instance has gone, yet the registry counts "
                                       + juce::String (VarnockAudioProcessor::micChannelInstanceCount.load()) + " Mic Channels and "
                                       + juce::String (VarnockAudioProcessor::outputChannelInstanceCount.load()) + " Output Channels");

            for (const auto& state : saved)
            {
                // The saved block must pass the plug-in's own state check before it is restored
                // and compared value by value.
                if (! StateBlockValidator::isAcceptable (state.block.getData(), state.block.getSize()))
                    FuzzEnvironment::fail ("the state an instance saved at the end of a script is refused by its own reader:\n"
                                           + state.values.describe());

                auto fresh = InstanceChecks::makeInstance();
                fresh->setStateInformation (state.block.getData(), (int) state.block.getSize());
                FuzzEnvironment::settle (*fresh);
                InstanceChecks::checkParameters (*fresh, "a state saved at the end of a script, restored");

                const auto restored = InstanceChecks::valuesOf (*fresh);

                if (const auto difference = restored.differenceFrom (state.values); difference.isNotEmpty())
                    FuzzEnvironment::fail ("a fresh instance restored from the state saved at the end of a script differs: "
                                           + difference + "\nsaved:\n" + state.values.describe() + "restored:\n" + restored.describe());
            }
        }

        // Held by reference: the reader belongs to the caller and must outlive the runner.
        InputReader& input;
        std::vector<Slot> slots;
    };
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzEnvironment::initialise();
    return 0;
}

// Each input starts from a reset process, with the script's preset file removed from both folders,
// and runs as one script.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    FuzzEnvironment::resetProcessWideState();

    for (auto function : { Params::micChannel, Params::outputChannel })
        UserFolders::getPresetsFolder (function).getChildFile (PresetManager::getValidPresetFilename (scriptPresetName)).deleteFile();

    InputReader input (data, size);
    ScriptRunner (input).run();
    return 0;
}
