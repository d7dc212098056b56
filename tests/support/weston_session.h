#pragma once
// A Wayland desktop of the test's own for whole-program tests: weston with
// its desktop shell (and a panel, so that a maximised window is smaller than
// the screen), Xwayland for X programs, all nested in an Xvfb of its own.
//
//   ScratchDirectory world;
//   WestonSession desktop;                        // 1024 x 768, a panel along the top
//   ASSERT_TRUE(desktop.Ok()) << desktop.Error();
//   desktop.MovePointerTo(8, 760);                // where the user left the pointer
//   LaunchOptions run;
//   run.workingDirectory = world.Path();
//   ASSERT_TRUE(desktop.Launch(run, WestonClient::Wayland)) << desktop.Error();
//   desktop.MovePointerBy(100, 0);                // what the mouse did
//   desktop.PressKey("Escape");
//   XScreenshot picture = desktop.Capture();      // what the screen shows
//
// Input reaches weston the way its X11 backend takes it from the outer
// server: each motion over its window as relative motion (the step from the
// last position), each entry of the pointer into its window as a jump to the
// point of entry, and buttons and keys as they come. weston passes motion on
// to the window under its pointer, or to a client that has locked the
// pointer as relative motion only (weston grants a lock once the window has
// been clicked). Keys go to weston whatever the pointer does. X programs
// find the work area on Xwayland's root window (_NET_WORKAREA), as the
// common desktops publish it.
//
// Everything goes with the object: the program (SIGTERM, then killed),
// weston with its shell and Xwayland, the outer server, the files.
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/xvfb_session.h"

struct WestonOptions {
    // The screen (weston's one output), in weston's own pixels: at a scale of
    // 2 its window on the outer server is twice as wide and twice as tall.
    int width = 1024;
    int height = 768;
    int scale = 1;
    // Where the desktop shell puts its panel: "top", "bottom", "left",
    // "right", or "none".
    std::string panel = "top";
};

// How a program joins the desktop.
enum class WestonClient {
    Xwayland,        // as an X client: DISPLAY is Xwayland's, no Wayland variables
    Wayland,         // natively: SDL_VIDEODRIVER=wayland, WAYLAND_DISPLAY, no DISPLAY
    SessionDefault,  // as a Wayland session starts programs: WAYLAND_DISPLAY and
                     // DISPLAY both set, no SDL_VIDEODRIVER
    SessionX11,      // the same, with SDL_VIDEODRIVER=x11: a user who asks for X
};

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class WestonSession {
public:
    explicit WestonSession(const WestonOptions& options = {});
    ~WestonSession();
    WestonSession(const WestonSession&) = delete;
    WestonSession& operator=(const WestonSession&) = delete;

    // Whether the desktop is up, its background and panel drawn; else why not.
    bool Ok() const { return ready_; }
    const std::string& Error() const { return error_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // Device pixels per pixel of weston's: its window on the outer server,
    // and what Capture gives, are this many times as wide and tall.
    int Scale() const { return scale_; }
    // The part of the screen the panel leaves free: where a maximised
    // window goes.
    ScreenRect WorkArea() const { return workArea_; }
    // The colours of the bare desktop and of the panel, 0xRRGGBB.
    static uint32_t BackgroundRgb();
    static uint32_t PanelRgb();

    const std::string& WaylandDisplay() const { return socketName_; }
    const std::string& RuntimeDirectory() const { return runtime_.Path(); }
    // Xwayland's display (":N"); Xwayland is started on first use.
    const std::string& XwaylandDisplay() const { return xwaylandName_; }

    // Runs a program on the desktop, as the given kind of client; options'
    // environment overrides the variables set here. A program still running
    // from an earlier Launch is killed first.
    bool Launch(LaunchOptions options, WestonClient client);
    ChildProcess& Program() { return program_; }

    // An X client's viewable window of that name, as Xwayland places it
    // (screen coordinates); nothing for native Wayland clients.
    std::optional<XWindowInfo> XwaylandWindow(const std::string& name);
    // Where Xwayland has the pointer, as X programs read and set it (screen
    // coordinates); nothing before an X program has been launched.
    std::optional<std::array<int, 2>> XwaylandPointer();

    // The pointer, in screen coordinates (weston's pixels). MovePointerTo puts it there as a
    // jump, not a movement: the user left it there. MovePointerBy is one
    // movement of the mouse, at most half the screen each way; where the
    // outer pointer has no room left for it, the hand is lifted first, the
    // outer pointer taken back to the middle of the work area: a client that
    // has locked the pointer does not see that, an unlocked pointer jumps
    // there.
    void MovePointerTo(int x, int y);
    void MovePointerBy(int dx, int dy);
    // Where weston's pointer is; outside the screen (below it) where it has
    // left weston's window.
    std::array<int, 2> PointerPosition() { return OuterPointer(); }
    // A press and release of the left button where the pointer is.
    void Click();

    bool PressKey(const std::string& keysym) { return outer_.PressKey(keysym); }
    bool ReleaseKey(const std::string& keysym) { return outer_.ReleaseKey(keysym); }
    bool TapKey(const std::string& keysym) { return outer_.TapKey(keysym); }
    bool RepeatKey(const std::string& keysym) { return outer_.RepeatKey(keysym); }

    // The screen, as weston last drew it, in device pixels (Scale() times
    // the screen's size).
    XScreenshot Capture();

    XvfbSession& Outer() { return outer_; }

private:
    bool WaitForDesktop(std::chrono::milliseconds timeout);
    bool MeasureWorkArea(const XScreenshot& shot);
    bool ConnectXwayland();
    // Where weston's pointer is on the outer server, in screen coordinates.
    std::array<int, 2> OuterPointer();
    void Settle();

    int width_;
    int height_;
    int scale_;
    std::string panel_;
    std::string error_;
    bool ready_ = false;
    XvfbSession outer_;
    ScratchDirectory runtime_;
    std::string socketName_;
    std::string xwaylandName_;
    ChildProcess weston_;
    ChildProcess program_;
    XWindowId output_ = 0;  // weston's window on the outer server
    int outputX_ = 0;       // and where it is there
    int outputY_ = 0;
    ScreenRect workArea_;
    _XDisplay* xwayland_ = nullptr;
};
