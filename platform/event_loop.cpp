#include "platform/event_loop.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <vector>

#include "platform/forms.h"
#include "platform/key_taps.h"
#include "platform/timer.h"
#include "platform/window_record.h"
#include "platform/window_system.h"

namespace {

// However fast input keeps coming, a tick that is due waits no longer than
// this for the input queue to run dry.
constexpr uint64_t kLongestDrainMillis = 100;

bool IsLive(const TTimer* timer) {
    const auto& timers = LiveTimers();
    return std::find(timers.begin(), timers.end(), timer) != timers.end();
}

bool Runs(const TTimer* timer) {
    return timer->Enabled() && timer->Interval() > 0;
}

bool AnyTimerRuns() {
    const auto& timers = LiveTimers();
    return std::any_of(timers.begin(), timers.end(), Runs);
}

// Milliseconds until the next tick is due; -1 when no timer runs.
int MillisToNextTick() {
    const uint64_t now = LoopMillis();
    int64_t wait = -1;
    for (const TTimer* timer : LiveTimers()) {
        if (!Runs(timer)) continue;
        const uint64_t due = timer->DueMillis();
        const int64_t left = due > now ? static_cast<int64_t>(std::min<uint64_t>(due - now, INT_MAX)) : 0;
        if (wait < 0 || left < wait) wait = left;
    }
    return static_cast<int>(wait);
}

TForm* FormOfWindow(uint32_t window) {
    TWindowRecord* record = RecordOfWindow(window);
    return record ? record->Form : nullptr;
}

class TEventPump {
public:
    explicit TEventPump(TApplication& application) : application_(application) {}

    // Dispatches first (where given) and then every event waiting, until
    // none is left; leaves a pointer move and paints pending.
    void Drain(const TWindowEvent* first) {
        const uint64_t start = LoopMillis();
        if (first) Take(*first);
        TWindowEvent event;
        while (!application_.Terminated()) {
            if (MillisToNextTick() == 0 && LoopMillis() - start >= kLongestDrainMillis) break;
            if (!NextWindowEvent(&event, 0)) break;
            Take(event);
        }
        FlushMove();
    }

    // Paints each window that asked since the last paint, once.
    bool PaintRequested() {
        if (paints_.empty()) return false;
        std::vector<uint32_t> windows;
        windows.swap(paints_);
        for (uint32_t window : windows) {
            if (application_.Terminated()) break;
            if (TForm* form = FormOfWindow(window)) application_.Guard([form] { form->Paint(); });
        }
        return true;
    }

    // Fires each timer that is due, once; a handler may create, stop or
    // destroy timers, so the list is looked at again for each one. True
    // when one fired.
    bool TickDue() {
        bool fired = false;
        const std::vector<TTimer*> snapshot = LiveTimers();
        for (TTimer* timer : snapshot) {
            if (application_.Terminated()) return fired;
            if (!IsLive(timer) || !Runs(timer)) continue;
            const uint64_t now = LoopMillis();
            if (timer->DueMillis() > now) continue;
            application_.Guard([timer, now] { timer->Fire(now); });
            fired = true;
        }
        if (fired) Release(taps_.TickRan());
        return fired;
    }

    // Where no timer runs any more, no tick will look at a tap: its release
    // is due now.
    void ReleaseTapsWithoutTicks() {
        if (!AnyTimerRuns()) Release(taps_.TickRan());
    }

private:
    void Take(const TWindowEvent& event) {
        if (event.Kind == TWindowEventKind::PointerMoved) {
            if (move_ && move_->Window != event.Window) FlushMove();
            move_ = event;
            return;
        }
        if (event.Kind == TWindowEventKind::Exposed) {
            if (std::find(paints_.begin(), paints_.end(), event.Window) == paints_.end())
                paints_.push_back(event.Window);
            return;
        }
        // Everything else keeps its place after the moves before it.
        FlushMove();
        if (event.Kind == TWindowEventKind::KeyUp)
            TakeRelease(event);
        else
            Dispatch(event);
    }

