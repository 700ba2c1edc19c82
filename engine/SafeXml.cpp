#include "engine/SafeXml.h"

#include <algorithm>
#include <cstring>

#if JUCE_MAC || JUCE_IOS || JUCE_LINUX || JUCE_BSD || JUCE_ANDROID
 #define VARNOCK_POSIX_FILES 1
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#else
 #define VARNOCK_POSIX_FILES 0
#endif

namespace
{
    bool startsWith (const char* data, size_t available, const char* prefix) noexcept
    {
        for (size_t i = 0; prefix[i] != 0; ++i)
            if (i >= available || data[i] != prefix[i])
                return false;

        return true;
    }

    /** Position just past the first occurrence of the terminator at or after start, or 0 when absent. */
    size_t findEndOf (const char* data, size_t size, size_t start, const char* terminator) noexcept
    {
        const auto length = std::strlen (terminator);

        for (auto i = start; i + length <= size; ++i)
            if (std::memcmp (data + i, terminator, length) == 0)
                return i + length;

        return 0;
    }

    bool isHexDigit (char c) noexcept
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    /** Checks the reference starting at data[position] == '&' and returns the
        position after its ';', or 0 when it is not one JUCE's writer produces.
        Unknown names would send JUCE's parser to a DTD; long numbers overflow its
        arithmetic. */
    size_t checkReference (const char* data, size_t size, size_t position) noexcept
    {
        const auto semicolon = findEndOf (data, std::min (size, position + 12), position, ";");

        if (semicolon == 0)
            return 0;

        const juce::String body (juce::CharPointer_UTF8 (data + position + 1),
                                 juce::CharPointer_UTF8 (data + semicolon - 1));

        for (auto* name : { "amp", "lt", "gt", "quot", "apos" })
            if (body.equalsIgnoreCase (name))
                return semicolon;

        if (! body.startsWithChar ('#') || body.length() < 2)
            return 0;

        const bool isHex = body[1] == 'x' || body[1] == 'X';
        const auto digits = body.substring (isHex ? 2 : 1);

        if (digits.isEmpty() || digits.length() > (isHex ? 6 : 7))
            return 0;

        for (auto c : digits)
            if (isHex ? ! isHexDigit ((char) c) : ! (c >= '0' && c <= '9'))
                return 0;

        const auto value = isHex ? (juce::int64) digits.getHexValue32() : digits.getLargeIntValue();
        return (value >= 1 && value <= 0x10ffff) ? semicolon : 0;
    }

    /** A conservative lexical pass: it may count more nesting than JUCE's parser
        sees, never less, since JUCE stops at the first malformed tag. */
    bool isStructurallySafe (const char* data, size_t size) noexcept
    {
        int depth = 0;
        size_t i = 0;
        size_t firstNonWhitespace = 0;

        while (firstNonWhitespace < size && juce::CharacterFunctions::isWhitespace (data[firstNonWhitespace]))
            ++firstNonWhitespace;

        while (i < size)
        {
            const auto c = data[i];

            if (c == '&')
            {
                i = checkReference (data, size, i);

                if (i == 0)
                    return false;

                continue;
            }

            if (c != '<')
            {
                ++i;
                continue;
            }

            const auto* here = data + i;
            const auto available = size - i;

            if (startsWith (here, available, "<!--"))
            {
                i = findEndOf (data, size, i + 4, "-->");
            }
            else if (startsWith (here, available, "<![CDATA["))
            {
                i = findEndOf (data, size, i + 9, "]]>");
            }
            else if (startsWith (here, available, "<?"))
            {
                // Only the XML declaration, first in the document: JUCE loops forever
                // on a processing instruction followed by text inside an element.
                const bool isDeclaration = startsWith (here, available, "<?xml") && available > 5
                                            && (here[5] == '?' || juce::CharacterFunctions::isWhitespace (here[5]));

                if (i != firstNonWhitespace || ! isDeclaration)
                    return false;

                i = findEndOf (data, size, i + 2, "?>");
            }
            else if (startsWith (here, available, "<!"))
            {
                return false; // DOCTYPE, ENTITY, ELEMENT, ATTLIST: never in our files
            }
            else if (startsWith (here, available, "</"))
            {
                depth = std::max (0, depth - 1);
                i = findEndOf (data, size, i + 2, ">");
            }
            else
            {
                char quote = 0;
                auto j = i + 1;

                for (; j < size; ++j)
                {
                    const auto t = data[j];

                    if (quote != 0)
                    {
                        if (t == quote)
                            quote = 0;
                        else if (t == '&' && checkReference (data, size, j) == 0)
                            return false;
                    }
                    else if (t == '"' || t == '\'')
                    {
                        quote = t;
                    }
                    else if (t == '>')
                    {
                        break;
                    }
                }

                if (j >= size)
                    return false;

                if (data[j - 1] != '/' && ++depth > SafeXml::maxElementDepth)
                    return false;

                i = j + 1;
            }

            if (i == 0)
                return false; // an unterminated comment, section or tag
        }

        return true;
    }

