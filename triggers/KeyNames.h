#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** Tells what a key the key capture reports is: the framework's key code of
    the same key and the platform's own name for it. The key capture speaks in
    the platform's key codes (X11: hardware key codes), the editor shows keys
    by the framework's codes; this is the one place the two meet.

    Message thread. */
class KeyNames
{
public:
    struct Key
    {
        /** What juce::KeyPress::getKeyCode gives for the key pressed alone;
            0 when the framework has no code for it (a modifier, a media key). */
        int frameworkCode = 0;

        /** The platform's name of the key ("Shift_L"); empty when it has none. */
        juce::String platformName;
    };

    using Factory = std::function<std::unique_ptr<KeyNames>()>;

    virtual ~KeyNames() = default;

    /** The key behind a platform key code; an unknown code gives an empty Key. */
    virtual Key find (int platformKeyCode) const = 0;

    /** The platform's names, or what the test factory makes. Never null. */
    static std::unique_ptr<KeyNames> create()
    {
        if (const auto& factory = testFactory())
            if (auto names = factory())
                return names;

        return createPlatformKeyNames();
    }

    /** Puts a double in place of the platform's names for every later
        create(); an empty factory restores the platform's. */
    static void setFactoryForTesting (Factory factory)
    {
        testFactory() = std::move (factory);
    }

private:
    /** Defined by the platform backend's source; a platform without a backend
        gets names that know no key. */
    static std::unique_ptr<KeyNames> createPlatformKeyNames();

    static Factory& testFactory()
    {
        static Factory factory;
        return factory;
    }
};
