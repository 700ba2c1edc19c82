#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The project's own user guide, which the settings window's link opens. */
namespace UserGuide
{
    /** The guide installed with the plug-in ("README.md" beside its binary, or
        in the "Resources" folder of its bundle), else the README of the source
        tree it was built from; a non-existent File when neither is there. */
    juce::File findGuide();

    /** Hands a file to the desktop's handler for its type. */
    class Opener
    {
    public:
        virtual ~Opener() = default;
        virtual bool open (const juce::File& file) = 0;
    };

    /** The opener in use: "xdg-open", run without a shell, unless a test has
        installed its own. */
    Opener& getOpener();

    /** Installs a stand-in opener (tests); null returns to the desktop's. */
    void setOpenerForTesting (std::unique_ptr<Opener> opener);
}
