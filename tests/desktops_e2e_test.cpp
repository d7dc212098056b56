// The view a user starts with, how the mouse turns it and how W walks, on the
// desktops people run the program on: a bare X server, and a Wayland desktop
// with a panel (weston), the program there as an X client of Xwayland, as a
// native Wayland client, and as a Wayland session starts it (both displays
// named, no driver asked for), also on a HiDPI screen. The viewpoint is read
// back from "save.dat" after Escape.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/saved_record.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/weston_session.h"
#include "tests/support/xvfb_session.h"
#include "tests/support/world_reading.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Where the program runs, and how it was started there.
enum class Kind {
    X,               // a bare X server
    Xwayland,        // weston; an X program where only DISPLAY names a display
    SessionX11,      // weston as a Wayland session; the user asked for X (SDL_VIDEODRIVER=x11)
    Wayland,         // weston; the user asked for Wayland (SDL_VIDEODRIVER=wayland)
    SessionDefault,  // weston as a Wayland session, nothing asked: native Wayland
};

bool OnWeston(Kind kind) { return kind != Kind::X; }
bool Native(Kind kind) { return kind == Kind::Wayland || kind == Kind::SessionDefault; }

WestonClient ClientOf(Kind kind) {
    switch (kind) {
    case Kind::Wayland: return WestonClient::Wayland;
    case Kind::SessionDefault: return WestonClient::SessionDefault;
    case Kind::SessionX11: return WestonClient::SessionX11;
    default: return WestonClient::Xwayland;
    }
}

struct DesktopCase {
    const char* name;
    Kind kind;
    // Where the panel is ("top", "left"), or "none". On the bare X server,
    // which has no window manager, the test stands in for one: it moves the
    // shown window off a top panel, a size change after the start.
    const char* panel;
    // Device pixels per pixel of the desktop's (weston only).
    int scale = 1;
};

// The bare X server's stand-in panel.
constexpr int kXPanel = 32;

std::string CaseName(const ::testing::TestParamInfo<DesktopCase>& info) {
    return info.param.name;
}

void PrintTo(const DesktopCase& c, std::ostream* out) {
    *out << c.name;
}

// One desktop with the program on it: the same calls whichever it is, in
// the desktop's own pixels; only captures are in device pixels.
class Desktop {
public:
    explicit Desktop(const DesktopCase& c) : kind_(c.kind), panel_(c.panel) {
        if (OnWeston(kind_))
            weston_.emplace(WestonOptions{1024, 768, c.scale, c.panel});
        else
            x_.emplace();
    }

    bool Ok() const { return x_ ? x_->Ok() : weston_->Ok(); }
    std::string Error() const { return x_ ? x_->Error() : weston_->Error(); }
    // Where the maximised window goes.
    ScreenRect WorkArea() const {
        if (weston_) return weston_->WorkArea();
        if (panel_ == "top") return {0, kXPanel, x_->Width(), x_->Height() - kXPanel};
        return {0, 0, x_->Width(), x_->Height()};
    }
    int Width() const { return x_ ? x_->Width() : weston_->Width(); }
    int Height() const { return x_ ? x_->Height() : weston_->Height(); }
    int Scale() const { return weston_ ? weston_->Scale() : 1; }

    bool Launch(const LaunchOptions& run) {
        if (weston_) return weston_->Launch(run, ClientOf(kind_));
        if (!x_->Launch(run)) return false;
        if (panel_ == "top") {
            const XWindowId window = x_->WaitForWindow("Orvalle");
            if (!window) return false;
            const ScreenRect area = WorkArea();
            x_->PlaceWindow(window, area.x, area.y, area.width, area.height);
        }
        return true;
    }
    ChildProcess& Program() { return x_ ? x_->Program() : weston_->Program(); }
    // The program's window where an X server shows it, whether or not it
    // should have one there: a native Wayland window is seen by no one but
    // weston.
    std::optional<XWindowInfo> ProgramXWindow() {
        if (weston_) return weston_->XwaylandWindow("Orvalle");
        const auto windows = x_->FindWindows("Orvalle");
        if (windows.empty()) return std::nullopt;
        return x_->Describe(windows.front());
    }

