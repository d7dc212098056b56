// The window system's input side over SDL 2 (see window_system.h):
// - SDL's events as the platform's: keys with their virtual-key codes
//   (sdl_input.h), pointer moves, the window events the forms answer, the
//   system's quit;
// - a look at the queue for a close request, taking nothing from it;
// - the pointer's position in screen coordinates, read and set: on X from
//   the server itself, elsewhere through SDL;
// - on Xwayland, the movement it hands on with the pointer's entry into the
//   window kept from the count (xwayland_leftover.h).
#include "platform/sdl_input.h"

#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/extensions/XInput2.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

#include "platform/sdl_client_size.h"
#include "platform/window_record.h"
#include "platform/window_system.h"
#include "platform/xwayland_leftover.h"

namespace {

uint16_t Offset(uint16_t first, int distance) { return static_cast<uint16_t>(first + distance); }

// --- the pointer ---------------------------------------------------------------
//
// Held at a point by what the window system allows:
// - On X the server itself is asked and told, through a connection of our
//   own: SDL's idea of the global pointer can lag behind input that did not
//   pass through it.
// - Under Wayland no program may place the pointer, and Xwayland (the X
//   server of a Wayland session) carries out a warp only while the Wayland
//   pointer is over the window, dropping others without a word. There the
//   pointer is locked to the window (SDL's relative mode) and its position
//   counted from its movements, from the point last set: where it was left
//   counts as no movement, and turning never stops at a screen's edge.
// - Anywhere else, SDL's global position and warp.

struct PointerState {
    bool Counted = false;  // positions counted from movements
    int64_t X = 0, Y = 0;  // the position so counted, in client pixels
    // What a movement left over of a client pixel, in parts of it (see
    // CountMovement).
    int64_t RestX = 0, RestY = 0;
};
PointerState Pointer;

bool DriverIs(const char* name) {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && SDL_strcmp(driver, name) == 0;
}

int32_t Clamped(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// How many client pixels (the drawable's, the device's) a pixel of the
// window system's makes: 1 but on a HiDPI screen under Wayland, where the
// pointer moves in pixels of the desktop's, as the window is sized, and the
// client draws in the screen's own. A fraction, per axis.
struct PixelRatio {
    int64_t ClientX = 1, WindowX = 1, ClientY = 1, WindowY = 1;
};

PixelRatio RatioOf(SDL_Window* window) {
    PixelRatio ratio;
    if (!window) return ratio;
    int windowWidth = 0, windowHeight = 0, clientWidth = 0, clientHeight = 0;
    SDL_GetWindowSize(window, &windowWidth, &windowHeight);
    SdlClientSize(window, &clientWidth, &clientHeight);
    if (windowWidth > 0 && clientWidth > 0) ratio.ClientX = clientWidth, ratio.WindowX = windowWidth;
    if (windowHeight > 0 && clientHeight > 0) ratio.ClientY = clientHeight, ratio.WindowY = windowHeight;
    return ratio;
}

// Window pixels as client pixels; the part of a client pixel left over is
// kept in rest (in 1 / window parts) and counts with the next movement, so
// that no movement is lost to rounding however it is split.
int64_t ToClient(int64_t pixels, int64_t client, int64_t window, int64_t& rest) {
    const int64_t parts = rest + pixels * client;
    rest = parts % window;
    return parts / window;
}

// A relative movement, as the counted position takes it.
void CountMovement(int32_t dx, int32_t dy, const PixelRatio& ratio) {
    if (!Pointer.Counted) return;
    Pointer.X = Clamped(Pointer.X + ToClient(dx, ratio.ClientX, ratio.WindowX, Pointer.RestX));
    Pointer.Y = Clamped(Pointer.Y + ToClient(dy, ratio.ClientY, ratio.WindowY, Pointer.RestY));
}

#if defined(SDL_VIDEO_DRIVER_X11)
Display* PointerDisplay() {
    static Display* display = nullptr;
    if (!display && DriverIs("x11")) display = XOpenDisplay(nullptr);
    return display;
}

// Xwayland names its input devices for itself ("xwayland-pointer:13", ...).
bool IsXwayland(Display* display) {
    int opcode = 0, event = 0, error = 0;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &event, &error)) return false;
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    bool found = false;
    for (int i = 0; i < count && !found; ++i)
        found = devices[i].name && SDL_strncmp(devices[i].name, "xwayland-", 9) == 0;
    if (devices) XIFreeDeviceInfo(devices);
    return found;
}
#endif

bool OnXwayland() {
#if defined(SDL_VIDEO_DRIVER_X11)
    static const bool xwayland = PointerDisplay() && IsXwayland(PointerDisplay());
    return xwayland;
#else
    return false;
#endif
}

// Whether the pointer's position is counted from its movements here.
bool PointerIsCounted() { return DriverIs("wayland") || OnXwayland(); }

