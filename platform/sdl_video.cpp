// The window system's video side over SDL 2 (see window_system.h):
// - starting the window system, and refusing one that shows nothing;
// - the forms' windows: made hidden at the maximised size, shown, resized,
//   hidden, their client size, their ids, the colour they show before
//   anything is drawn (on X);
// - the OpenGL window calls of gl_window_system.h: device contexts, pixel
//   formats (a window is made again with the format chosen), rendering
//   contexts, buffer swaps;
// - the modal error box.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <EGL/egl.h>
#include <GL/glx.h>
#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/exception.h"
#include "platform/sdl_client_size.h"
#include "platform/window_record.h"
#include "platform/window_system.h"

struct TRenderContext {
    SDL_GLContext Context;
};

namespace {

constexpr const char* kRecordKey = "orvalle.TWindowRecord";

SDL_Window* SdlWindow(const TWindowRecord& record) { return reinterpret_cast<SDL_Window*>(record.Native); }
TNativeWindow* Native(SDL_Window* window) { return reinterpret_cast<TNativeWindow*>(window); }

// --- windows -------------------------------------------------------------

// The usable area of the display that holds a point (a maximised window's
// place); false where the window system cannot tell.
bool MaximisedArea(int x, int y, SDL_Rect* area) {
    const SDL_Point point{x, y};
    int display = SDL_GetPointDisplayIndex(&point);
    if (display < 0) display = 0;
    return SDL_GetDisplayUsableBounds(display, area) == 0 && area->w > 0 && area->h > 0;
}

// A colour as red, green and blue (0xRRGGBB). Of the system colours only
// the button face (a light grey) is used; any other shows as it too.
uint32_t ColorToRgb(TColor color) {
    const uint32_t bits = static_cast<uint32_t>(color);
    if ((bits & 0xFF000000u) == 0xFF000000u) return 0xF0F0F0u;
    return (bits & 0xFFu) << 16 | (bits & 0xFF00u) | (bits >> 16 & 0xFFu);
}

// An 8-bit channel placed in a TrueColor visual's mask.
unsigned long ToMask(uint32_t channel, unsigned long mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (!(mask >> shift & 1)) ++shift;
    const unsigned long top = mask >> shift;
    return (channel * top + 127) / 255 << shift;
}

// The colour the window system fills the window with wherever nothing has
// been drawn yet: before the first frame, or with no OpenGL at all. Where
// the window system is not X, or the window's pixels are not colours,
// the window is left as that system makes it.
void SetBackground(SDL_Window* window, TColor color) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    const Window xwindow = info.info.x11.window;
    XWindowAttributes attributes;
    // SDL gives a DirectColor window a colour map of straight ramps, so that
    // its pixels read as TrueColor ones do.
    if (!XGetWindowAttributes(display, xwindow, &attributes) || !attributes.visual ||
        (attributes.visual->c_class != TrueColor && attributes.visual->c_class != DirectColor)) {
        return;
    }
    const uint32_t rgb = ColorToRgb(color);
    const Visual& visual = *attributes.visual;
    const unsigned long pixel = ToMask(rgb >> 16 & 0xFF, visual.red_mask) | ToMask(rgb >> 8 & 0xFF, visual.green_mask) |
                                ToMask(rgb & 0xFF, visual.blue_mask);
    XSetWindowBackground(display, xwindow, pixel);
    XFlush(display);
}

// Windows whose rendering context is still current; see ~TWindowRecord.
std::vector<SDL_Window*>& KeptForContext() {
    static std::vector<SDL_Window*> windows;
    return windows;
}

void DestroyWindowsKeptForContext() {
    for (SDL_Window* window : KeptForContext()) SDL_DestroyWindow(window);
    KeptForContext().clear();
}