    // The user left the pointer there before the program started: one jump.
    void MovePointerTo(int x, int y) {
        if (x_) {
            x_->MovePointerTo(x, y);
            x_->Sync();
        } else {
            weston_->MovePointerTo(x, y);
        }
    }
    // The same, as a hand takes it there: from where it is, in steps of a
    // few pixels, a few milliseconds apart. From outside the screen it
    // comes in at the edge nearest the point.
    void GlidePointerTo(int x, int y) {
        std::array<int, 2> at = x_ ? x_->PointerPosition() : weston_->PointerPosition();
        if (at[0] < 0 || at[1] < 0 || at[0] >= Width() || at[1] >= Height()) {
            at = {std::clamp(at[0], 0, Width() - 1), std::clamp(at[1], 0, Height() - 1)};
            MovePointerTo(at[0], at[1]);
        }
        constexpr int kStep = 12;
        while (at[0] != x || at[1] != y) {
            const int dx = std::clamp(x - at[0], -kStep, kStep), dy = std::clamp(y - at[1], -kStep, kStep);
            if (x_) {
                x_->MovePointerBy(dx, dy);
                x_->Sync();
                std::this_thread::sleep_for(8ms);
            } else {
                weston_->MovePointerBy(dx, dy);
            }
            at = {at[0] + dx, at[1] + dy};
        }
    }
    // One movement of the hand. A program that puts the pointer back after
    // each movement reads it first: a movement that came in between would be
    // lost to the warp, a matter of scheduling on a busy machine. So on the
    // bare X server, where the program does that, the hand waits (a second
    // at most) for the pointer to leave the place the movement took it to.
    void MovePointerBy(int dx, int dy) {
        const auto before = kind_ == Kind::X ? XPointer() : std::nullopt;
        if (x_) {
            x_->MovePointerBy(dx, dy);
            x_->Sync();
        } else {
            weston_->MovePointerBy(dx, dy);
        }
        if (!before) return;
        const std::array<int, 2> moved{(*before)[0] + dx, (*before)[1] + dy};
        WaitUntil([&] { return XPointer() != moved; }, 1s);
    }
    void Click() { x_ ? x_->Click() : weston_->Click(); }
    bool PressKey(const std::string& key) { return x_ ? x_->PressKey(key) : weston_->PressKey(key); }
    bool ReleaseKey(const std::string& key) { return x_ ? x_->ReleaseKey(key) : weston_->ReleaseKey(key); }
    bool RepeatKey(const std::string& key) { return x_ ? x_->RepeatKey(key) : weston_->RepeatKey(key); }
    // The screen in device pixels.
    XScreenshot Capture() { return x_ ? x_->Capture() : weston_->Capture(); }

    // Where an X server has the pointer, as the program reads and sets it.
    std::optional<std::array<int, 2>> XPointer() {
        if (Native(kind_)) return std::nullopt;
        if (weston_) return weston_->XwaylandPointer();
        return x_->PointerPosition();
    }

    // Whether a screen pixel (device pixels) shows a frame of the program:
    // neither the bare desktop nor its panel, nor the form's own grey from
    // before the first frame, nor a window's black or white.
    static bool OfAFrame(const XScreenshot& shot, int x, int y) {
        const auto p = shot.Pixel(x, y);
        const uint32_t rgb = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
        return rgb != 0xf0f0f0 && rgb != 0x000000 && rgb != 0xffffff && rgb != WestonSession::BackgroundRgb() &&
               rgb != WestonSession::PanelRgb();
    }

    // The work area shows a frame of the program. Looked at beside the
    // middle, where a pointer left in the middle does not hide it.
    bool FrameShown() {
        const ScreenRect area = WorkArea();
        const XScreenshot shot = Capture();
        if (shot.width == 0) return false;
        const int s = Scale();
        const int x = area.x + area.width / 2 - 40, y = area.y + area.height / 2;
        for (const auto& [px, py] : {std::pair{x, y - 30}, std::pair{x, y + 30}, std::pair{x - 80, y}})
            if (!OfAFrame(shot, px * s, py * s)) return false;
        return true;
    }

private:
    Kind kind_;
    std::string panel_;
    std::optional<XvfbSession> x_;
    std::optional<WestonSession> weston_;
};

// The share of pixels that differ by more than a shade in some channel.
double DifferentShare(const XScreenshot& a, const XScreenshot& b) { return ChangedShare(a, b, 16); }

