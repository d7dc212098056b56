/*
 * Sends cursor reads and moves to a replaceable backend, or else to the window system's cursor.
 */
#include "platform/cursor.h"

#include "platform/window_system.h"

namespace {

const CursorBackend* current = nullptr;

const CursorBackend& Backend() { return current ? *current : *WindowSystemCursor(); }

}  // namespace

bool GetCursorPos(TPoint* point) { return Backend().GetPos(point); }

bool SetCursorPos(int32_t x, int32_t y) { return Backend().SetPos(x, y); }

const CursorBackend* SetCursorBackend(const CursorBackend* backend) {
    // Taken before the swap: with none set, the window system's backend is returned.
    const CursorBackend* old = &Backend();
    current = backend;
    return old;
}
