#include "tests/support/weston_session.h"

#include <glob.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;

// Rows of the outer screen below weston's window: where the pointer goes to
// leave weston, so that it can come back in anywhere.
constexpr int kOutside = 16;

// Colours no frame of the program shows, so that the bare desktop can be
// told from a window.
constexpr uint32_t kBackground = 0x2a0a3c;
constexpr uint32_t kPanel = 0x143c28;

std::string Hex(uint32_t rgb) {
    std::ostringstream text;
    text << "0xff" << std::hex;
    text.width(6);
    text.fill('0');
    text << rgb;
    return text.str();
}

uint32_t Rgb(const XScreenshot& shot, int x, int y) {
    const auto p = shot.Pixel(x, y);
    return uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The last lines of weston's log, for an error message.
std::string Tail(const std::string& text, size_t lines = 12) {
    size_t at = text.size();
    for (size_t n = 0; n <= lines && at > 0; ++n) at = text.rfind('\n', at - 1);
    return at == std::string::npos ? text : text.substr(at + 1);
}

// The display weston's log names for Xwayland (":N"); empty before it does.
std::string XwaylandNameIn(const std::string& log) {
    const std::string said = "xserver listening on display :";
    const size_t at = log.find(said);
    if (at == std::string::npos) return "";
    const size_t digits = at + said.size();
    const size_t end = log.find_first_not_of("0123456789", digits);
    if (end == digits || end == std::string::npos) return "";
    return ":" + log.substr(digits, end - digits);
}

int IgnoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

#if defined(__SANITIZE_ADDRESS__)
// Through EGL, as a Wayland client draws, Mesa unloads its driver when the
// program lets go of the display, before the leak check at exit: what the
// driver keeps for the life of the process then comes from no file at all,
// and the suppressions, which name the driver's file, miss it. Loaded before
// the program starts, the driver stays to the end. The sanitizer's runtime
// then no longer comes first, which it must be told to accept.
void KeepTheDriverLoaded(LaunchOptions& options) {
    glob_t found{};
    const int status = glob("/usr/lib{,64,/*}/dri/swrast_dri.so", GLOB_BRACE, nullptr, &found);
    const std::string driver = status == 0 && found.gl_pathc > 0 ? found.gl_pathv[0] : "";
    globfree(&found);
    if (driver.empty()) return;
    options.environment["LD_PRELOAD"] = driver;
    const auto given = options.environment.find("ASAN_OPTIONS");
    const char* inherited = std::getenv("ASAN_OPTIONS");
    std::string sanitizer = given != options.environment.end() ? given->second.value_or("")
                                                               : std::string(inherited ? inherited : "");
    options.environment["ASAN_OPTIONS"] = (sanitizer.empty() ? "" : sanitizer + ":") + "verify_asan_link_order=0";
}
#endif

}  // namespace

uint32_t WestonSession::BackgroundRgb() {
    return kBackground;
}

uint32_t WestonSession::PanelRgb() {
    return kPanel;
}

WestonSession::WestonSession(const WestonOptions& options)
    : width_(options.width),
      height_(options.height),
      scale_(std::max(options.scale, 1)),
      panel_(options.panel),
      outer_(options.width * scale_, options.height * scale_ + kOutside) {
    if (!outer_.Ok()) {
        error_ = outer_.Error();
        return;
    }
    if (runtime_.Path().empty()) {
        error_ = "no runtime directory";
        return;
    }
    socketName_ = "orvalle-" + std::to_string(getpid());
    const std::string config = runtime_.File("weston.ini");
    {
        std::ofstream ini(config);
        ini << "[core]\nidle-time=0\n"
            << "[shell]\npanel-position=" << panel_ << "\npanel-color=" << Hex(kPanel)
            << "\nbackground-color=" << Hex(kBackground)
            << "\nclock-format=none\nlocking=false\nanimation=none\nclose-animation=none\n"
               "startup-animation=none\nfocus-animation=none\n"
            // No on-screen keyboard: one client less to start.
            << "[input-method]\npath=\n";
        if (!ini) {
            error_ = "cannot write " + config;
            return;
        }
    }
    // weston draws its pointer where the outer pointer is; out of its window
    // the pointer hides nothing of the desktop.
    outer_.MovePointerTo(width_ * scale_ / 2, height_ * scale_ + kOutside / 2);
    outer_.Sync();
    LaunchOptions run;
    run.executable = "/usr/bin/weston";
    run.arguments = {"--backend=x11-backend.so",
                     "--xwayland",
                     "--use-pixman",
                     "--width=" + std::to_string(width_),
                     "--height=" + std::to_string(height_),
                     "--scale=" + std::to_string(scale_),
                     "--socket=" + socketName_,
                     "--config=" + config,
                     "--idle-time=0",
                     "--log=" + runtime_.File("weston.log")};
    run.environment = {{"DISPLAY", outer_.DisplayName()},
                       {"XDG_RUNTIME_DIR", runtime_.Path()},
                       {"WAYLAND_DISPLAY", std::nullopt},
                       {"WAYLAND_SOCKET", std::nullopt}};
    if (!weston_.Start(run)) {
        error_ = "cannot start weston: " + weston_.Error();
        return;
    }
    if (!WaitForDesktop(20s)) {
        if (error_.empty()) error_ = "the desktop did not come up";
        error_ += "\nweston's log ends:\n" + Tail(ReadText(runtime_.File("weston.log"))) + weston_.Stderr();
        weston_.Kill();
        return;
    }
    ready_ = true;
}