// How much a picture changes within pairs of pixels (from even coordinates)
// against how much it changes between one pair and the next, across and
// down, counting only changes of more than a few shades in a channel. In a
// picture drawn at the screen's own pixels edges fall anywhere: about 1. In
// one drawn at half the size and magnified twice each edge lies between two
// pairs, and within a pair the desktop's magnification only blends what lay
// beside it: well below 1, nothing where it doubles pixels as they are.
double WithinPairsShare(const XScreenshot& shot, int left, int top, int width, int height) {
    double within = 0, between = 0;
    const auto change = [&](int x0, int y0, int x1, int y1) {
        const auto a = shot.Pixel(x0, y0), b = shot.Pixel(x1, y1);
        double sum = 0;
        for (size_t c = 0; c < 3; ++c) {
            const int d = std::abs(int{a[c]} - int{b[c]});
            if (d > 8) sum += d;
        }
        return sum;
    };
    for (int y = top & ~1; y + 2 < top + height; y += 2)
        for (int x = left & ~1; x + 2 < left + width; x += 2) {
            within += change(x, y, x + 1, y) + change(x, y, x, y + 1);
            between += change(x + 1, y, x + 2, y) + change(x, y + 1, x, y + 2);
        }
    return between > 0 ? within / between : 0.0;
}

class DesktopTest : public ::testing::TestWithParam<DesktopCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop.Ok()) << desktop.Error();
        ASSERT_TRUE(MakeGeneratedWorld(world.Path(), 64));
        area = desktop.WorkArea();
    }

    void BringPointerToTheMiddle() { desktop.GlidePointerTo(area.x + area.width / 2, area.y + area.height / 2); }

    // Starts the program and waits until its frame is on screen and the
    // start-up has settled: the window at its size, showing a picture that
    // no longer changes; on X, the pointer on the centre point the program
    // puts it on.
    //
    // A program that has ended can stay on the screen a while: Xwayland
    // keeps the surface of a window it has taken down for a second before
    // it lets go of it. Its last frame is not to be taken for the new one's,
    // so the launch waits until it has gone. (What the pointer did over it
    // meanwhile is left as it was: that is the user's.)
    void Start() {
        ASSERT_TRUE(WaitUntil([&] { return !desktop.FrameShown(); }, 30s)) << "the last run's frame stays on screen";
        LaunchOptions run;
        run.workingDirectory = world.Path();
        ASSERT_TRUE(desktop.Launch(run)) << desktop.Error();
        ASSERT_TRUE(WaitUntil([&] { return desktop.FrameShown() || !desktop.Program().Running(); }, 30s))
            << "no frame on screen";
        ASSERT_TRUE(desktop.Program().Running()) << desktop.Program().Stderr();
        SettledCapture();
        if (GetParam().kind == Kind::X) {
            const std::array<int, 2> centre{area.width / 2, area.height / 2};
            EXPECT_TRUE(WaitUntil([&] { return desktop.XPointer() == centre; }, 10s)) << "the pointer is not centred";
        }
    }

    // The screen once two looks a tenth of a second apart agree: a frame
    // that a busy machine is still laying out at the window's first size is
    // not taken for the picture.
    XScreenshot SettledCapture() {
        XScreenshot last = desktop.Capture();
        WaitUntil(
            [&] {
                std::this_thread::sleep_for(100ms);
                XScreenshot now = desktop.Capture();
                const bool same = DifferentShare(now, last) < 0.005;
                last = std::move(now);
                return same;
            },
            20s);
        return last;
    }

    // Escape stays down until the program has gone: a tick late on a busy
    // machine still sees it.
    SavedRecord QuitWithEscape() {
        EXPECT_TRUE(desktop.PressKey("Escape"));
        const auto code = desktop.Program().WaitForExit(30s);
        desktop.ReleaseKey("Escape");
        EXPECT_EQ(code, 0) << desktop.Program().Stderr();
        return ReadSavedRecord(world.File("save.dat"));
    }

    // Maximised, the window leaves the panel free; only weston sees where a
    // native Wayland window is, and then no X server shows it.
    void ExpectTheWindowFillsTheWorkArea() {
        const auto window = desktop.ProgramXWindow();
        if (Native(GetParam().kind)) {
            EXPECT_FALSE(window) << "an X window where the program should be a native Wayland client";
            return;
        }
        ASSERT_TRUE(window) << "no window";
        EXPECT_EQ(window->x, area.x);
        EXPECT_EQ(window->y, area.y);
        EXPECT_EQ(window->width, area.width);
        EXPECT_EQ(window->height, area.height);
    }

    ScratchDirectory world;  // outlives the program, which writes into it on close
    Desktop desktop{GetParam()};
    ScreenRect area;
};