// Makes the form's window, or makes it again with other flags (the OpenGL
// pixel format is fixed when an SDL window is made). Caption, position,
// size and visibility carry over. False, with SDL's error set, when the
// window system refuses.
bool MakeWindow(TWindowRecord& record, uint32_t extraFlags) {
    SDL_Window* old = SdlWindow(record);
    std::string title;
    int x = 0, y = 0, width = 0, height = 0;
    uint32_t flags = extraFlags;
    if (old) {
        title = SDL_GetWindowTitle(old);
        SDL_GetWindowPosition(old, &x, &y);
        SDL_GetWindowSize(old, &width, &height);
        const uint32_t oldFlags = SDL_GetWindowFlags(old);
        flags |= oldFlags & (SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE | SDL_WINDOW_MAXIMIZED);
        flags |= (oldFlags & SDL_WINDOW_SHOWN) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
    } else {
        const TForm& form = *record.Form;
        title = form.Caption;
        x = form.Left;
        y = form.Top;
        width = form.ClientWidth();
        height = form.ClientHeight();
        // A window that is to be shown maximised starts at that size: an
        // OpenGL drawable made at one size draws its first frame after a
        // resize at the old one.
        SDL_Rect area;
        if (form.WindowState == wsMaximized && MaximisedArea(x, y, &area)) {
            x = area.x;
            y = area.y;
            width = area.w;
            height = area.h;
        }
        flags |= SDL_WINDOW_HIDDEN;
        if (form.BorderStyle == bsNone) flags |= SDL_WINDOW_BORDERLESS;
        // A maximised window's size is the desktop's to give: a window that
        // may not be resized keeps its own under a Wayland panel.
        if (form.BorderStyle == bsSizeable || form.WindowState == wsMaximized) flags |= SDL_WINDOW_RESIZABLE;
    }
    width = std::max(width, 1);
    height = std::max(height, 1);
    // On a HiDPI screen the drawable has the screen's own pixels, more than
    // the window's size counts, so that the picture is drawn sharp rather
    // than magnified by the desktop.
    flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    SDL_Window* fresh = SDL_CreateWindow(title.c_str(), x, y, width, height, flags);
    if (!fresh) return false;
    SDL_SetWindowData(fresh, kRecordKey, &record);
    SetBackground(fresh, record.Form->Color);
    if (old) {
        SDL_SetWindowData(old, kRecordKey, nullptr);
        SDL_DestroyWindow(old);
    }
    record.Native = Native(fresh);
    return true;
}

// --- OpenGL --------------------------------------------------------------

// One framebuffer layout SDL can be asked for.
struct FormatCandidate {
    bool DoubleBuffer;
    int AlphaBits;
    int DepthBits;
    int StencilBits;
};

// The formats a request may be met with, closest first: only the depth
// buffer is allowed to shrink.
std::vector<FormatCandidate> Candidates(const PIXELFORMATDESCRIPTOR& request) {
    std::vector<FormatCandidate> candidates;
    if (request.iPixelType != PFD_TYPE_RGBA) return candidates;
    std::vector<int> depths;
    for (int depth : {static_cast<int>(request.cDepthBits), 24, 16})
        if (std::find(depths.begin(), depths.end(), depth) == depths.end()) depths.push_back(depth);
    for (int depth : depths)
        candidates.push_back({(request.dwFlags & PFD_DOUBLEBUFFER) != 0, request.cAlphaBits, depth,
                              request.cStencilBits});
    return candidates;
}

void RequestFormat(const FormatCandidate& format) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, format.AlphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, format.DepthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, format.StencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, format.DoubleBuffer ? 1 : 0);
}

// Puts back whatever context was current when the guard was made.
class CurrentContextGuard {
public:
    CurrentContextGuard() : window_(SDL_GL_GetCurrentWindow()), context_(SDL_GL_GetCurrentContext()) {}
    ~CurrentContextGuard() { SDL_GL_MakeCurrent(window_, context_); }
    CurrentContextGuard(const CurrentContextGuard&) = delete;
    CurrentContextGuard& operator=(const CurrentContextGuard&) = delete;

private:
    SDL_Window* window_;
    SDL_GLContext context_;
};

// SDL fixes a window's format when the window is made, so a format is
// tried on a hidden window of its own.
bool FormatWorks(const FormatCandidate& format) {
    CurrentContextGuard keep;
    RequestFormat(format);
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return false;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context) SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    return context != nullptr;
}

