/*
 * Runs a private Xvfb server for whole-program tests and drives it over Xlib. XvfbSession starts
 * the server and reads its display number from a pipe. It then opens one connection and uses it to
 * launch a program, find and describe its windows, fake keys and pointer moves through XTest, and
 * take screenshots. XFrameWatch opens a second connection to the same display and counts presented
 * frames from Damage reports stamped by the server. Screenshots are turned from XImage pixel masks
 * into packed RGB, which GroundShare and ChangedShare measure. Session calls need the constructor
 * to have succeeded; on a failed session they do nothing or return false, zero or empty.
 */
#include "tests/support/xvfb_session.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>

namespace {

// A window can go between two requests; that must not end the test.
int IgnoreXErrors(Display*, XErrorEvent*) {
    // Returning 0 lets Xlib carry on after errors such as BadWindow from a window destroyed
    // between XQueryTree and XGetWindowAttributes. The handler is process-wide, so it covers the
    // frame watch's connection too.
    return 0;
}

// Xlib declares Display as struct _XDisplay, so this only renames the type. It lets the header
// forward-declare _XDisplay without including Xlib.
Display* AsX(_XDisplay* display) {
    return display;
}

// Reads the display number Xvfb writes once it accepts connections.
std::optional<std::string> ReadDisplayNumber(int fd, std::chrono::milliseconds timeout) {
    // Xvfb writes the number followed by a newline, and it may arrive over several reads, so
    // chunks are gathered until a newline turns up. For example "1" and then "2\n" give "12". A
    // timeout, end of file, or a read error gives nullopt, and so does text that is empty or not
    // all digits before the newline.
    std::string text;
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        pollfd wait{fd, POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left.count()));
        // A signal that interrupts poll is not a failure; the loop recomputes the time left and
        // polls again.
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char buffer[32];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return std::nullopt;
        text.append(buffer, static_cast<size_t>(got));
        const size_t newline = text.find('\n');
        if (newline != std::string::npos) {
            text.resize(newline);
            if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
            return text;
        }
    }
}

std::string TextProperty(Display* display, Window window, Atom property, Atom type) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    // Reads at most 1024 longs (4096 bytes) of the property. Only 8-bit data counts as text, so a
    // missing property or one of another format gives an empty string.
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actualType, &format, &count, &after,
                           &data) == Success &&
        data && format == 8)
        text.assign(reinterpret_cast<char*>(data), count);
    if (data) XFree(data);
    return text;
}

bool HasName(Display* display, Window window, const std::string& name) {
    // WM_NAME is accepted in any type. _NET_WM_NAME is only read as UTF8_STRING, so a window with
    // either name matches.
    if (TextProperty(display, window, XA_WM_NAME, AnyPropertyType) == name) return true;
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    return TextProperty(display, window, netName, utf8) == name;
}

void CollectNamed(Display* display, Window window, const std::string& name, int depth,
                  std::vector<XWindowId>* found) {
    // Depth 0 is the root, which is never collected. Windows at depths 1 to 4 are checked, and
    // only those that are viewable and carry the name are added.
    XWindowAttributes attributes;
    if (depth > 0 && XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable &&
        HasName(display, window, name))
        found->push_back(window);
    // Recursion stops below depth 4, which bounds the walk to the levels where toolkits and
    // reparenting put named windows.
    if (depth >= 4) return;
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
    // The child list is copied before XFree, so the recursion does not read freed memory.
    const std::vector<Window> list(children, children + count);
    if (children) XFree(children);
    for (Window child : list) CollectNamed(display, child, name, depth + 1, found);
}

KeyCode CodeOf(Display* display, const std::string& keysym) {
    if (!display) return 0;
    const KeySym symbol = XStringToKeysym(keysym.c_str());
    // An unknown keysym name and a keysym with no key in the current layout both give keycode 0.
    // FakeKeyCode refuses that code.
    if (symbol == NoSymbol) return 0;
    return XKeysymToKeycode(display, symbol);
}

bool FakeKeyCode(Display* display, unsigned code, bool down) {
    if (!display || code == 0) return false;
    XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    // XSync makes the server handle the event before the pause, so the 5 ms gap is measured from
    // when the server saw it.
    XSync(display, False);
    // No hand is this fast, and SDL takes a release followed within 2 ms by
    // a press of the same key for the keyboard's auto-repeat.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return true;
}

