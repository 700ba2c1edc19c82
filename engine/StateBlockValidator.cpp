#include "engine/StateBlockValidator.h"

#include "engine/SafeXml.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    /** Marker bytes of juce::var's binary form. */
    enum VarMarker : juce::uint8
    {
        markerInt       = 1,
        markerBoolTrue  = 2,
        markerBoolFalse = 3,
        markerDouble    = 4,
        markerString    = 5,
        markerInt64     = 6,
        markerArray     = 7,
        markerBinary    = 8,
        markerUndefined = 9
    };

    /** Reads the binary value-tree form without trusting any count in it; every
        read fails instead of running past the end. */
    class BoundedReader
    {
    public:
        BoundedReader (const void* data, size_t size) noexcept
            : bytes (static_cast<const juce::uint8*> (data)), end (size) {}

        size_t remaining() const noexcept { return end - position; }

        bool readByte (juce::uint8& result) noexcept
        {
            if (remaining() < 1)
                return false;

            result = bytes[position++];
            return true;
        }

        bool skip (size_t numBytes) noexcept
        {
            if (remaining() < numBytes)
                return false;

            position += numBytes;
            return true;
        }

        const juce::uint8* current() const noexcept { return bytes + position; }

        /** OutputStream::writeCompressedInt's form; only non-negative values are
            written for counts and sizes, so a sign bit is a refusal. */
        bool readCount (int& result) noexcept
        {
            juce::uint8 sizeByte = 0;

            if (! readByte (sizeByte) || (sizeByte & 0x80) != 0 || sizeByte > 4 || remaining() < sizeByte)
                return false;

            juce::uint32 value = 0;

            for (int i = 0; i < sizeByte; ++i)
                value |= (juce::uint32) bytes[position++] << (8 * i);

            if (value > (juce::uint32) std::numeric_limits<int>::max())
                return false;

            result = (int) value;
            return true;
        }

        /** A NUL-terminated name (InputStream::readString) of the form isAcceptableName
            allows; the result points into the block. */
        bool readName (juce::StringRef& result)
        {
            const auto limit = std::min (remaining(), (size_t) StateBlockValidator::maxNameBytes + 1);
            const auto* start = reinterpret_cast<const char*> (current());
            const auto* terminator = static_cast<const char*> (std::memchr (start, 0, limit));

            if (terminator == nullptr || ! StateBlockValidator::isAcceptableName (start, (size_t) (terminator - start)))
                return false;

            result = juce::StringRef (start);
            position += (size_t) (terminator - start) + 1;
            return true;
        }

    private:
        const juce::uint8* bytes;
        size_t position = 0;
        const size_t end;
    };

    /** What a value turned out to be, for the checks that depend on the property. */
    struct ValueSummary
    {
        bool isNumeric = false;
        double number = 0.0;
    };

    /** True when valid UTF-8 text holds only characters that XML 1.0 can carry,
        literally or as a reference: a string holding any other could be
        restored, but no preset could hold it. */
    bool holdsOnlyCharactersXmlCanCarry (const char* text, size_t length) noexcept
    {
        for (size_t i = 0; i < length; ++i)
        {
            const auto c = (juce::uint8) text[i];

            if (c < 0x20 && c != 0x9 && c != 0xa && c != 0xd)
                return false;

            // U+FFFE and U+FFFF (surrogates never pass the UTF-8 check).
            if (c == 0xef && i + 2 < length && (juce::uint8) text[i + 1] == 0xbf && ((juce::uint8) text[i + 2] & 0xfe) == 0xbe)
                return false;
        }

        return true;
    }

    double readLittleEndianDouble (const juce::uint8* p) noexcept
    {
        juce::uint64 bits = 0;

        for (int i = 0; i < 8; ++i)
            bits |= (juce::uint64) p[i] << (8 * i);

        double value = 0.0;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }

    /** juce::var::readFromStream, with the size each marker implies enforced. */
    bool checkVar (BoundedReader& reader, int arrayNesting, bool wantsNumber, ValueSummary& summary)
    {
        int numBytes = 0;

        if (! reader.readCount (numBytes))
            return false;

        if (numBytes == 0)
            return true; // void (and what JUCE writes for objects and methods)

        if ((size_t) numBytes > reader.remaining())
            return false;

        juce::uint8 marker = 0;
        reader.readByte (marker);
        const auto payload = (size_t) numBytes - 1;
        const auto* data = reader.current();

        switch (marker)
        {
            case markerBoolTrue:
            case markerBoolFalse:
            case markerUndefined:
                summary.isNumeric = marker != markerUndefined;
                summary.number = marker == markerBoolTrue ? 1.0 : 0.0;
                return payload == 0;

            case markerInt:
            {
                if (payload != 4)
                    return false;

                const auto value = (juce::int32) ((juce::uint32) data[0] | ((juce::uint32) data[1] << 8)
                                                  | ((juce::uint32) data[2] << 16) | ((juce::uint32) data[3] << 24));
                summary = { true, (double) value };
                return reader.skip (payload);
            }

            case markerInt64:
                summary = { true, 0.0 }; // only range matters, and every int64 is finite
                return payload == 8 && reader.skip (payload);

            case markerDouble:
                if (payload != 8)
                    return false;

                summary = { true, readLittleEndianDouble (data) };
                return std::isfinite (summary.number) && reader.skip (payload);

            case markerString:
            {
                // JUCE writes the UTF-8 bytes and their terminating NUL.
                if (payload == 0 || data[payload - 1] != 0)
                    return false;

                const auto* text = reinterpret_cast<const char*> (data);
                const auto length = payload - 1;

                if (std::memchr (text, 0, length) != nullptr || ! SafeXml::isValidUtf8 (text, length))
                    return false;

                if (! holdsOnlyCharactersXmlCanCarry (text, length))
                    return false;

                // Only a parameter's value is read as a number; a preset holds a few dozen strings.
                summary = { true, wantsNumber ? juce::String::fromUTF8 (text, (int) length).getDoubleValue() : 0.0 };
                return reader.skip (payload);
            }

            case markerBinary:
                // The plug-in never writes one, and a preset would carry it
                // as a "base64:" attribute, which the preset reader refuses.
                return false;

            case markerArray:
            {
                if (arrayNesting >= StateBlockValidator::maxArrayNesting)
                    return false;

                const auto before = reader.remaining();
                int numElements = 0;

                if (! reader.readCount (numElements) || (size_t) numElements > reader.remaining())
                    return false;

                for (int i = 0; i < numElements; ++i)
                {
                    ValueSummary ignored;

                    if (! checkVar (reader, arrayNesting + 1, false, ignored))
                        return false;
                }

                return before - reader.remaining() == payload;
            }

            default:
                return false;
        }
    }

    bool checkNode (BoundedReader& reader, int depth, bool isRoot)
    {
        juce::StringRef type;

        if (! reader.readName (type))
            return false;

        if (isRoot && type != StateBlockValidator::stateType().toString())
            return false;

        const bool isParameter = type == juce::StringRef ("PARAM");

        int numProperties = 0;

        if (! reader.readCount (numProperties) || numProperties > StateBlockValidator::maxPropertiesPerNode)
            return false;

        for (int i = 0; i < numProperties; ++i)
        {
            juce::StringRef name;
            ValueSummary summary;

            if (! reader.readName (name))
                return false;

            const bool isParameterValue = isParameter && name == juce::StringRef ("value");

            if (! checkVar (reader, 0, isParameterValue, summary))
                return false;

            // A parameter value goes straight into the audio path: it must be a finite number.
            if (isParameterValue && summary.isNumeric && ! std::isfinite (summary.number))
                return false;
        }

        int numChildren = 0;

        if (! reader.readCount (numChildren) || numChildren > StateBlockValidator::maxChildrenPerNode)
            return false;

        if (numChildren > 0 && (isParameter || depth >= StateBlockValidator::maxDepth))
            return false;

        for (int i = 0; i < numChildren; ++i)
            if (! checkNode (reader, depth + 1, false))
                return false;

        return true;
    }
}

bool StateBlockValidator::isAcceptableName (const char* name, size_t length) noexcept
{
    if (length == 0 || length > (size_t) maxNameBytes)
        return false;

    for (size_t i = 0; i < length; ++i)
    {
        const auto c = name[i];
        const bool isLetter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
        const bool isOther = (c >= '0' && c <= '9') || c == '-' || c == '.';

        if (! (isLetter || (i > 0 && isOther)))
            return false;
    }

    return true;
}

bool StateBlockValidator::isAcceptable (const void* data, size_t size)
{
    if (data == nullptr || size == 0 || size > maxBlockBytes)
        return false;

    BoundedReader reader (data, size);
    return checkNode (reader, 1, true);
}

bool StateBlockValidator::isAcceptableTree (const juce::ValueTree& tree)
{
    if (! tree.isValid())
        return false;

    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return isAcceptable (out.getData(), out.getDataSize());
}

juce::ValueTree StateBlockValidator::readStateBlock (const void* data, size_t size)
{
    if (! isAcceptable (data, size))
        return {};

    auto tree = juce::ValueTree::readFromData (data, size);

    if (! tree.isValid() || ! tree.hasType (stateType()))
        return {};

    return tree;
}
