#include "platform/xwayland_leftover.h"

void TXwaylandLeftover::PointerMoved(uint32_t time, uint64_t serial) {
    // A movement's pointer event follows its raw motion, made together.
    if (anyRaw_ && time == rawTime_ && serial == rawSerial_) return;
    entered_ = true;
    entryTime_ = time;
    entrySerial_ = serial;
}

bool TXwaylandLeftover::RawMotion(uint32_t time, uint64_t serial) {
    anyRaw_ = true;
    rawTime_ = time;
    rawSerial_ = serial;
    if (!entered_) return false;
    entered_ = false;
    const uint32_t apart = time - entryTime_;  // modulo 2^32: the times wrap
    return serial == entrySerial_ && apart <= kSameBatchMillis;
}
