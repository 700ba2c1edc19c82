#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

/** The input of the processing target: a script of host and user actions on
    up to maxInstances instances. Each action is a byte (taken modulo numOps)
    followed by its fields, read front to back by InputReader; an action on a
    slot takes the slot modulo the number of live instances.

      create
      destroy         slot
      prepare         slot, sample rate (any double), block size (any 32 bits)
      release         slot
      writeParameter  slot, parameter index, WriteMode, value (any float)
      process         slot, channels, samples, Signal, signal value (any float),
                      flags (bypassed, has a play head, playing), MIDI events
                      (count, then 3 bytes and a sample position each)
      midiTrigger     slot, 3 bytes from a MIDI device
      deliver         (hand-overs and posted messages)
      copyState       from slot, to slot
      copyPreset      from slot, to slot, 0 for the Mic Channel's folder else the Output Channel's
      key             slot, key code, down
*/
namespace ProcessScript
{
    enum Op : std::uint8_t
    {
        create, destroy, prepare, release, writeParameter, process,
        midiTrigger, deliver, copyState, copyPreset, key,
        numOps
    };

    /** How a value reaches the parameter. */
    enum WriteMode : std::uint8_t
    {
        hostGesture,         // normalised, in a gesture, as an automation write
        hostSetValue,        // normalised, set and told to the listeners, as the wrappers do
        plainUnits,          // in the parameter's own units, converted by the parameter
        numWriteModes
    };

    enum Signal : std::uint8_t
    {
        silence, constant, noise, alternating, denormals, ramp,
        numSignals
    };

    enum Flags : std::uint8_t
    {
        bypassed   = 1,
        hasPlayHead = 2,
        playing    = 4
    };

    constexpr int maxInstances = 3;
    constexpr int maxActions = 64;
    constexpr int maxChannels = 8;
    constexpr int maxSamples = 4096;
    constexpr int maxMidiEvents = 16;

    /** Writes a script field by field, for the seeds. */
    class Writer
    {
    public:
        Writer() = default;

        Writer& create();
        Writer& destroy (int slot);
        Writer& prepare (int slot, double sampleRate, int blockSize);
        Writer& release (int slot);
        Writer& writeParameter (int slot, int parameterIndex, WriteMode mode, float value);
        Writer& process (int slot, int channels, int samples, Signal signal, float value, int flags,
                         std::initializer_list<std::array<std::uint8_t, 3>> midi = {});
        Writer& midiTrigger (int slot, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
        Writer& deliver();
        Writer& copyState (int fromSlot, int toSlot);
        Writer& copyPreset (int fromSlot, int toSlot, bool micChannelFolder);
        Writer& key (int slot, int keyCode, bool isDown);

        const juce::MemoryBlock& getBytes() const noexcept    { return bytes; }

    private:
        void byte (int value);
        void u16 (int value);
        void u32 (std::uint32_t value);
        void f32 (float value);
        void f64 (double value);

        juce::MemoryBlock bytes;
    };
}