#if defined(SDL_VIDEO_DRIVER_X11)
// --- Xwayland's leftover movement ----------------------------------------------
//
// Judged from the X events SDL itself reads, in the order it reads them: SDL
// turns a raw motion into its pointer move first and passes the X event on
// (as a window-system event, to the event filter) right after. So a move that
// follows an entry is held back until its raw motion has been judged, and
// then let through or dropped. Only the thread that reads the window system
// pushes these two kinds of event, so the filter's state needs no lock.
struct XwaylandReading {
    int InputOpcode = -1;  // the X Input extension's, in SDL's X events
    TXwaylandLeftover Leftover;
    bool Holding = false;
    SDL_Event Held{};
};
XwaylandReading Xwayland;

void LetHeldMoveThrough() {
    if (!Xwayland.Holding) return;
    Xwayland.Holding = false;
    SDL_PeepEvents(&Xwayland.Held, 1, SDL_ADDEVENT, 0, 0);  // into the queue behind what came before it
}

// The first two valuators of a raw motion; none where it moved neither way.
bool MovesThePointer(const XIRawEvent& raw) {
    for (int i = 0; i < 2 && i < raw.valuators.mask_len * 8; ++i)
        if (XIMaskIsSet(raw.valuators.mask, i)) return true;
    return false;
}

void ReadXEvent(const XEvent& event) {
    bool leftover = false;
    if (event.type == MotionNotify) {
        Xwayland.Leftover.PointerMoved(static_cast<uint32_t>(event.xmotion.time), event.xmotion.serial);
    } else if (event.type == GenericEvent && event.xcookie.extension == Xwayland.InputOpcode && event.xcookie.data) {
        if (event.xcookie.evtype == XI_Motion) {
            const auto& moved = *static_cast<const XIDeviceEvent*>(event.xcookie.data);
            // A touch's pointer emulation is no movement of the mouse.
            if (!(moved.flags & XIPointerEmulated))
                Xwayland.Leftover.PointerMoved(static_cast<uint32_t>(moved.time), event.xcookie.serial);
        } else if (event.xcookie.evtype == XI_RawMotion) {
            const auto& raw = *static_cast<const XIRawEvent*>(event.xcookie.data);
            if (MovesThePointer(raw))
                leftover = Xwayland.Leftover.RawMotion(static_cast<uint32_t>(raw.time), event.xcookie.serial);
        }
    }
    if (leftover && Xwayland.Holding)
        Xwayland.Holding = false;  // the move SDL made of it goes no further
    else
        LetHeldMoveThrough();
}

int SDLCALL FilterEvent(void*, SDL_Event* event) {
    if (event->type == SDL_MOUSEMOTION) {
        // In relative mode SDL makes moves of raw motions alone.
        if (Xwayland.Leftover.Entered() && !Xwayland.Holding && SDL_GetRelativeMouseMode()) {
            Xwayland.Held = *event;
            Xwayland.Holding = true;
            return 0;
        }
        return 1;
    }
    if (event->type != SDL_SYSWMEVENT) return 1;
    const SDL_SysWMmsg* message = event->syswm.msg;
    if (message && message->subsystem == SDL_SYSWM_X11) ReadXEvent(message->msg.x11.event);
    return 0;  // read here; the program takes no window-system events
}

// Reads SDL's X events from now on. The filter is the program's only one.
void ReadXwaylandEvents() {
    static bool reading = false;
    if (reading) return;
    reading = true;
    int event = 0, error = 0;
    if (!XQueryExtension(PointerDisplay(), "XInputExtension", &Xwayland.InputOpcode, &event, &error)) return;
    // SDL drops whatever is queued when a filter is set: it is taken out
    // first and put back, in its order, once the filter is set.
    std::vector<SDL_Event> queued;
    SDL_Event some[64];
    for (int got; (got = SDL_PeepEvents(some, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0;)
        queued.insert(queued.end(), some, some + got);
    SDL_SetEventFilter(FilterEvent, nullptr);
    if (!queued.empty()) SDL_PeepEvents(queued.data(), static_cast<int>(queued.size()), SDL_ADDEVENT, 0, 0);
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}
#endif

bool WindowSystemGetPos(TPoint* point) {
    if (!point || !SDL_WasInit(SDL_INIT_VIDEO)) return false;
    if (Pointer.Counted) {
        *point = TPoint{Clamped(Pointer.X), Clamped(Pointer.Y)};
        return true;
    }
#if defined(SDL_VIDEO_DRIVER_X11)
    if (Display* display = PointerDisplay()) {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
        unsigned int mask = 0;
        if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY,
                           &mask))
            return false;
        point->x = rootX;
        point->y = rootY;
        return true;
    }
#endif
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    point->x = x;
    point->y = y;
    return true;
}

bool WindowSystemSetPos(int32_t x, int32_t y) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    if (Pointer.Counted || (PointerIsCounted() && SDL_SetRelativeMouseMode(SDL_TRUE) == 0)) {
#if defined(SDL_VIDEO_DRIVER_X11)
        if (OnXwayland()) ReadXwaylandEvents();
#endif
        Pointer.Counted = true;
        Pointer.X = x;
        Pointer.Y = y;
        Pointer.RestX = Pointer.RestY = 0;
        return true;
    }