// The harness itself: on every desktop the program shows the world, takes
// the keys, and Escape saves the viewpoint it started with.
TEST_P(DesktopTest, EscapeSavesTheStartViewpoint) {
    BringPointerToTheMiddle();
    Start();
    EXPECT_GT(GroundShare(desktop.Capture()), 0.2) << "no ground on screen";
    ExpectTheWindowFillsTheWorkArea();
    const SavedRecord saved = QuitWithEscape();
    EXPECT_EQ(saved.X, 640.0f);  // the middle of a 64-point map, 20 units apart
    EXPECT_EQ(saved.Z, 640.0f);
}

// The picture fills the work area, drawn in the screen's own pixels: on a
// HiDPI screen not drawn at half the size and magnified (blurred) by the
// desktop, nor drawn into a corner of the window.
TEST_P(DesktopTest, ThePictureFillsTheWorkAreaInTheScreensOwnPixels) {
    BringPointerToTheMiddle();
    Start();
    const XScreenshot shot = SettledCapture();
    const int s = desktop.Scale();
    const int left = area.x * s, top = area.y * s, width = area.width * s, height = area.height * s;
    for (const auto& [x, y] : {std::pair{left + 2, top + 2}, std::pair{left + width - 3, top + 2},
                               std::pair{left + 2, top + height - 3}, std::pair{left + width - 3, top + height - 3}})
        EXPECT_TRUE(Desktop::OfAFrame(shot, x, y)) << "no frame at " << x << ", " << y;
    const double within = WithinPairsShare(shot, left, top, width, height);
    EXPECT_GT(within, 0.8) << "the picture is magnified";
    std::printf("changes within pairs of pixels against between them: %.3f\n", within);
    QuitWithEscape();
}

// Wherever the pointer was when the program started, and however it got
// there, the walk starts level and looking ahead.
TEST_P(DesktopTest, TheStartViewIsLevelWhereverThePointerWasLeft) {
    struct Place {
        const char* name;
        int x, y;
        bool glide;
    };
    const Place places[] = {
        {"the bottom left corner, by a dock, in one jump", 8, desktop.Height() - 8, false},
        {"the top right corner, on a panel where there is one, in one jump", desktop.Width() - 8, 8, false},
        {"the bottom left corner, moved there by hand", 8, desktop.Height() - 8, true},
        {"the top right corner, moved there by hand", desktop.Width() - 8, 8, true},
    };
    for (const Place& place : places) {
        std::remove(world.File("save.dat").c_str());
        if (place.glide) {
            BringPointerToTheMiddle();
            desktop.GlidePointerTo(place.x, place.y);
        } else {
            desktop.MovePointerTo(place.x, place.y);
        }
        Start();
        const SavedRecord saved = QuitWithEscape();
        EXPECT_EQ(saved.Yaw, 0.0) << place.name;
        EXPECT_EQ(saved.Pitch, 0.0) << place.name;
        std::printf("start view, %s: Yaw %.9g, Pitch %.9g\n", place.name, saved.Yaw, saved.Pitch);
    }
}

// After a restart the first frame looks where the saved angles look: the
// same picture as the run that turned there.
TEST_P(DesktopTest, ARestoredViewpointLooksWhereItsAnglesLook) {
    BringPointerToTheMiddle();
    Start();
    const XScreenshot ahead = SettledCapture();
    desktop.Click();
    desktop.MovePointerBy(-150, 40);
    ASSERT_TRUE(WaitUntil([&] { return DifferentShare(ahead, desktop.Capture()) > 0.3; }, 20s))
        << "the turn does not show";
    const XScreenshot turned = SettledCapture();
    const SavedRecord first = QuitWithEscape();

    BringPointerToTheMiddle();
    Start();
    const XScreenshot restored = SettledCapture();
    const SavedRecord second = QuitWithEscape();
    EXPECT_EQ(second.Yaw, first.Yaw);
    EXPECT_EQ(second.Pitch, first.Pitch);
    EXPECT_LT(DifferentShare(restored, turned), 0.02)
        << "looks " << (DifferentShare(restored, ahead) < 0.02 ? "ahead along +z" : "elsewhere");
}

