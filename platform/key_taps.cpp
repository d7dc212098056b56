/*
 * IsRepeatPair tells an automatic repeat from a release followed by a new press. TKeyTaps keeps
 * presses no tick has seen yet, each window and key once, and releases held back for them; TickRan
 * and FocusLost hand those releases back.
 */
#include "platform/key_taps.h"

#include <algorithm>

bool IsRepeatPair(const TWindowEvent& release, const TWindowEvent& next) {
    if (release.Kind != TWindowEventKind::KeyUp || next.Kind != TWindowEventKind::KeyDown) return false;
    if (release.Key == 0 || next.Key != release.Key || next.Window != release.Window) return false;
    // Example: a release at 4294967295 and a press at 0 give 1, a repeat; a press stamped earlier
    // wraps to a huge difference.
    const uint32_t apart = next.Time - release.Time;  // modulo 2^32: the stamps wrap after 49 days
    return apart <= 1;
}

void TKeyTaps::Pressed(uint32_t window, uint16_t key) {
    // Pressed again before a tick: the key is down, and the release held
    // back from the first tap must not lift it behind the user's finger.
    std::erase_if(held_, [&](const TKeyRelease& release) { return release.Window == window && release.Key == key; });
    const auto same = [&](const TPress& press) { return press.Window == window && press.Key == key; };
    // Kept once, so one seen tick covers repeated presses.
    if (std::none_of(unseen_.begin(), unseen_.end(), same)) unseen_.push_back({window, key});
}

bool TKeyTaps::Deferred(const TKeyRelease& release) {
    const auto unseen = std::find_if(unseen_.begin(), unseen_.end(), [&](const TPress& press) {
        return press.Window == release.Window && press.Key == release.Key;
    });
    // A tick already saw this press, so the release goes through at once.
    if (unseen == unseen_.end()) return false;
    held_.push_back(release);
    return true;
}

std::vector<TKeyRelease> TKeyTaps::TickRan() {
    unseen_.clear();
    std::vector<TKeyRelease> released;
    // Empties held_ while keeping the order the releases arrived in.
    released.swap(held_);
    return released;
}

std::vector<TKeyRelease> TKeyTaps::FocusLost(uint32_t window) {
    // Other windows' presses and held releases stay as they are.
    std::erase_if(unseen_, [&](const TPress& press) { return press.Window == window; });
    std::vector<TKeyRelease> released;
    for (const TKeyRelease& release : held_)
        if (release.Window == window) released.push_back(release);
    std::erase_if(held_, [&](const TKeyRelease& release) { return release.Window == window; });
    return released;
}