    // A release is taken together with the event right behind it, where one
    // waits: a press of the same key at the same instant makes the pair the
    // keyboard's repeat, whichever window system passed it on so.
    void TakeRelease(TWindowEvent release) {
        TWindowEvent next;
        while (NextWindowEvent(&next, 0)) {
            if (IsRepeatPair(release, next)) {
                next.Repeat = true;
                Dispatch(next);
                return;
            }
            Dispatch(release);
            if (next.Kind != TWindowEventKind::KeyUp) {
                Take(next);
                return;
            }
            release = next;
        }
        Dispatch(release);
    }

    void FlushMove() {
        if (!move_) return;
        const TWindowEvent motion = *move_;
        move_.reset();
        TForm* form = FormOfWindow(motion.Window);
        if (!form) return;
        const TShiftState shift = CurrentShiftState();
        const int32_t x = motion.X, y = motion.Y;
        application_.Guard([form, shift, x, y] {
            if (form->OnMouseMove) form->OnMouseMove(form, shift, x, y);
        });
    }

    void Dispatch(const TWindowEvent& event) {
        TForm* form = event.Kind == TWindowEventKind::Quit ? application_.MainForm() : FormOfWindow(event.Window);
        if (!form) return;
        switch (event.Kind) {
        case TWindowEventKind::Quit:
        case TWindowEventKind::Close:
            application_.Guard([form] { form->Close(); });
            break;
        case TWindowEventKind::Resized:
            ReportResize(*form->Window());
            break;
        case TWindowEventKind::FocusLost:
            // Keys go up with the focus; taps no tick has seen go now, not
            // after the next tick.
            Release(taps_.FocusLost(event.Window));
            application_.Guard([form] {
                if (form->OnDeactivate) form->OnDeactivate(form);
            });
            break;
        case TWindowEventKind::KeyDown:
        case TWindowEventKind::KeyUp:
            DispatchKey(event);
            break;
        default:
            break;
        }
    }

    void DispatchKey(const TWindowEvent& event) {
        if (event.Key == 0) return;
        const TKeyRelease stroke{event.Window, event.Key, event.Shift};
        if (event.Kind == TWindowEventKind::KeyDown) {
            if (!event.Repeat) taps_.Pressed(stroke.Window, stroke.Key);
            SendKey(stroke, true);
        } else if (!AnyTimerRuns() || !taps_.Deferred(stroke)) {
            SendKey(stroke, false);
        }
    }

    void Release(const std::vector<TKeyRelease>& releases) {
        for (const TKeyRelease& release : releases) {
            if (application_.Terminated()) return;
            SendKey(release, false);
        }
    }

    void SendKey(const TKeyRelease& stroke, bool down) {
        TForm* form = FormOfWindow(stroke.Window);
        if (!form) return;
        uint16_t key = stroke.Key;
        const TShiftState shift = stroke.Shift;
        application_.Guard([form, down, &key, shift] {
            const TKeyEvent& handler = down ? form->OnKeyDown : form->OnKeyUp;
            if (handler) handler(form, key, shift);
        });
    }

    TApplication& application_;
    std::optional<TWindowEvent> move_;
    std::vector<uint32_t> paints_;
    TKeyTaps taps_;
};

}  // namespace

void TEventLoop::Run() {
    TEventPump pump(application_);
    TWindowEvent event;
    const TWindowEvent* waited = nullptr;
    while (!application_.Terminated()) {
        pump.Drain(waited);
        waited = nullptr;
        if (application_.Terminated()) break;
        // Input that came during a paint or a tick is taken before the next.
        if (pump.PaintRequested()) continue;
        if (pump.TickDue()) continue;
        pump.ReleaseTapsWithoutTicks();
        if (NextWindowEvent(&event, MillisToNextTick())) waited = &event;
    }
}