// Holding W walks for as long as it is held, also where the desktop passes
// the keyboard's auto-repeat on as a release and a press with one time
// stamp (KWin does), which must not count as new taps. The ticks round a
// hold to whole ticks at either end, and a busy machine spaces them wider
// (at scale 2 under load the walk came out 3.5 units short): three quarters
// of a second either way. (Whether such a pair is a repeat, to the tick, is
// the event loop's own test.)
TEST_P(DesktopTest, HoldingWWalksForAsLongAsItIsHeld) {
    BringPointerToTheMiddle();
    Start();
    const auto pressed = Clock::now();
    ASSERT_TRUE(desktop.PressKey("w"));
    // A keyboard repeats about 30 times a second; it is let go right after
    // a repeat.
    while (Clock::now() - pressed < 2s) {
        std::this_thread::sleep_for(33ms);
        desktop.RepeatKey("w");
    }
    desktop.ReleaseKey("w");
    const std::chrono::duration<double> held = Clock::now() - pressed;
    const SavedRecord saved = QuitWithEscape();
    const double walked = saved.Z - 640.0, expected = 7.0 * held.count();  // 7 units a second, along +z
    std::printf("W held %.3f s: walked %.2f units for %.2f\n", held.count(), walked, expected);
    EXPECT_NEAR(walked, expected, 7.0 * 0.75) << "W walked more or less than it was held";
    EXPECT_EQ(saved.X, 640.0f);
}

const DesktopCase kDesktops[] = {
    {"X", Kind::X, "none"},
    {"Xwayland", Kind::Xwayland, "top"},
    {"Wayland", Kind::Wayland, "top"},
    {"SessionX11", Kind::SessionX11, "top"},
    {"SessionDefault", Kind::SessionDefault, "top"},
    {"SessionDefaultScale2", Kind::SessionDefault, "top", 2},
};
INSTANTIATE_TEST_SUITE_P(Desktops, DesktopTest, ::testing::ValuesIn(kDesktops), CaseName);

// Mouse look turns by 10 / width radians a pixel of the desktop's: the
// movement is neither lost nor doubled, also where the maximised window is
// smaller than the screen, and on a HiDPI screen, where the window is twice
// as many device pixels wide. weston locks the pointer only for a window
// that has been clicked, so the user clicks into it first, as into any game.
class MouseLookTest : public DesktopTest {};

TEST_P(MouseLookTest, TurnsByWhatTheMouseMoved) {
    for (const int pixels : {100, 1000}) {
        std::remove(world.File("save.dat").c_str());
        BringPointerToTheMiddle();
        Start();
        ExpectTheWindowFillsTheWorkArea();
        desktop.Click();
        // A hand's movement: steps of 100 pixels, a tenth of a second apart.
        for (int moved = 0; moved < pixels; moved += 100) {
            desktop.MovePointerBy(100, 0);
            std::this_thread::sleep_for(100ms);
        }
        const SavedRecord saved = QuitWithEscape();
        EXPECT_NEAR(saved.Yaw, -pixels * 10.0 / area.width, 1e-9) << pixels << " pixels";
        EXPECT_EQ(saved.Pitch, 0.0) << pixels << " pixels";
        std::printf("%d px: Yaw %.9g (expected %.9g), Pitch %.9g\n", pixels, saved.Yaw, -pixels * 10.0 / area.width,
                    saved.Pitch);
    }
}

const DesktopCase kMouseLookDesktops[] = {
    {"X", Kind::X, "none"},
    {"XPanelTop", Kind::X, "top"},
    {"Xwayland", Kind::Xwayland, "top"},
    {"Wayland", Kind::Wayland, "top"},
    {"XwaylandPanelLeft", Kind::Xwayland, "left"},
    {"WaylandPanelLeft", Kind::Wayland, "left"},
    {"SessionX11", Kind::SessionX11, "top"},
    {"SessionDefault", Kind::SessionDefault, "top"},
    {"SessionDefaultScale2", Kind::SessionDefault, "top", 2},
};
INSTANTIATE_TEST_SUITE_P(Desktops, MouseLookTest, ::testing::ValuesIn(kMouseLookDesktops), CaseName);

}  // namespace
