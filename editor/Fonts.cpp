#include "editor/Fonts.h"

#include "BinaryData.h"
#include "editor/EmbeddedTypeface.h"

Fonts::Fonts()
    : typeface (EmbeddedTypeface::create (BinaryData::Inter_ttf, static_cast<size_t> (BinaryData::Inter_ttfSize)))
{
}

Fonts& Fonts::getInstance()
{
    static Fonts instance;
    return instance;
}

juce::Font Fonts::getFont (const juce::String& name, float height) const
{
    // Without the embedded face callers still need a usable font of the asked height.
    if (name == "Inter" && typeface != nullptr)
        return juce::Font (typeface).withHeight (height);

    return juce::Font (height, juce::Font::plain);
}
