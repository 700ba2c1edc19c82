/*
 * Keeps the presses holding talk in a vector without duplicates, searched linearly. A release
 * reports endsTalk only once nothing is left held.
 */
#include "triggers/HeldTriggers.h"

#include <algorithm>

void HeldTriggers::pressed (const Press& press)
{
    // Skipping duplicates lets one release forget the press entirely.
    if (! holds (press))
        held.push_back (press);
}

HeldTriggers::Release HeldTriggers::released (const Press& press)
{
    const auto found = std::find (held.begin(), held.end(), press);

    if (found == held.end())
        return Release::notHeld;

    held.erase (found);
    // With the button and a key held, releasing the key leaves the button, giving othersHold.
    return held.empty() ? Release::endsTalk : Release::othersHold;
}

bool HeldTriggers::holds (const Press& press) const noexcept
{
    return std::find (held.begin(), held.end(), press) != held.end();
}

bool HeldTriggers::holdsAny (Kind kind) const noexcept
{
    return std::any_of (held.begin(), held.end(), [kind] (const Press& p) { return p.kind == kind; });
}

HeldTriggers::Release HeldTriggers::releaseAllKeys()
{
    const auto before = held.size();
    held.erase (std::remove_if (held.begin(), held.end(), [] (const Press& p) { return p.kind == Kind::key; }),
                held.end());

    // No key was held, so notHeld, even while the button or notes still hold talk.
    if (held.size() == before)
        return Release::notHeld;

    return held.empty() ? Release::endsTalk : Release::othersHold;
}