// Counts the zero bits below a mask's lowest set bit, for example 0xF800 gives 11. A zero mask
// gives 0.
int ShiftOf(unsigned long mask) {
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

uint8_t Channel(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    const unsigned long value = (pixel & mask) >> ShiftOf(mask);
    const unsigned long top = mask >> ShiftOf(mask);
    // Scales a channel of any width to 0..255. With the 16-bit red mask 0xF800, top is 31, so a
    // value of 16 becomes 16*255/31 = 131. An 8-bit mask such as 0xFF0000 passes the value through
    // unchanged.
    return static_cast<uint8_t>(top == 255 ? value : value * 255 / top);
}

// The picture an XGetImage gave, which it frees; empty for none.
XScreenshot ScreenshotOf(XImage* image) {
    XScreenshot shot;
    if (!image) return shot;
    shot.width = image->width;
    shot.height = image->height;
    // Three bytes per pixel, rows top first, matching the layout XScreenshot::Pixel indexes.
    shot.rgb.resize(static_cast<size_t>(shot.width) * static_cast<size_t>(shot.height) * 3);
    size_t at = 0;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            shot.rgb[at++] = Channel(pixel, image->red_mask);
            shot.rgb[at++] = Channel(pixel, image->green_mask);
            shot.rgb[at++] = Channel(pixel, image->blue_mask);
        }
    }
    XDestroyImage(image);
    return shot;
}

}  // namespace

// Only the lower half of the rows is counted: for a height of 768, rows 384 to 767. A pixel counts
// when red exceeds blue by more than 12, for example (120, 90, 100) since 120 > 112. An empty
// picture gives 0.
double GroundShare(const XScreenshot& shot) {
    size_t ground = 0, all = 0;
    for (int y = shot.height / 2; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x, ++all) {
            const auto p = shot.Pixel(x, y);
            ground += p[0] > p[2] + 12;
        }
    return all ? static_cast<double>(ground) / static_cast<double>(all) : 0.0;
}

double ChangedShare(const XScreenshot& a, const XScreenshot& b, int tolerance) {
    if (a.width != b.width || a.height != b.height || a.rgb.empty()) return 1.0;
    size_t changed = 0;
    for (size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
        bool differs = false;
        // A pixel counts as changed when any one channel differs by more than tolerance. With
        // tolerance 16, (100, 100, 100) against (100, 117, 100) is changed, and against (116, 116,
        // 116) it is not.
        for (size_t c = 0; c < 3; ++c) differs |= std::abs(int{a.rgb[i + c]} - int{b.rgb[i + c]}) > tolerance;
        changed += differs;
    }
    return static_cast<double>(changed) / static_cast<double>(a.rgb.size() / 3);
}

std::array<uint8_t, 3> XScreenshot::Pixel(int x, int y) const {
    // Points outside the picture, and any point of an empty picture, read as black instead of
    // indexing out of range.
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0};
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return {rgb[at], rgb[at + 1], rgb[at + 2]};
}

bool XCursorImage::Invisible() const {
    for (uint32_t pixel : argb)
        if (pixel >> 24) return false;
    return true;
}

