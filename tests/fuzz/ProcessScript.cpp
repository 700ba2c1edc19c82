/*
 * Builds the byte scripts that the processing fuzz target reads, appending one action after
 * another to a growing memory block. Each public method writes its op byte and then its fields,
 * and returns the writer so that calls chain. The private helpers split wider values down to
 * single bytes, lowest byte first. Fields go in the order the reader takes them, so changing any
 * order or width changes the meaning of every seed.
 */
#include "ProcessScript.h"

#include <cstring>

namespace ProcessScript
{
    void Writer::byte (int value)
    {
        // Only the low 8 bits survive the cast, so 300 is stored as 44.
        const auto b = (std::uint8_t) value;
        bytes.append (&b, 1);
    }

    void Writer::u16 (int value)
    {
        // The low byte goes first: 0x1234 is written as 0x34 and then 0x12.
        byte (value & 0xff);
        byte ((value >> 8) & 0xff);
    }

    void Writer::u32 (std::uint32_t value)
    {
        u16 ((int) (value & 0xffff));
        u16 ((int) (value >> 16));
    }

    void Writer::f32 (float value)
    {
        std::uint32_t bits = 0;
        // memcpy takes the exact bit pattern, so NaN, infinities and denormals reach the script
        // unchanged.
        std::memcpy (&bits, &value, sizeof (bits));
        u32 (bits);
    }

    void Writer::f64 (double value)
    {
        std::uint64_t bits = 0;
        std::memcpy (&bits, &value, sizeof (bits));
        // The low half goes first, keeping the same little-endian order as u32.
        u32 ((std::uint32_t) (bits & 0xffffffffu));
        u32 ((std::uint32_t) (bits >> 32));
    }

    Writer& Writer::create()
    {
        byte (Op::create);
        return *this;
    }

    Writer& Writer::destroy (int slot)
    {
        byte (Op::destroy);
        byte (slot);
        return *this;
    }

    Writer& Writer::prepare (int slot, double sampleRate, int blockSize)
    {
        byte (Op::prepare);
        byte (slot);
        f64 (sampleRate);
        u32 ((std::uint32_t) blockSize);
        return *this;
    }

    Writer& Writer::release (int slot)
    {
        byte (Op::release);
        byte (slot);
        return *this;
    }

    Writer& Writer::writeParameter (int slot, int parameterIndex, WriteMode mode, float value)
    {
        byte (Op::writeParameter);
        byte (slot);
        byte (parameterIndex);
        byte (mode);
        f32 (value);
        return *this;
    }

    Writer& Writer::process (int slot, int channels, int samples, Signal signal, float value, int flags,
                             std::initializer_list<std::array<std::uint8_t, 3>> midi)
    {
        byte (Op::process);
        byte (slot);
        byte (channels);
        // The sample count takes 16 bits, which holds maxSamples (4096).
        u16 (samples);
        byte (signal);
        f32 (value);
        byte (flags);
        // The event count comes before the events, so the reader knows how many 5-byte entries
        // follow.
        byte ((int) midi.size());

        int position = 0;

        for (const auto& event : midi)
        {
            for (auto b : event)
                byte (b);

            u16 (position);
            // Events are spread evenly over the block: with 512 samples and two events, the
            // positions are 0 and 256.
            position += samples / juce::jmax (1, (int) midi.size());
        }

        return *this;
    }

    Writer& Writer::midiTrigger (int slot, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
    {
        byte (Op::midiTrigger);
        byte (slot);
        byte (status);
        byte (data1);
        byte (data2);
        return *this;
    }

    Writer& Writer::deliver()
    {
        byte (Op::deliver);
        return *this;
    }

    Writer& Writer::copyState (int fromSlot, int toSlot)
    {
        byte (Op::copyState);
        byte (fromSlot);
        byte (toSlot);
        return *this;
    }

    Writer& Writer::copyPreset (int fromSlot, int toSlot, bool micChannelFolder)
    {
        byte (Op::copyPreset);
        byte (fromSlot);
        byte (toSlot);
        // The encoding is inverted: true writes 0, which selects the Mic Channel's folder.
        byte (micChannelFolder ? 0 : 1);
        return *this;
    }

    Writer& Writer::key (int slot, int keyCode, bool isDown)
    {
        byte (Op::key);
        byte (slot);
        u16 (keyCode);
        byte (isDown ? 1 : 0);
        return *this;
    }
}