#if defined(SDL_VIDEO_DRIVER_X11)
    if (Display* display = PointerDisplay()) {
        XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
        XFlush(display);
        return true;
    }
#endif
    return SDL_WarpMouseGlobal(x, y) == 0;
}

// --- events ------------------------------------------------------------------

TWindowEventKind KindOfWindowEvent(uint8_t event) {
    switch (event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED: return TWindowEventKind::Resized;
    case SDL_WINDOWEVENT_CLOSE: return TWindowEventKind::Close;
    case SDL_WINDOWEVENT_EXPOSED: return TWindowEventKind::Exposed;
    case SDL_WINDOWEVENT_FOCUS_LOST: return TWindowEventKind::FocusLost;
    default: return TWindowEventKind::Other;
    }
}

TWindowEvent Translate(const SDL_Event& in) {
    TWindowEvent out;
    out.Time = in.common.timestamp;
    switch (in.type) {
    case SDL_QUIT:
        out.Kind = TWindowEventKind::Quit;
        break;
    case SDL_WINDOWEVENT:
        out.Kind = KindOfWindowEvent(in.window.event);
        out.Window = in.window.windowID;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        out.Kind = in.type == SDL_KEYDOWN ? TWindowEventKind::KeyDown : TWindowEventKind::KeyUp;
        out.Window = in.key.windowID;
        out.Key = VirtualKeyFromSdl(in.key.keysym);
        out.Repeat = in.key.repeat != 0;
        out.Shift = ShiftStateFromSdl(in.key.keysym.mod);
        break;
    case SDL_MOUSEMOTION: {
        out.Kind = TWindowEventKind::PointerMoved;
        out.Window = in.motion.windowID;
        SDL_Window* window = SDL_GetWindowFromID(in.motion.windowID);
        const PixelRatio ratio = RatioOf(window ? window : SDL_GetMouseFocus());
        out.X = Clamped(int64_t{in.motion.x} * ratio.ClientX / ratio.WindowX);
        out.Y = Clamped(int64_t{in.motion.y} * ratio.ClientY / ratio.WindowY);
        CountMovement(in.motion.xrel, in.motion.yrel, ratio);
        break;
    }
    default:
        break;
    }
    return out;
}

const CursorBackend kWindowSystemCursor = {WindowSystemGetPos, WindowSystemSetPos};

}  // namespace


uint16_t VirtualKeyFromSdl(const SDL_Keysym& key) {
    if (key.sym >= SDLK_a && key.sym <= SDLK_z) return Offset(VK_A, key.sym - SDLK_a);
    if (key.scancode >= SDL_SCANCODE_A && key.scancode <= SDL_SCANCODE_Z)
        return Offset(VK_A, key.scancode - SDL_SCANCODE_A);
    // Escape by what the layout makes of the key, so that a key remapped to
    // Escape closes.
    if (key.sym == SDLK_ESCAPE) return VK_ESCAPE;
    return 0;
}

TShiftState ShiftStateFromSdl(uint16_t modifiers) {
    TShiftState shift = 0;
    if (modifiers & KMOD_SHIFT) shift |= static_cast<TShiftState>(TShiftStateFlag::Shift);
    if (modifiers & KMOD_ALT) shift |= static_cast<TShiftState>(TShiftStateFlag::Alt);
    if (modifiers & KMOD_CTRL) shift |= static_cast<TShiftState>(TShiftStateFlag::Ctrl);
    return shift;
}

bool NextWindowEvent(TWindowEvent* event, int timeoutMillis) {
#if defined(SDL_VIDEO_DRIVER_X11)
    LetHeldMoveThrough();  // never held past its own X event, but never lost either
#endif
    SDL_Event in;
    int got = 0;
    if (timeoutMillis == 0) {
        got = SDL_PollEvent(&in);
    } else if (timeoutMillis < 0) {
        got = SDL_WaitEvent(&in);
        if (!got) SDL_Delay(10);  // the wait itself failed: do not spin
    } else {
        got = SDL_WaitEventTimeout(&in, timeoutMillis);
    }
    if (!got) return false;
    *event = Translate(in);
    return true;
}

TShiftState CurrentShiftState() { return ShiftStateFromSdl(static_cast<uint16_t>(SDL_GetModState())); }

bool CloseRequestQueued(uint32_t window, uint16_t closeKey) {
    SDL_PumpEvents();
    // By kind, so that a flood of pointer moves hides nothing.
    SDL_Event events[64];
    if (SDL_PeepEvents(events, 1, SDL_PEEKEVENT, SDL_QUIT, SDL_QUIT) > 0) return true;
    int count = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < count; ++i)
        if (events[i].window.event == SDL_WINDOWEVENT_CLOSE && events[i].window.windowID == window) return true;
    count = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_KEYDOWN, SDL_KEYDOWN);
    for (int i = 0; i < count; ++i)
        if (events[i].key.windowID == window && VirtualKeyFromSdl(events[i].key.keysym) == closeKey) return true;
    return false;
}

const CursorBackend* WindowSystemCursor() { return &kWindowSystemCursor; }
