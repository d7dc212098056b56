// The window system's input side over SDL 2 (see window_system.h):
// - SDL's events as the platform's: keys with their virtual-key codes
//   (sdl_input.h), pointer moves, the window events the forms answer, the
//   system's quit;
// - a look at the queue for a close request, taking nothing from it;
// - the pointer's position in screen coordinates, read and set: on X from
//   the server itself, elsewhere through SDL.
#include "platform/sdl_input.h"

#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/extensions/XInput2.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdint>

#include "platform/window_record.h"
#include "platform/window_system.h"

namespace {


uint16_t Offset(uint16_t first, int distance) { return static_cast<uint16_t>(first + distance); }

// Keys known by what the layout makes of them.
uint16_t NamedKey(SDL_Keycode symbol) {
    if (symbol >= SDLK_F1 && symbol <= SDLK_F12) return Offset(VK_F1, symbol - SDLK_F1);
    if (symbol >= SDLK_F13 && symbol <= SDLK_F24) return Offset(VK_F1 + 12, symbol - SDLK_F13);
    switch (symbol) {
    case SDLK_ESCAPE: return VK_ESCAPE;
    case SDLK_RETURN: return VK_RETURN;
    case SDLK_SPACE: return VK_SPACE;
    case SDLK_TAB: return VK_TAB;
    case SDLK_BACKSPACE: return VK_BACK;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_INSERT: return VK_INSERT;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_PAUSE: return VK_PAUSE;
    case SDLK_PRINTSCREEN: return VK_SNAPSHOT;
    case SDLK_CAPSLOCK: return VK_CAPITAL;
    case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
    case SDLK_SCROLLLOCK: return VK_SCROLL;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT: return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL: return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT: return VK_MENU;
    case SDLK_LGUI: return VK_LWIN;
    case SDLK_RGUI: return VK_RWIN;
    case SDLK_APPLICATION:
    case SDLK_MENU: return VK_APPS;
    case SDLK_SELECT: return VK_SELECT;
    case SDLK_EXECUTE: return VK_EXECUTE;
    case SDLK_HELP: return VK_HELP;
    case SDLK_CLEAR: return VK_CLEAR;
    case SDLK_SLEEP: return VK_SLEEP;
    case SDLK_AC_BACK: return VK_BROWSER_BACK;
    case SDLK_AC_FORWARD: return VK_BROWSER_FORWARD;
    case SDLK_AC_REFRESH: return VK_BROWSER_REFRESH;
    case SDLK_AC_STOP: return VK_BROWSER_STOP;
    case SDLK_AC_SEARCH: return VK_BROWSER_SEARCH;
    case SDLK_AC_BOOKMARKS: return VK_BROWSER_FAVORITES;
    case SDLK_AC_HOME: return VK_BROWSER_HOME;
    case SDLK_MUTE:
    case SDLK_AUDIOMUTE: return VK_VOLUME_MUTE;
    case SDLK_VOLUMEDOWN: return VK_VOLUME_DOWN;
    case SDLK_VOLUMEUP: return VK_VOLUME_UP;
    case SDLK_AUDIONEXT: return VK_MEDIA_NEXT_TRACK;
    case SDLK_AUDIOPREV: return VK_MEDIA_PREV_TRACK;
    case SDLK_AUDIOSTOP: return VK_MEDIA_STOP;
    case SDLK_AUDIOPLAY: return VK_MEDIA_PLAY_PAUSE;
    case SDLK_MAIL: return VK_LAUNCH_MAIL;
    case SDLK_MEDIASELECT: return VK_LAUNCH_MEDIA_SELECT;
    case SDLK_APP1: return VK_LAUNCH_APP1;
    case SDLK_APP2: return VK_LAUNCH_APP2;
    default: return 0;
    }
}

// Keys known by where they are. The keypad gives its digits while num lock
// is on and the cursor keys it is marked with while it is off.
uint16_t KeyAtPlace(SDL_Scancode place, bool numLock) {
    if (place >= SDL_SCANCODE_1 && place <= SDL_SCANCODE_9) return Offset(VK_1, place - SDL_SCANCODE_1);
    if (place >= SDL_SCANCODE_KP_1 && place <= SDL_SCANCODE_KP_9) {
        if (numLock) return Offset(VK_NUMPAD0 + 1, place - SDL_SCANCODE_KP_1);
        static constexpr uint16_t unlocked[] = {VK_END,  VK_DOWN, VK_NEXT,  // 1 2 3
                                                VK_LEFT, VK_CLEAR, VK_RIGHT,  // 4 5 6
                                                VK_HOME, VK_UP,   VK_PRIOR};  // 7 8 9
        return unlocked[place - SDL_SCANCODE_KP_1];
    }
    switch (place) {
    case SDL_SCANCODE_0: return VK_0;
    case SDL_SCANCODE_KP_0: return numLock ? VK_NUMPAD0 : VK_INSERT;
    case SDL_SCANCODE_KP_PERIOD: return numLock ? VK_DECIMAL : VK_DELETE;
    case SDL_SCANCODE_KP_DIVIDE: return VK_DIVIDE;
    case SDL_SCANCODE_KP_MULTIPLY: return VK_MULTIPLY;
    case SDL_SCANCODE_KP_MINUS: return VK_SUBTRACT;
    case SDL_SCANCODE_KP_PLUS: return VK_ADD;
    case SDL_SCANCODE_KP_ENTER: return VK_RETURN;
    case SDL_SCANCODE_KP_COMMA: return VK_SEPARATOR;
    case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
    case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
    case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
    case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
    case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
    case SDL_SCANCODE_SLASH: return VK_OEM_2;
    case SDL_SCANCODE_GRAVE: return VK_OEM_3;
    case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
    case SDL_SCANCODE_BACKSLASH:
    case SDL_SCANCODE_NONUSHASH: return VK_OEM_5;
    case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
    case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
    case SDL_SCANCODE_NONUSBACKSLASH: return VK_OEM_102;
    default: return 0;
    }
}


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
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)
        SDL_GL_GetDrawableSize(window, &clientWidth, &clientHeight);
    else
        SDL_GetWindowSizeInPixels(window, &clientWidth, &clientHeight);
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

// Whether the pointer's position is counted from its movements here.
bool PointerIsCounted() {
    if (DriverIs("wayland")) return true;
#if defined(SDL_VIDEO_DRIVER_X11)
    static const bool xwayland = PointerDisplay() && IsXwayland(PointerDisplay());
    return xwayland;
#else
    return false;
#endif
}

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
    if (const uint16_t named = NamedKey(key.sym)) return named;
    return KeyAtPlace(key.scancode, (key.mod & KMOD_NUM) != 0);
}

TShiftState ShiftStateFromSdl(uint16_t modifiers) {
    TShiftState shift = 0;
    if (modifiers & KMOD_SHIFT) shift |= static_cast<TShiftState>(TShiftStateFlag::Shift);
    if (modifiers & KMOD_ALT) shift |= static_cast<TShiftState>(TShiftStateFlag::Alt);
    if (modifiers & KMOD_CTRL) shift |= static_cast<TShiftState>(TShiftStateFlag::Ctrl);
    return shift;
}

bool NextWindowEvent(TWindowEvent* event, int timeoutMillis) {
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