SDL_Window* SdlWindowOf(HDC dc) {
    return dc && dc->Window ? SdlWindow(*dc->Window) : nullptr;
}

HDC SdlGetDC(HWND window) {
    return new TDeviceContext{window};
}

int SdlReleaseDC(HWND window, HDC dc) {
    if (!dc) return 0;
    const bool matches = dc->Window == window;
    delete dc;
    return matches ? 1 : 0;
}

int SdlChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request) {
    if (!dc || !request || !SDL_WasInit(SDL_INIT_VIDEO)) return 0;
    const std::vector<FormatCandidate> candidates = Candidates(*request);
    for (size_t i = 0; i < candidates.size(); ++i)
        if (FormatWorks(candidates[i])) return static_cast<int>(i + 1);
    return 0;
}

bool SdlSetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* request) {
    if (!dc || !dc->Window || !dc->Window->Native || !request) return false;
    const std::vector<FormatCandidate> candidates = Candidates(*request);
    if (format < 1 || static_cast<size_t>(format) > candidates.size()) return false;
    TWindowRecord& record = *dc->Window;
    if (record.PixelFormat == format) return true;
    RequestFormat(candidates[static_cast<size_t>(format) - 1]);
    if (!MakeWindow(record, SDL_WINDOW_OPENGL)) return false;
    record.PixelFormat = format;
    return true;
}

HGLRC SdlCreateContext(HDC dc) {
    SDL_Window* window = SdlWindowOf(dc);
    if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) return nullptr;
    // Making a context does not make it current; the caller does that.
    CurrentContextGuard keep;
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) return nullptr;
    return new TRenderContext{context};
}

bool SdlMakeCurrent(HDC dc, HGLRC context) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
    if (!context) return SDL_GL_MakeCurrent(nullptr, nullptr) == 0;
    SDL_Window* window = SdlWindowOf(dc);
    if (!window) return false;
    return SDL_GL_MakeCurrent(window, context->Context) == 0;
}

bool SdlDeleteContext(HGLRC context) {
    if (!context) return false;
    // SDL makes the context not current first where it is current.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_GL_DeleteContext(context->Context);
        DestroyWindowsKeptForContext();
    }
    delete context;
    return true;
}

bool SdlSwapBuffers(HDC dc) {
    SDL_Window* window = SdlWindowOf(dc);
    if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)) return false;
    SDL_GL_SwapWindow(window);
    return true;
}

bool AnyCurrentContext() {
    return glXGetCurrentContext() != nullptr || eglGetCurrentContext() != EGL_NO_CONTEXT;
}

const GlWindowBackend kSdlGl = {SdlGetDC,         SdlReleaseDC,     SdlChoosePixelFormat,
                                SdlSetPixelFormat, SdlCreateContext, SdlMakeCurrent,
                                SdlDeleteContext,  SdlSwapBuffers,   AnyCurrentContext};

}  // namespace

// --- starting ----------------------------------------------------------------

void StartWindowSystem() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return;
    const char* named = SDL_getenv("SDL_VIDEODRIVER");
    const bool driverNamed = named && *named;
    // Closing the main form ends the application; a close request must not
    // also arrive a second time as a quit event.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // In a Wayland session the program is a Wayland client of its own: as
    // an X client of Xwayland it would get the pointer's movements second
    // hand, and its picture magnified on a HiDPI screen. X only where the
    // Wayland driver cannot start; a driver the user names wins.
    const char* wayland = SDL_getenv("WAYLAND_DISPLAY");
    if (!driverNamed && wayland && *wayland) SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland,x11");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER) != 0) {
        if (driverNamed)
            throw Exception(std::string("Cannot start the video driver \"") + named + "\": " + SDL_GetError());
        throw Exception("Cannot open a display: set DISPLAY to an X server");
    }
    // Without a display SDL quietly picks a driver that shows nothing.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driverNamed && (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_TIMER);
        throw Exception("Cannot open a display: set DISPLAY to an X server");
    }
}

bool WindowSystemStarted() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

std::string WindowSystemError() { return SDL_GetError(); }

// --- the forms' windows ----------------------------------------------------