WestonSession::~WestonSession() {
    program_.Kill();
    if (xwayland_) XCloseDisplay(xwayland_);
    // weston takes its shell and Xwayland with it.
    weston_.Kill();
}

bool WestonSession::WaitForDesktop(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    const auto left = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    };
    // weston's window on the outer server: the one top-level of the output's size.
    const bool shown = WaitUntil(
        [&] {
            Display* display = outer_.Connection();
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
                for (unsigned i = 0; i < count && !output_; ++i) {
                    const auto info = DescribeWindow(display, children[i]);
                    if (info && info->viewable && info->width == width_ * scale_ &&
                        info->height == height_ * scale_) {
                        output_ = children[i];
                        outputX_ = info->x;
                        outputY_ = info->y;
                    }
                }
                if (children) XFree(children);
            }
            return output_ != 0 || !weston_.Running();
        },
        left());
    if (!shown || !output_) {
        error_ = "weston's window did not appear";
        return false;
    }
    // Keys go to weston wherever the pointer is.
    outer_.Focus(output_);

    // weston names Xwayland's display as it loads the module, before any X
    // client asks for it.
    WaitUntil(
        [&] {
            xwaylandName_ = XwaylandNameIn(ReadText(runtime_.File("weston.log")));
            return !xwaylandName_.empty() || !weston_.Running();
        },
        left());
    if (xwaylandName_.empty()) {
        error_ = "weston did not name Xwayland's display";
        return false;
    }

    // The shell has drawn the background and the panel: only then does a
    // maximised window leave the panel free.
    XScreenshot shot;
    const bool drawn = WaitUntil(
        [&] {
            shot = Capture();
            return MeasureWorkArea(shot) || !weston_.Running();
        },
        left());
    if (!drawn || !weston_.Running()) {
        error_ = "the desktop shell did not draw the desktop";
        return false;
    }
    return true;
}

// The panel lies along one edge; the work area is the rest. The panel's
// launcher sits at its start, so it is measured three quarters along.
bool WestonSession::MeasureWorkArea(const XScreenshot& shot) {
    const int w = width_ * scale_, h = height_ * scale_;
    if (shot.width != w || shot.height != h) return false;
    int panel = 0;
    if (panel_ == "top" || panel_ == "bottom") {
        const int x = w * 3 / 4;
        while (panel < h && Rgb(shot, x, panel_ == "top" ? panel : h - 1 - panel) == kPanel) ++panel;
    } else if (panel_ == "left" || panel_ == "right") {
        const int y = h * 3 / 4;
        while (panel < w && Rgb(shot, panel_ == "left" ? panel : w - 1 - panel, y) == kPanel) ++panel;
    }
    if (panel_ != "none" && panel == 0) return false;
    panel /= scale_;
    ScreenRect area{0, 0, width_, height_};
    if (panel_ == "top") area = {0, panel, width_, height_ - panel};
    if (panel_ == "bottom") area = {0, 0, width_, height_ - panel};
    if (panel_ == "left") area = {panel, 0, width_ - panel, height_};
    if (panel_ == "right") area = {0, 0, width_ - panel, height_};
    if (Rgb(shot, (area.x + area.width / 2) * scale_, (area.y + area.height / 2) * scale_) != kBackground) return false;
    workArea_ = area;
    return true;
}

