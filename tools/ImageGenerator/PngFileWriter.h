#pragma once

#include "PngEncoder.h"

/** Writes an image as a PNG file, replacing any file of that name. */
class PngFileWriter
{
public:
    PngFileWriter (juce::File outputFolder, const PngEncoder& encoder);

    /** Returns an empty string on success, otherwise what went wrong. The file
        is read back to check that it holds a PNG of the image's size.
    */
    juce::String write (const juce::String& name, const juce::Image& image) const;

private:
    juce::File folder;
    const PngEncoder& encoder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PngFileWriter)
};
