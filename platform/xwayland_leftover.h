#pragma once
// Platform internals: the movement Xwayland hands on when the pointer comes
// into one of its windows, told from a movement of the mouse.
//
// Xwayland keeps the last relative movement the compositor sent it while
// its pointer was over none of its windows (over the surface of a window
// that has just gone, say) and hands it on with the first pointer event
// after the pointer comes into one of them, as raw motion like any other.
// The entry itself shows to X clients as the pointer placed at the point of
// entry: a pointer event with no raw motion of its own. The leftover follows
// it in the same batch of events: the same request serial (the client has
// sent nothing in between) and the same instant. A movement of the mouse
// after the entry comes in a later batch; one that comes in with the entry
// was begun outside the window, and does not count either.
//
// Times are the X server's (milliseconds, wrapping after 49 days), serials
// the client's request serials as the events carry them.
#include <cstdint>

class TXwaylandLeftover {
public:
    // A pointer event that moved the pointer: the server's own event of a
    // movement, after its raw motion, or, without one, the pointer placed.
    void PointerMoved(uint32_t time, uint64_t serial);
    // A raw motion: true for the leftover of an entry, which is not to be
    // counted.
    bool RawMotion(uint32_t time, uint64_t serial);
    // Whether the pointer has just come in and the movement that follows it
    // is still to be judged.
    bool Entered() const { return entered_; }

    // How far apart the entry and the leftover may lie: they are handled
    // together, and only a busy machine puts any time between them.
    static constexpr uint32_t kSameBatchMillis = 50;

private:
    bool entered_ = false;
    uint32_t entryTime_ = 0;
    uint64_t entrySerial_ = 0;
    bool anyRaw_ = false;
    uint32_t rawTime_ = 0;
    uint64_t rawSerial_ = 0;
};