bool WestonSession::ConnectXwayland() {
    if (xwayland_) return true;
    // weston starts Xwayland when the first X client connects; this
    // connection keeps it running from program to program.
    XSetErrorHandler(IgnoreXErrors);
    WaitUntil(
        [&] {
            xwayland_ = XOpenDisplay(xwaylandName_.c_str());
            return xwayland_ != nullptr || !weston_.Running();
        },
        20s);
    if (!xwayland_) {
        error_ = "cannot connect to Xwayland on " + xwaylandName_;
        return false;
    }
    // weston's window manager takes Xwayland over a moment after Xwayland
    // takes clients; a program's window is to find it there, to be managed
    // (maximised beside the panel) at all.
    const Atom manager = XInternAtom(xwayland_, "WM_S0", False);
    if (!WaitUntil([&] { return XGetSelectionOwner(xwayland_, manager) != None || !weston_.Running(); }, 20s) ||
        !weston_.Running()) {
        error_ = "weston's window manager did not take over Xwayland";
        return false;
    }
    // The work area, as the window managers of the common desktops publish
    // it and weston's does not: X programs size their windows by it. Without
    // it a borderless window made the size of the screen is taken for a
    // fullscreen one, or not, as weston's reading of its size hints happens
    // to fall.
    const long area[4] = {workArea_.x, workArea_.y, workArea_.width, workArea_.height};
    XChangeProperty(xwayland_, DefaultRootWindow(xwayland_), XInternAtom(xwayland_, "_NET_WORKAREA", False),
                    XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(area), 4);
    XSync(xwayland_, False);
    return true;
}

bool WestonSession::Launch(LaunchOptions options, WestonClient client) {
    if (!Ok()) return false;
    error_.clear();
    program_.Kill();
    std::map<std::string, std::optional<std::string>> environment = {{"WAYLAND_SOCKET", std::nullopt},
                                                                      {"XDG_RUNTIME_DIR", runtime_.Path()}};
    const bool x = client != WestonClient::Wayland;
    const bool wayland = client != WestonClient::Xwayland;
    if (x && !ConnectXwayland()) return false;
    environment["DISPLAY"] = x ? std::optional<std::string>(xwaylandName_) : std::nullopt;
    environment["WAYLAND_DISPLAY"] = wayland ? std::optional<std::string>(socketName_) : std::nullopt;
    environment["SDL_VIDEODRIVER"] = client == WestonClient::Wayland      ? std::optional<std::string>("wayland")
                                     : client == WestonClient::SessionX11 ? std::optional<std::string>("x11")
                                                                          : std::nullopt;
    for (auto& [name, value] : environment) options.environment.emplace(name, value);
#if defined(__SANITIZE_ADDRESS__)
    if (wayland) KeepTheDriverLoaded(options);
#endif
    if (!program_.Start(options)) {
        error_ = program_.Error();
        return false;
    }
    return true;
}

std::optional<XWindowInfo> WestonSession::XwaylandWindow(const std::string& name) {
    if (!xwayland_) return std::nullopt;
    const std::vector<XWindowId> windows = FindViewableWindows(xwayland_, name);
    if (windows.empty()) return std::nullopt;
    return DescribeWindow(xwayland_, windows.front());
}

std::optional<std::array<int, 2>> WestonSession::XwaylandPointer() {
    if (!xwayland_) return std::nullopt;
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(xwayland_, DefaultRootWindow(xwayland_), &root, &child, &rootX, &rootY, &windowX, &windowY,
                       &mask))
        return std::nullopt;
    return std::array<int, 2>{rootX, rootY};
}

std::array<int, 2> WestonSession::OuterPointer() {
    const auto [x, y] = outer_.PointerPosition();
    return {(x - outputX_) / scale_, (y - outputY_) / scale_};
}

// weston reads the outer server's events as they come; by the time the
// outer server has handled a request and a moment has passed, weston has
// taken its events in and passed them on.
void WestonSession::Settle() {
    outer_.Sync();
    std::this_thread::sleep_for(30ms);
}

void WestonSession::MovePointerTo(int x, int y) {
    if (!Ok()) return;
    x = std::clamp(x, 0, width_ - 1);
    y = std::clamp(y, 0, height_ - 1);
    // Out of weston's window and in again where wanted: weston takes the
    // point of entry as where its pointer is, with no motion in between.
    outer_.MovePointerTo(outputX_ + x * scale_, outputY_ + height_ * scale_ + kOutside / 2);
    outer_.Sync();
    outer_.MovePointerTo(outputX_ + x * scale_, outputY_ + y * scale_);
    Settle();
}

void WestonSession::MovePointerBy(int dx, int dy) {
    if (!Ok()) return;
    const auto [x, y] = OuterPointer();
    const bool room = x + dx >= 0 && x + dx < width_ && y + dy >= 0 && y + dy < height_;
    if (!room) MovePointerTo(workArea_.x + workArea_.width / 2, workArea_.y + workArea_.height / 2);
    outer_.MovePointerBy(dx * scale_, dy * scale_);
    Settle();
}

void WestonSession::Click() {
    if (!Ok()) return;
    outer_.Click(1);
    Settle();
}

XScreenshot WestonSession::Capture() {
    return outer_.Capture(outputX_, outputY_, width_ * scale_, height_ * scale_);
}
