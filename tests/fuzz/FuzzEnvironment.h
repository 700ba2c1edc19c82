#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

class VarnockAudioProcessor;

// libFuzzer's entry points, which each target defines.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size);

/** The process a fuzz target runs in, set up once: a private configuration
    folder (the user's own presets and preferences are never touched), no X
    display (no key capture, no tray), JUCE's message thread on the thread that
    runs the inputs, and a status item that shows nothing. */
namespace FuzzEnvironment
{
    /** Idempotent; every target calls it from LLVMFuzzerInitialize. */
    void initialise();

    /** "$XDG_CONFIG_HOME/Varnock" of the private folder. */
    juce::File getApplicationFolder();

    /** Runs everything posted to the message thread until nothing is left (a
        task that keeps posting itself is cut off after a bounded number). */
    void drainMessages();

    /** Delivers the instance's hand-overs, then drains the message thread. */
    void settle (VarnockAudioProcessor& processor);

    /** Puts the process-wide flags, counters and preferences back as at load. */
    void resetProcessWideState();

    /** Writes the bytes as the whole file; aborts when it cannot. */
    void writeFile (const juce::File& file, const void* data, size_t size);

    /** Prints the message and the input's context, then aborts so that
        libFuzzer reports the input as a crash. */
    [[noreturn]] void fail (const juce::String& message);
}

/** Reads a fuzz input from the front, one field after another; a field past
    the end reads as zero. The seed writer writes the same fields. */
class InputReader
{
public:
    InputReader (const std::uint8_t* dataToRead, size_t sizeOfData) noexcept
        : data (dataToRead), size (sizeOfData) {}

    bool isExhausted() const noexcept       { return position >= size; }
    size_t remaining() const noexcept       { return position < size ? size - position : 0; }

    std::uint8_t byte() noexcept            { return position < size ? data[position++] : 0; }
    std::uint16_t u16() noexcept            { return (std::uint16_t) (byte() | (byte() << 8)); }
    std::uint32_t u32() noexcept            { return (std::uint32_t) u16() | ((std::uint32_t) u16() << 16); }
    std::uint64_t u64() noexcept            { return (std::uint64_t) u32() | ((std::uint64_t) u32() << 32); }

    /** Any float at all, NaNs, infinities and denormals included. */
    float anyFloat() noexcept;

    /** Any double at all. */
    double anyDouble() noexcept;

private:
    const std::uint8_t* data;
    size_t size;
    size_t position = 0;
};