TWindowRecord::~TWindowRecord() {
    SDL_Window* window = SdlWindow(*this);
    if (!window) return;
    SDL_SetWindowData(window, kRecordKey, nullptr);
    // Destroying the window would take the OpenGL context made on it off
    // this thread, and what is torn down after the form (the textures)
    // still needs it current to give its names back. The window goes out
    // of sight now and away with the context.
    if (SDL_GL_GetCurrentWindow() == window && SDL_GL_GetCurrentContext()) {
        SDL_HideWindow(window);
        KeptForContext().push_back(window);
        return;
    }
    SDL_DestroyWindow(window);
}

bool CreateFormWindow(TWindowRecord& record) { return MakeWindow(record, 0); }

void ShowFormWindow(TWindowRecord& record) {
    SDL_Window* window = SdlWindow(record);
    const TForm& form = *record.Form;
    SDL_SetWindowTitle(window, form.Caption.c_str());
    if (form.WindowState == wsMaximized) {
        // Set the size ourselves as well: where no window manager runs,
        // nobody else maximises the window.
        int x = 0, y = 0;
        SDL_GetWindowPosition(window, &x, &y);
        SDL_Rect area;
        if (MaximisedArea(x, y, &area)) {
            SDL_SetWindowPosition(window, area.x, area.y);
            SDL_SetWindowSize(window, area.w, area.h);
        }
    }
    SDL_ShowWindow(window);
    if (form.WindowState == wsMaximized) SDL_MaximizeWindow(window);
    if (form.WindowState == wsMinimized) SDL_MinimizeWindow(window);
    SDL_ShowCursor(form.Cursor == crNone ? SDL_DISABLE : SDL_ENABLE);
    SDL_RaiseWindow(window);
}

void HideFormWindow(TWindowRecord& record) { SDL_HideWindow(SdlWindow(record)); }

namespace {
// Client pixels as the window system's pixels, which size windows.
int ToWindowPixels(int32_t client, int clientSize, int windowSize) {
    if (clientSize <= 0 || windowSize <= 0) return client;
    const int64_t scaled = (int64_t{client} * windowSize + clientSize / 2) / clientSize;
    return static_cast<int>(std::clamp<int64_t>(scaled, 1, INT32_MAX));
}
}  // namespace

void ResizeFormWindow(TWindowRecord& record, int32_t width, int32_t height) {
    SDL_Window* window = SdlWindow(record);
    int clientWidth = 0, clientHeight = 0, windowWidth = 0, windowHeight = 0;
    SdlClientSize(window, &clientWidth, &clientHeight);
    SDL_GetWindowSize(window, &windowWidth, &windowHeight);
    SDL_SetWindowSize(window, ToWindowPixels(width, clientWidth, windowWidth),
                      ToWindowPixels(height, clientHeight, windowHeight));
}

void FormWindowClientSize(const TWindowRecord& record, int32_t* width, int32_t* height) {
    int w = 0, h = 0;
    SdlClientSize(SdlWindow(record), &w, &h);
    *width = w;
    *height = h;
}

uint32_t FormWindowId(const TWindowRecord& record) {
    SDL_Window* window = SdlWindow(record);
    return window ? SDL_GetWindowID(window) : 0;
}

TWindowRecord* RecordOfWindow(uint32_t windowId) {
    SDL_Window* window = SDL_GetWindowFromID(windowId);
    if (!window) return nullptr;
    return static_cast<TWindowRecord*>(SDL_GetWindowData(window, kRecordKey));
}

// --- the message box and OpenGL ------------------------------------------------

void ShowErrorBox(const std::string& title, const std::string& message, TWindowRecord* parent) {
    SDL_Window* over = parent ? SdlWindow(*parent) : nullptr;
    if (over && !(SDL_GetWindowFlags(over) & SDL_WINDOW_SHOWN)) over = nullptr;
    // A native Wayland window's box needs a helper program (zenity) that
    // not every desktop has; without a window to sit over, the box may be
    // shown through X (Xwayland) instead.
    if (SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), message.c_str(), over) != 0 && over)
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(), message.c_str(), nullptr);
}

const GlWindowBackend* WindowSystemGl() { return &kSdlGl; }
