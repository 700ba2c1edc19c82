#pragma once

#include <optional>

/** What the editor needs to know of the host it runs in. The framework's answer
    can be replaced in tests, which run in no host at all. */
struct HostType
{
    /** True in any version of Cubase. */
    static bool isCubase();

    /** Stands in for the host's answer; an empty value returns to the real host. */
    static void setCubaseForTesting (std::optional<bool> isCubaseHost);

    /** True in Logic, where the settings window is a desktop window of its own. */
    static bool isLogic();

    /** Stands in for the host's answer; an empty value returns to the real host. */
    static void setLogicForTesting (std::optional<bool> isLogicHost);
};