    juce::MemoryBlock readBoundedFile (const juce::File& file, bool& ok)
    {
        ok = false;
        juce::MemoryBlock bytes;
        const auto limit = (size_t) SafeXml::maxDocumentBytes;

       #if VARNOCK_POSIX_FILES
        // Non-blocking open and fstat on the same descriptor: a FIFO or device
        // put in place of a preset must neither hang nor be read.
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

        if (fd < 0)
            return bytes;

        struct stat info {};

        if (::fstat (fd, &info) == 0 && S_ISREG (info.st_mode) && info.st_size >= 0
             && (juce::uint64) info.st_size <= (juce::uint64) limit)
        {
            bytes.setSize (limit + 1);
            size_t total = 0;

            for (;;)
            {
                const auto numRead = ::read (fd, static_cast<char*> (bytes.getData()) + total, limit + 1 - total);

                if (numRead < 0 && errno == EINTR)
                    continue;

                if (numRead <= 0)
                {
                    ok = (numRead == 0);
                    break;
                }

                total += (size_t) numRead;

                if (total > limit)
                    break; // grew since fstat
            }

            bytes.setSize (total);
        }

        ::close (fd);
       #else
        if (file.existsAsFile() && file.getSize() <= (juce::int64) limit)
        {
            juce::FileInputStream in (file);

            if (in.openedOk())
                ok = in.readIntoMemoryBlock (bytes, (juce::ssize_t) limit + 1) <= limit;
        }
       #endif

        if (bytes.getSize() > limit)
            ok = false;

        return bytes;
    }
}

bool SafeXml::isValidUtf8 (const char* data, size_t numBytes) noexcept
{
    const auto* bytes = reinterpret_cast<const juce::uint8*> (data);
    size_t i = 0;

    while (i < numBytes)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        int extra = 0;
        juce::uint32 codePoint = 0;
        juce::uint32 minimum = 0;

        if      ((lead & 0xe0) == 0xc0) { extra = 1; codePoint = lead & 0x1fu; minimum = 0x80; }
        else if ((lead & 0xf0) == 0xe0) { extra = 2; codePoint = lead & 0x0fu; minimum = 0x800; }
        else if ((lead & 0xf8) == 0xf0) { extra = 3; codePoint = lead & 0x07u; minimum = 0x10000; }
        else return false;

        if (numBytes - i <= (size_t) extra)
            return false;

        for (int k = 1; k <= extra; ++k)
        {
            const auto next = bytes[i + (size_t) k];

            if ((next & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;

        i += (size_t) extra + 1;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> SafeXml::parse (const void* data, size_t numBytes)
{
    if (data == nullptr || numBytes == 0 || numBytes > (size_t) maxDocumentBytes)
        return {};

    auto* text = static_cast<const char*> (data);

    if (startsWith (text, numBytes, "\xef\xbb\xbf"))
    {
        text += 3;
        numBytes -= 3;
    }

    if (std::memchr (text, 0, numBytes) != nullptr
         || ! isValidUtf8 (text, numBytes)
         || ! isStructurallySafe (text, numBytes))
        return {};

    // From a String, never a File: JUCE then has nothing to resolve a SYSTEM id against.
    return juce::parseXML (juce::String::fromUTF8 (text, (int) numBytes));
}

std::unique_ptr<juce::XmlElement> SafeXml::parse (const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    return parse (utf8.getAddress(), text.getNumBytesAsUTF8());
}

std::unique_ptr<juce::XmlElement> SafeXml::readFile (const juce::File& file)
{
    bool ok = false;
    const auto bytes = readBoundedFile (file, ok);

    if (! ok)
        return {};

    return parse (bytes.getData(), bytes.getSize());
}

bool SafeXml::hasTagNameIgnoringCase (const juce::XmlElement& element, juce::StringRef tagName)
{
    return ! element.isTextElement() && element.getTagName().compareIgnoreCase (tagName) == 0;
}

const juce::XmlElement* SafeXml::findChildIgnoringCase (const juce::XmlElement& parent, juce::StringRef tagName)
{
    for (auto* child : parent.getChildIterator())
        if (hasTagNameIgnoringCase (*child, tagName))
            return child;

    return nullptr;
}
