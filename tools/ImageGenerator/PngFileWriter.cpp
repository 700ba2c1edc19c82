/*
 * Writes one image as name.png in the output folder, going through a temporary file, and then
 * reads the header back to check the size. write returns an empty string on success and a message
 * naming the problem otherwise.
 */
#include "PngFileWriter.h"

PngFileWriter::PngFileWriter (juce::File outputFolder, const PngEncoder& pngEncoder)
    : folder (std::move (outputFolder)), encoder (pngEncoder)
{
}

juce::String PngFileWriter::write (const juce::String& name, const juce::Image& image) const
{
    const auto file = folder.getChildFile (name + ".png");

    // Write beside the target and move it into place, so an interrupted build
    // never leaves a truncated image behind for the resource step to embed.
    const juce::TemporaryFile temporary (file);

    {
        juce::FileOutputStream stream (temporary.getFile());

        if (! stream.openedOk())
            return "cannot write " + temporary.getFile().getFullPathName();

        // An early return leaves the target file as it was, and the TemporaryFile object deletes
        // its own file when it goes out of scope.
        if (! encoder.write (image, stream))
            return "cannot encode " + name;

        // Flushing first ensures that buffered write errors show up in the status check below.
        stream.flush();

        if (stream.getStatus().failed())
            return "cannot write " + file.getFullPathName() + ": " + stream.getStatus().getErrorMessage();
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return "cannot replace " + file.getFullPathName();

    // This reads the moved target file, not the temporary one, which confirms the replacement
    // holds a PNG of the expected size.
    juce::FileInputStream readBack (file);

    if (! readBack.openedOk() || ! PngEncoder::startsWithPngHeader (readBack, image.getWidth(), image.getHeight()))
        return file.getFullPathName() + " does not read back as a " + juce::String (image.getWidth())
                 + " x " + juce::String (image.getHeight()) + " PNG";

    return {};
}
