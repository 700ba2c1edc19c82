#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Our own connection to the X display, opened before JUCE first touches it.

    It gives a bare X server the window-manager atoms JUCE expects, and stays
    open for the whole run: an X server that loses its last client resets and
    forgets every atom. Without DISPLAY, or when the server does not answer,
    it stays closed and the program works without windows. */
class DisplayConnection
{
public:
    DisplayConnection();
    ~DisplayConnection();

    bool isOpen() const noexcept;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayConnection)
};
