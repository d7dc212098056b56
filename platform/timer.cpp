#include "platform/timer.h"

#include <algorithm>

#include "platform/performance_counter.h"
#include "platform/window_record.h"

// The performance counter, so that a test's stand-in clock drives the
// timers as well.
uint64_t LoopMillis() {
    int64_t frequency = 0, count = 0;
    if (!QueryPerformanceFrequency(&frequency) || !QueryPerformanceCounter(&count) || count <= 0) return 0;
    return static_cast<uint64_t>(CounterToUnits(count, frequency, 1000));
}

std::vector<TTimer*>& LiveTimers() {
    static std::vector<TTimer*> timers;
    return timers;
}

TTimer::TTimer(TComponent* owner) : TComponent(owner), due_(LoopMillis() + interval_) {
    LiveTimers().push_back(this);
}

TTimer::~TTimer() {
    auto& timers = LiveTimers();
    timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
}

void TTimer::SetEnabled(bool enabled) {
    if (enabled && !enabled_) due_ = LoopMillis() + interval_;
    enabled_ = enabled;
}

void TTimer::SetInterval(uint32_t milliseconds) {
    if (milliseconds == interval_) return;
    interval_ = milliseconds;
    due_ = LoopMillis() + interval_;
}

void TTimer::Fire(uint64_t nowMillis) {
    // Counted from this tick, not from when it was due: a slow tick delays
    // the next one instead of leaving a backlog.
    due_ = nowMillis + interval_;
    if (OnTimer) OnTimer(this);
}