XvfbSession::XvfbSession(int width, int height) : width_(width), height_(height) {
    int ready[2];
    // O_CLOEXEC keeps the pipe out of later children, such as the program under test. The write
    // end is handed to Start alongside the -displayfd argument that names it.
    if (pipe2(ready, O_CLOEXEC) != 0) {
        error_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    LaunchOptions server;
    server.executable = "/usr/bin/Xvfb";
    // -displayfd lets Xvfb choose a free display and report it. -noreset keeps the server from
    // resetting when the last client disconnects between launches.
    server.arguments = {"-displayfd", std::to_string(ready[1]), "-screen", "0",
                        std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp",
                        "-noreset"};
    const bool started = server_.Start(server, ready[1]);
    // The parent's copy of the write end is closed, so the read end sees end of file once the
    // server's copy is gone, instead of waiting out the 20 s.
    close(ready[1]);
    if (!started) {
        close(ready[0]);
        error_ = "cannot start Xvfb: " + server_.Error();
        return;
    }
    const std::optional<std::string> number = ReadDisplayNumber(ready[0], std::chrono::seconds(20));
    close(ready[0]);
    if (!number) {
        server_.Kill();
        error_ = "Xvfb did not come up: " + server_.Stderr();
        return;
    }
    displayName_ = ":" + *number;
    // Installed before the first connection, so errors on this or any later connection in the
    // process are ignored instead of ending the test.
    XSetErrorHandler(IgnoreXErrors);
    Display* display = XOpenDisplay(displayName_.c_str());
    if (!display) {
        server_.Kill();
        error_ = "cannot connect to Xvfb on " + displayName_;
        return;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    // Every key and pointer call depends on XTest, so a server without it fails here rather than
    // at the first key press.
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        XCloseDisplay(display);
        server_.Kill();
        error_ = "Xvfb offers no XTEST extension";
        return;
    }
    // Known to the server as where a window manager runs, so that programs
    // that only set the hints where the atom exists set them here too.
    XInternAtom(display, "_MOTIF_WM_HINTS", False);
    // The sync makes the atom exist on the server before the session is reported as usable.
    XSync(display, False);
    display_ = display;
}

XvfbSession::~XvfbSession() {
    // The program is ended first, while its server still runs, and the server last, after the
    // test's own connection is closed.
    program_.Kill();
    if (display_) XCloseDisplay(AsX(display_));
    server_.Kill();
}

bool XvfbSession::Launch(LaunchOptions options) {
    if (!Ok()) return false;
    // At most one program runs per session. A running one is killed before the new one starts.
    program_.Kill();
    if (!options.environment.count("DISPLAY")) options.environment["DISPLAY"] = displayName_;
    // A nullopt entry removes the variable from the environment, so an SDL_VIDEODRIVER inherited
    // from the test's own environment cannot send the program to another video driver.
    if (!options.environment.count("SDL_VIDEODRIVER")) options.environment["SDL_VIDEODRIVER"] = std::nullopt;
    if (!program_.Start(options)) {
        error_ = program_.Error();
        return false;
    }
    return true;
}

std::vector<XWindowId> FindViewableWindows(_XDisplay* connection, const std::string& name) {
    std::vector<XWindowId> found;
    if (!connection) return found;
    Display* display = AsX(connection);
    // The walk starts at the root, at depth 0.
    CollectNamed(display, DefaultRootWindow(display), name, 0, &found);
    return found;
}

std::vector<XWindowId> XvfbSession::FindWindows(const std::string& name) {
    return FindViewableWindows(display_, name);
}

XWindowId XvfbSession::WaitForWindow(const std::string& name, std::chrono::milliseconds timeout) {
    XWindowId window = 0;
    // Stops as soon as a window shows up, or as soon as the program is no longer running. In the
    // second case it returns 0 without waiting out the timeout.
    WaitUntil(
        [&] {
            const std::vector<XWindowId> found = FindWindows(name);
            if (!found.empty()) window = found.front();
            return window != 0 || !program_.Running();
        },
        timeout);
    return window;
}

std::optional<XWindowInfo> DescribeWindow(_XDisplay* connection, XWindowId window) {
    if (!connection) return std::nullopt;
    Display* display = AsX(connection);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return std::nullopt;
    XWindowInfo info;
    Window child = 0;
    // Translating the window's origin to root coordinates gives its place on the screen, whatever
    // its parents are.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &info.x, &info.y, &child);
    info.width = attributes.width;
    info.height = attributes.height;
    info.viewable = attributes.map_state == IsViewable;
    info.overrideRedirect = attributes.override_redirect;
    const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The hints are read as up to five 32-bit items; the first holds the flags and the third holds
    // the decorations. Xlib returns format-32 data as longs, hence the cast to long.
    if (XGetWindowProperty(display, window, motif, 0, 5, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32 && count >= 3) {
        const long* hints = reinterpret_cast<const long*>(data);
        constexpr long kDecorationsGiven = 2;
        // Decorations are reported only when the flags say they were given, so a window that sets
        // other Motif hints leaves motifDecorations empty.
        if (hints[0] & kDecorationsGiven) info.motifDecorations = hints[2];
    }
    if (data) XFree(data);
    return info;
}

std::optional<XWindowInfo> XvfbSession::Describe(XWindowId window) {
    return DescribeWindow(display_, window);
}

XWindowId XvfbSession::TopLevelAt(int x, int y) {
    if (!display_) return 0;
    Display* display = AsX(display_);
    const Window root = DefaultRootWindow(display);
    int rootX = 0, rootY = 0;
    Window child = 0;
    // Translating from root to root yields, in child, the root's child containing the point, which
    // is 0 where no mapped child covers it.
    if (!XTranslateCoordinates(display, root, root, x, y, &rootX, &rootY, &child)) return 0;
    return child;
}

void XvfbSession::RequestClose(XWindowId window) {
    if (!display_) return;
    Display* display = AsX(display_);
    XEvent event;
    std::memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // An empty event mask sends the message to the client that created the window, which is how a
    // window manager delivers a close request.
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);
}

void XvfbSession::Focus(XWindowId window) {
    if (!display_) return;
    // RevertToNone leaves no window focused if the focused window goes away.
    XSetInputFocus(AsX(display_), window ? window : None, RevertToNone, CurrentTime);
    XFlush(AsX(display_));
}

void XvfbSession::PlaceWindow(XWindowId window, int x, int y, int width, int height) {
    if (!display_ || width <= 0 || height <= 0) return;
    // The sync makes the server apply the geometry before the call returns, so a following
    // Describe already sees it.
    XMoveResizeWindow(AsX(display_), window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(AsX(display_), False);
}

bool XvfbSession::PressKey(const std::string& keysym) {
    return FakeKeyCode(AsX(display_), CodeOf(AsX(display_), keysym), true);
}

bool XvfbSession::ReleaseKey(const std::string& keysym) {
    return FakeKeyCode(AsX(display_), CodeOf(AsX(display_), keysym), false);
}

unsigned XvfbSession::KeyCodeOf(const std::string& keysym) {
    return CodeOf(AsX(display_), keysym);
}

bool XvfbSession::PressKeyCode(unsigned keycode) {
    return FakeKeyCode(AsX(display_), keycode, true);
}

bool XvfbSession::ReleaseKeyCode(unsigned keycode) {
    return FakeKeyCode(AsX(display_), keycode, false);
}

bool XvfbSession::SetKeyboardLayout(const std::string& layout) {
    if (!Ok()) return false;
    ChildProcess setter;
    LaunchOptions options;
    options.executable = "/usr/bin/setxkbmap";
    options.arguments = {"-display", displayName_, layout};
    if (!setter.Start(options)) {
        error_ = "cannot run setxkbmap: " + setter.Error();
        return false;
    }
    const std::optional<int> code = setter.WaitForExit(std::chrono::seconds(20));
    // A timed-out setxkbmap gives nullopt, which also differs from 0 and so counts as failed.
    if (code != 0) {
        error_ = "setxkbmap " + layout + " failed: " + setter.Stderr();
        return false;
    }
    Sync();
    return true;
}

bool XvfbSession::TapKey(const std::string& keysym) {
    // The release is sent only when the press succeeded.
    return PressKey(keysym) && ReleaseKey(keysym);
}

bool XvfbSession::RepeatKey(const std::string& keysym) {
    Display* display = AsX(display_);
    const KeyCode code = CodeOf(display, keysym);
    if (code == 0) return false;
    // There is no sync and no pause between the release and the press, unlike FakeKeyCode. Both
    // events reach the server in one flush and carry the same timestamp.
    XTestFakeKeyEvent(display, code, False, CurrentTime);
    XTestFakeKeyEvent(display, code, True, CurrentTime);
    XSync(display, False);
    return true;
}

void XvfbSession::MovePointerTo(int x, int y) {
    if (!display_) return;
    // Screen -1 moves the pointer on the current screen.
    XTestFakeMotionEvent(AsX(display_), -1, x, y, CurrentTime);
    XFlush(AsX(display_));
}

void XvfbSession::MovePointerBy(int dx, int dy) {
    if (!display_) return;
    XTestFakeRelativeMotionEvent(AsX(display_), dx, dy, CurrentTime);
    XFlush(AsX(display_));
}

std::array<int, 2> XvfbSession::PointerPosition() {
    if (!display_) return {0, 0};
    Display* display = AsX(display_);
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask);
    return {rootX, rootY};
}

void XvfbSession::Click(unsigned button) {
    if (!display_) return;
    // Press and release are sent back to back and then synced, so the click is complete before the
    // call returns.
    XTestFakeButtonEvent(AsX(display_), button, True, CurrentTime);
    XTestFakeButtonEvent(AsX(display_), button, False, CurrentTime);
    XSync(AsX(display_), False);
}

XScreenshot XvfbSession::Capture() {
    return Capture(0, 0, width_, height_);
}

XScreenshot XvfbSession::Capture(int left, int top, int width, int height) {
    if (!display_ || width <= 0 || height <= 0) return {};
    Display* display = AsX(display_);
    return ScreenshotOf(XGetImage(display, DefaultRootWindow(display), left, top, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap));
}

std::optional<XCursorImage> XvfbSession::Cursor() {
    if (!display_) return std::nullopt;
    Display* display = AsX(display_);
    int event = 0, error = 0;
    if (!XFixesQueryExtension(display, &event, &error)) return std::nullopt;
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (!image) return std::nullopt;
    XCursorImage cursor;
    cursor.width = image->width;
    cursor.height = image->height;
    const size_t count = static_cast<size_t>(image->width) * static_cast<size_t>(image->height);
    cursor.argb.reserve(count);
    // XFixes gives each pixel in an unsigned long. Only its 32 ARGB bits are kept.
    for (size_t i = 0; i < count; ++i) cursor.argb.push_back(static_cast<uint32_t>(image->pixels[i]));
    XFree(image);
    return cursor;
}

void XvfbSession::Sync() {
    if (display_) XSync(AsX(display_), False);
}

XFrameWatch::XFrameWatch(const XvfbSession& session, XWindowId window) {
    if (!session.Ok()) return;
    Display* display = XOpenDisplay(session.DisplayName().c_str());
    if (!display) return;
    int errorBase = 0;
    if (!XDamageQueryExtension(display, &eventBase_, &errorBase)) {
        XCloseDisplay(display);
        return;
    }
    // XDamageReportNonEmpty reports only when the damage goes from empty to non-empty, so each
    // report must be followed by a subtract to hear of the next draw. The sync makes the damage
    // object exist before construction ends, so earlier draws are not counted.
    damage_ = XDamageCreate(display, window, XDamageReportNonEmpty);
    XSync(display, False);
    display_ = display;
    width_ = session.Width();
    height_ = session.Height();
}

XFrameWatch::~XFrameWatch() {
    if (!display_) return;
    // The damage object is freed before its connection closes.
    XDamageDestroy(AsX(display_), damage_);
    XCloseDisplay(AsX(display_));
}

void XFrameWatch::TakeReports() {
    Display* display = AsX(display_);
    // XPending reads what has arrived on the socket, so reports taken in by an earlier XSync are
    // handled here too.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != eventBase_ + XDamageNotify) continue;
        // Empties the damage, so that the next draw reports again.
        XDamageSubtract(display, damage_, None, None);
        // Server timestamps are 32-bit milliseconds. Unsigned subtraction keeps the gap right
        // across a wraparound of the counter.
        const auto when = static_cast<uint32_t>(reinterpret_cast<const XDamageNotifyEvent&>(event).timestamp);
        // Draws up to 3 ms after the last counted frame merge into it. With a last frame at 1000,
        // a report at 1002 is dropped and one at 1004 is kept.
        if (frames_.empty() || static_cast<uint32_t>(when - frames_.back()) > 3) frames_.push_back(when);
    }
}

