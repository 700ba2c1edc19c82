#include "CaptionPainter.h"
#include "ImageCatalogue.h"
#include "PngFileWriter.h"
#include "WorkerPool.h"

#include <iostream>

namespace
{
    int fail (const juce::String& message)
    {
        std::cerr << "VarnockImageGenerator: " << message << std::endl;
        return 1;
    }

    juce::Image paint (const ImageCatalogue::Entry& entry)
    {
        juce::Image image (juce::Image::ARGB, entry.width, entry.height, true);
        entry.paint (image);
        return image;
    }
}

int main (int argc, char* argv[])
{
    // Declared first so that it goes last: the font machinery leaves
    // shutdown-time singletons behind that only this releases.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;

    if (argc != 3)
        return fail ("usage: VarnockImageGenerator <outputFolder> <fontFile>");

    const juce::File outputFolder (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (juce::CharPointer_UTF8 (argv[1]))));
    const juce::File fontFile (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (juce::CharPointer_UTF8 (argv[2]))));

    const CaptionPainter captions (fontFile);

    if (! captions.isReady())
        return fail ("cannot load the font " + fontFile.getFullPathName());

    if (! outputFolder.createDirectory())
        return fail ("cannot create " + outputFolder.getFullPathName());

    WorkerPool workers;
    const ImageCatalogue catalogue (captions, workers);
    const PngEncoder encoder (workers);
    const PngFileWriter writer (outputFolder, encoder);

    for (const auto& entry : catalogue.getEntries())
    {
        if (const auto problem = writer.write (entry.name, paint (entry)); problem.isNotEmpty())
            return fail (problem);
    }

    // A caption that overflows its place is a layout fault, but the images are
    // still usable, so it is reported without failing the build.
    for (const auto& caption : captions.getCaptionsThatDidNotFit())
        std::cerr << "VarnockImageGenerator: warning: caption does not fit: " << caption << std::endl;

    std::cout << "VarnockImageGenerator: wrote " << catalogue.getEntries().size() << " images to "
              << outputFolder.getFullPathName() << std::endl;
    return 0;
}
