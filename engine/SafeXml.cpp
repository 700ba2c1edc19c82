#include "engine/SafeXml.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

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
    bool isXmlWhitespace (char c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    }

    /** Builds JUCE's element tree from expat's events, as JUCE's own parser
        would build it from the same well-formed text. Any refusal stops the
        parser for good; events that expat still delivers after that are ignored. */
    class TreeBuilder
    {
    public:
        explicit TreeBuilder (XML_Parser parserToStop) : parser (parserToStop)
        {
            XML_SetUserData (parser, this);
            XML_SetElementHandler (parser, startElement, endElement);
            XML_SetCharacterDataHandler (parser, characterData);
            XML_SetCdataSectionHandler (parser, startCdata, endCdata);

            // A document type declaration is the door to entity expansion and to
            // external files; our files never have one.
            XML_SetStartDoctypeDeclHandler (parser, startDoctype);
            XML_SetEntityDeclHandler (parser, entityDeclaration);
        }

        std::unique_ptr<juce::XmlElement> takeDocument()
        {
            if (refused || ! open.empty())
                return {};

            return std::move (document);
        }

    private:
        struct OpenElement
        {
            std::unique_ptr<juce::XmlElement> element;
            std::vector<std::unique_ptr<juce::XmlElement>> children;
        };

        static TreeBuilder& of (void* userData) noexcept { return *static_cast<TreeBuilder*> (userData); }

        // expat gives names as NUL-terminated UTF-8, already checked.
        static juce::CharPointer_UTF8 utf8Begin (const XML_Char* text) noexcept { return juce::CharPointer_UTF8 (text); }
        static juce::CharPointer_UTF8 utf8End (const XML_Char* text) noexcept   { return juce::CharPointer_UTF8 (text + std::strlen (text)); }

        void refuse() noexcept
        {
            if (! refused)
            {
                refused = true;
                XML_StopParser (parser, XML_FALSE);
            }
        }

        static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
        {
            auto& builder = of (userData);

            if (builder.refused)
                return;

            if ((int) builder.open.size() >= SafeXml::maxElementDepth)
                return builder.refuse();

            builder.flushText();

            // expat's name rules are older than JUCE's; a name JUCE would not
            // write is one our files never hold.
            if (! juce::XmlElement::isValidXmlName (juce::StringRef (utf8Begin (name))))
                return builder.refuse();

            auto element = std::make_unique<juce::XmlElement> (utf8Begin (name), utf8End (name));
            int numAttributes = 0;

            for (auto** attribute = attributes; *attribute != nullptr; attribute += 2)
            {
                // Each addition walks the list: the cap keeps a hostile element from costing seconds.
                if (++numAttributes > SafeXml::maxAttributesPerElement)
                    return builder.refuse();

                if (! juce::XmlElement::isValidXmlName (juce::StringRef (utf8Begin (attribute[0]))))
                    return builder.refuse();

                // expat has already refused a repeated name, so this always appends.
                element->setAttribute (juce::Identifier (utf8Begin (attribute[0]), utf8End (attribute[0])),
                                       juce::String::fromUTF8 (attribute[1]));
            }

            builder.open.push_back ({ std::move (element), {} });
        }

        static void XMLCALL endElement (void* userData, const XML_Char*)
        {
            auto& builder = of (userData);

            if (builder.refused || builder.open.empty())
                return;

            builder.flushText();

            auto finished = std::move (builder.open.back());
            builder.open.pop_back();

            // Prepending from the back is linear; appending would walk the list each time.
            for (auto child = finished.children.rbegin(); child != finished.children.rend(); ++child)
                finished.element->prependChildElement (child->release());

            if (builder.open.empty())
                builder.document = std::move (finished.element);
            else
                builder.open.back().children.push_back (std::move (finished.element));
        }

        static void XMLCALL characterData (void* userData, const XML_Char* text, int length)
        {
            auto& builder = of (userData);

            if (builder.refused || builder.open.empty())
                return;

            (builder.inCdata ? builder.cdata : builder.text).append (text, (size_t) length);
        }

        static void XMLCALL startCdata (void* userData)
        {
            auto& builder = of (userData);
            builder.flushText();
            builder.inCdata = true;
            builder.cdata.clear();
        }

        static void XMLCALL endCdata (void* userData)
        {
            auto& builder = of (userData);
            builder.inCdata = false;

            // Every section is a text element of its own, even a blank one, as JUCE gives it.
            if (! builder.refused && ! builder.open.empty())
                builder.open.back().children.push_back (createText (builder.cdata));

            builder.cdata.clear();
        }

        static void XMLCALL startDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int)
        {
            of (userData).refuse();
        }

        static void XMLCALL entityDeclaration (void* userData, const XML_Char*, int, const XML_Char*, int,
                                               const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*)
        {
            of (userData).refuse();
        }

        static std::unique_ptr<juce::XmlElement> createText (const std::string& utf8)
        {
            return std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (
                juce::String::fromUTF8 (utf8.data(), (int) utf8.size())));
        }

        /** Text between two tags: comments and processing instructions leave no
            break in it, and text that is only whitespace is dropped. */
        void flushText()
        {
            // Most text is the indentation between two tags: no element is made for it.
            const auto isBlank = std::all_of (text.begin(), text.end(), isXmlWhitespace);

            if (! isBlank && ! refused && ! open.empty())
            {
                auto element = createText (text);

                if (element->getText().containsNonWhitespaceChars())
                    open.back().children.push_back (std::move (element));
            }

            text.clear();
        }

        XML_Parser parser;
        std::vector<OpenElement> open;
        std::unique_ptr<juce::XmlElement> document;
        std::string text, cdata;
        bool inCdata = false;
        bool refused = false;

        JUCE_DECLARE_NON_COPYABLE (TreeBuilder)
    };

    struct ParserDeleter
    {
        void operator() (XML_Parser parser) const noexcept { XML_ParserFree (parser); }
    };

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
            // Room for one byte more than fstat saw, to notice a file that grew;
            // a megabyte for every small preset of a listing would cost more than the parse.
            auto capacity = (size_t) info.st_size + 1;
            bytes.setSize (capacity);
            size_t total = 0;

            for (;;)
            {
                if (total == capacity)
                {
                    capacity = limit + 1;
                    bytes.setSize (capacity);
                }

                const auto numRead = ::read (fd, static_cast<char*> (bytes.getData()) + total, capacity - total);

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

    if (numBytes >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
    {
        text += 3;
        numBytes -= 3;
    }

    // Blank lines above the declaration have always been read; expat wants it first.
    while (numBytes > 0 && isXmlWhitespace (*text))
    {
        ++text;
        --numBytes;
    }

    if (numBytes == 0)
        return {};

    // UTF-8 whatever the declaration claims. expat refuses every byte that is
    // no well-formed UTF-8 (overlong forms, surrogates and code points above
    // U+10FFFF among them) and every NUL, wherever it stands.
    const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser (XML_ParserCreate ("UTF-8"));

    if (parser == nullptr)
        return {};

    TreeBuilder builder (parser.get());

    if (XML_Parse (parser.get(), text, (int) numBytes, XML_TRUE) != XML_STATUS_OK)
        return {};

    return builder.takeDocument();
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