size_t XFrameWatch::CatchUp() {
    if (!display_) return 0;
    // The round trip's answer comes after every report of what the server
    // did before it.
    XSync(AsX(display_), False);
    TakeReports();
    return frames_.size();
}

// Frames are counted after the grab is taken, and the picture is taken before it is released, so
// *shown belongs to exactly this picture. A failed watch leaves *shown at the frames seen so far.
XScreenshot XFrameWatch::CaptureFrame(size_t* shown) {
    *shown = frames_.size();
    if (!display_) return {};
    Display* display = AsX(display_);
    XGrabServer(display);
    *shown = CatchUp();
    XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width_),
                              static_cast<unsigned>(height_), AllPlanes, ZPixmap);
    XUngrabServer(display);
    XFlush(display);
    return ScreenshotOf(image);
}

XScreenshot XFrameWatch::SettledPicture(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    size_t shown = 0;
    XScreenshot last = CaptureFrame(&shown);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        // Waits for one frame beyond the picture just taken. When no newer frame comes in time,
        // the result is empty rather than a picture that may be stale.
        Wait(shown + 1, left);
        if (frames_.size() <= shown) return {};
        XScreenshot now = CaptureFrame(&shown);
        // Pixels differing by more than 16 in some channel count as changed. At most 0.5% changed,
        // about 3932 pixels of 1024 x 768, counts as alike.
        if (ChangedShare(now, last, 16) <= 0.005) return now;
        last = std::move(now);
    }
}

void XFrameWatch::Wait(size_t count, std::chrono::milliseconds timeout) {
    if (!display_) return;
    Display* display = AsX(display_);
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        TakeReports();
        XFlush(display);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || frames_.size() >= count) return;
        // Sleeps until the connection has data or the time left runs out, then takes in whatever
        // came and checks the count again.
        pollfd ready{ConnectionNumber(display), POLLIN, 0};
        poll(&ready, 1, static_cast<int>(left.count()));
    }
}

// Gaps are measured between consecutive frames from index first on. For frames {100, 116, 150} and
// first 0 the result is 34 ms. Fewer than two frames after first give 0.
std::chrono::milliseconds XFrameWatch::LongestGap(size_t first) const {
    uint32_t longest = 0;
    for (size_t i = first + 1; i < frames_.size(); ++i)
        longest = std::max(longest, static_cast<uint32_t>(frames_[i] - frames_[i - 1]));
    return std::chrono::milliseconds(longest);
}
