#pragma once
// A timer component: OnTimer every Interval milliseconds while Enabled,
// dispatched by the event loop after any input waiting.
#include <cstdint>

#include "platform/component.h"
#include "platform/forms.h"

class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    uint32_t Interval() const { return interval_; }
    void SetInterval(uint32_t milliseconds);
    TNotifyEvent OnTimer;

    // Platform internals: when the next tick is due on the loop's clock.
    uint64_t DueMillis() const { return due_; }
    void Fire(uint64_t nowMillis);

private:
    bool enabled_ = true;
    uint32_t interval_ = 1000;
    uint64_t due_ = 0;
};
