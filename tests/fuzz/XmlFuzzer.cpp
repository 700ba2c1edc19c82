// The reader of every file that comes from outside: whatever bytes, given to
// SafeXml as bytes and as a file.
//
// Both ways give the same answer. What is accepted is well-formed as far as
// the rest of the code can tell (no element holds an attribute twice, which
// would read as one value and be written as another), and the framework's
// writer turns it into text that the reader accepts again as the same
// elements and attributes: the plug-in writes its files with that writer.
// Text is left out of that comparison: the writer indents around it, and
// none of the plug-in's files holds any.

#include "FuzzEnvironment.h"
#include "engine/SafeXml.h"

#include <cstdint>

namespace
{
    juce::String findRepeatedAttribute (const juce::XmlElement& element)
    {
        juce::StringArray names;

        for (int i = 0; i < element.getNumAttributes(); ++i)
        {
            const auto name = element.getAttributeName (i);

            if (names.contains (name))
                return "<" + element.getTagName() + "> holds the attribute \"" + name + "\" twice";

            names.add (name);
        }

        for (auto* child : element.getChildIterator())
            if (auto found = findRepeatedAttribute (*child); found.isNotEmpty())
                return found;

        return {};
    }

    bool isSameIgnoringText (const juce::XmlElement& a, const juce::XmlElement& b)
    {
        if (a.getTagName() != b.getTagName() || a.getNumAttributes() != b.getNumAttributes())
            return false;

        for (int i = 0; i < a.getNumAttributes(); ++i)
            if (a.getAttributeName (i) != b.getAttributeName (i) || a.getAttributeValue (i) != b.getAttributeValue (i))
                return false;

        juce::Array<const juce::XmlElement*> childrenOfA, childrenOfB;

        for (auto* child : a.getChildIterator())
            if (! child->isTextElement())
                childrenOfA.add (child);

        for (auto* child : b.getChildIterator())
            if (! child->isTextElement())
                childrenOfB.add (child);

        if (childrenOfA.size() != childrenOfB.size())
            return false;

        for (int i = 0; i < childrenOfA.size(); ++i)
            if (! isSameIgnoringText (*childrenOfA[i], *childrenOfB[i]))
                return false;

        return true;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzEnvironment::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto fromBytes = SafeXml::parse (data, size);

    const auto file = FuzzEnvironment::getApplicationFolder().getChildFile ("document.xml");
    FuzzEnvironment::writeFile (file, data, size);
    const auto fromFile = SafeXml::readFile (file);

    if ((fromBytes == nullptr) != (fromFile == nullptr))
        FuzzEnvironment::fail (fromBytes != nullptr ? "bytes accepted were refused as a file"
                                                    : "bytes refused were accepted as a file");

    if (fromBytes == nullptr)
        return 0;

    if (! fromBytes->isEquivalentTo (fromFile.get(), false))
        FuzzEnvironment::fail ("the same bytes read otherwise from a file");

    if (const auto repeated = findRepeatedAttribute (*fromBytes); repeated.isNotEmpty())
        FuzzEnvironment::fail ("a document was accepted although " + repeated);

    const auto written = fromBytes->toString();
    const auto reread = SafeXml::parse (written);

    if (reread == nullptr)
        FuzzEnvironment::fail ("an accepted document, written by the framework, is refused:\n" + written.substring (0, 2000));

    if (! isSameIgnoringText (*reread, *fromBytes))
        FuzzEnvironment::fail ("an accepted document, written by the framework, reads otherwise:\n" + written.substring (0, 2000));

    return 0;
}
