// The view a user starts with, and how the mouse turns it, on the desktops
// people run the program on: a bare X server, and a Wayland desktop with a
// panel (weston), the program as an Xwayland client there and as a native
// Wayland client. The viewpoint is read back from "save.dat" after Escape.

#include <array>
#include <chrono>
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

enum class Kind { X, Xwayland, Wayland };

struct DesktopCase {
    const char* name;
    Kind kind;
    // Where the panel is ("top", "left"), or "none". On the bare X server,
    // which has no window manager, the test stands in for one: it moves the
    // shown window off a top panel, a size change after the start.
    const char* panel;
};

// The bare X server's stand-in panel.
constexpr int kXPanel = 32;

std::string CaseName(const ::testing::TestParamInfo<DesktopCase>& info) {
    return info.param.name;
}

void PrintTo(const DesktopCase& c, std::ostream* out) {
    *out << c.name;
}

// One desktop with the program on it: the same calls whichever it is.
class Desktop {
public:
    explicit Desktop(const DesktopCase& c) : kind_(c.kind), panel_(c.panel) {
        if (kind_ == Kind::X)
            x_.emplace();
        else
            weston_.emplace(WestonOptions{1024, 768, c.panel});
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

    bool Launch(const LaunchOptions& run) {
        if (weston_)
            return weston_->Launch(run, kind_ == Kind::Wayland ? WestonClient::Wayland : WestonClient::Xwayland);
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
    // The program's window where an X server shows it; a native Wayland
    // window is seen by no one but weston.
    std::optional<XWindowInfo> ProgramWindow() {
        if (kind_ == Kind::Wayland) return std::nullopt;
        if (weston_) return weston_->XwaylandWindow("Orvalle");
        const auto windows = x_->FindWindows("Orvalle");
        if (windows.empty()) return std::nullopt;
        return x_->Describe(windows.front());
    }

    // The user left the pointer there before the program started.
    void MovePointerTo(int x, int y) {
        if (x_) {
            x_->MovePointerTo(x, y);
            x_->Sync();
        } else {
            weston_->MovePointerTo(x, y);
        }
    }
    // One movement of the hand. A program that puts the pointer back after
    // each movement reads it first: a movement that came in between would be
    // lost to the warp, a matter of scheduling on a busy machine. So where an
    // X server shows the pointer, the hand waits (a second at most) for it
    // to leave the place the movement took it to.
    void MovePointerBy(int dx, int dy) {
        const auto before = XPointer();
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
    XScreenshot Capture() { return x_ ? x_->Capture() : weston_->Capture(); }

    // Where an X server has the pointer, as the program reads and sets it.
    std::optional<std::array<int, 2>> XPointer() {
        if (kind_ == Kind::Wayland) return std::nullopt;
        if (weston_) return weston_->XwaylandPointer();
        return x_->PointerPosition();
    }

    // The work area shows a frame of the program: neither the bare desktop
    // nor the form's own grey from before the first frame. Looked at beside
    // the middle, where a pointer left in the middle does not hide it.
    bool FrameShown() {
        const ScreenRect area = WorkArea();
        const XScreenshot shot = Capture();
        if (shot.width == 0) return false;
        const int x = area.x + area.width / 2 - 40, y = area.y + area.height / 2;
        for (const auto& [px, py] : {std::pair{x, y - 30}, std::pair{x, y + 30}, std::pair{x - 80, y}}) {
            const auto p = shot.Pixel(px, py);
            const uint32_t rgb = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
            if (rgb == 0xf0f0f0 || rgb == 0x000000 || rgb == 0xffffff || rgb == WestonSession::BackgroundRgb())
                return false;
        }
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

class DesktopTest : public ::testing::TestWithParam<DesktopCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(desktop.Ok()) << desktop.Error();
        ASSERT_TRUE(MakeGeneratedWorld(world.Path(), 64));
        area = desktop.WorkArea();
    }

    void LeavePointerAtTheMiddle() { desktop.MovePointerTo(area.x + area.width / 2, area.y + area.height / 2); }

    // Starts the program and waits until its frame is on screen and the
    // start-up has settled: the window shown, its first events taken.
    void Start() {
        LaunchOptions run;
        run.workingDirectory = world.Path();
        ASSERT_TRUE(desktop.Launch(run)) << desktop.Error();
        ASSERT_TRUE(WaitUntil([&] { return desktop.FrameShown() || !desktop.Program().Running(); }, 30s))
            << "no frame on screen";
        ASSERT_TRUE(desktop.Program().Running()) << desktop.Program().Stderr();
        std::this_thread::sleep_for(600ms);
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
            10s);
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

    // Maximised, the window leaves the panel free. Only weston sees where a
    // native Wayland window is.
    void ExpectTheWindowFillsTheWorkArea() {
        if (GetParam().kind == Kind::Wayland) return;
        const auto window = desktop.ProgramWindow();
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
    LeavePointerAtTheMiddle();
    Start();
    EXPECT_GT(GroundShare(desktop.Capture()), 0.2) << "no ground on screen";
    ExpectTheWindowFillsTheWorkArea();
    const SavedRecord saved = QuitWithEscape();
    EXPECT_EQ(saved.X, 640.0f);  // the middle of a 64-point map, 20 units apart
    EXPECT_EQ(saved.Z, 640.0f);
}

// Wherever the pointer was when the program started, the walk starts level
// and looking ahead.
TEST_P(DesktopTest, TheStartViewIsLevelWhereverThePointerWasLeft) {
    struct Place {
        const char* name;
        int x, y;
    };
    const Place places[] = {
        {"the bottom left corner, by a dock", 8, desktop.Height() - 8},
        {"the top right corner, on a panel where there is one", desktop.Width() - 8, 8},
    };
    for (const Place& place : places) {
        std::remove(world.File("save.dat").c_str());
        desktop.MovePointerTo(place.x, place.y);
        Start();
        const SavedRecord saved = QuitWithEscape();
        EXPECT_EQ(saved.Yaw, 0.0) << place.name;
        EXPECT_EQ(saved.Pitch, 0.0) << place.name;
    }
}

// After a restart the first frame looks where the saved angles look: the
// same picture as the run that turned there.
TEST_P(DesktopTest, ARestoredViewpointLooksWhereItsAnglesLook) {
    LeavePointerAtTheMiddle();
    Start();
    const XScreenshot ahead = SettledCapture();
    desktop.Click();
    desktop.MovePointerBy(-150, 40);
    std::this_thread::sleep_for(500ms);
    const XScreenshot turned = SettledCapture();
    const SavedRecord first = QuitWithEscape();
    ASSERT_GT(DifferentShare(ahead, turned), 0.3) << "the turn does not show";

    LeavePointerAtTheMiddle();
    Start();
    const XScreenshot restored = SettledCapture();
    const SavedRecord second = QuitWithEscape();
    EXPECT_EQ(second.Yaw, first.Yaw);
    EXPECT_EQ(second.Pitch, first.Pitch);
    EXPECT_LT(DifferentShare(restored, turned), 0.02)
        << "looks " << (DifferentShare(restored, ahead) < 0.02 ? "ahead along +z" : "elsewhere");
}

const DesktopCase kDesktops[] = {
    {"X", Kind::X, "none"},
    {"Xwayland", Kind::Xwayland, "top"},
    {"Wayland", Kind::Wayland, "top"},
};
INSTANTIATE_TEST_SUITE_P(Desktops, DesktopTest, ::testing::ValuesIn(kDesktops), CaseName);

// Mouse look turns by 10 / client width radians a pixel: the movement is
// neither lost nor doubled, also where the maximised window is smaller than
// the screen. weston locks the pointer only for a window that has been
// clicked, so the user clicks into it first, as into any game.
class MouseLookTest : public DesktopTest {};

TEST_P(MouseLookTest, TurnsByWhatTheMouseMoved) {
    for (const int pixels : {100, 1000}) {
        std::remove(world.File("save.dat").c_str());
        LeavePointerAtTheMiddle();
        Start();
        ExpectTheWindowFillsTheWorkArea();
        desktop.Click();
        // A hand's movement: steps of 100 pixels, a tenth of a second apart.
        for (int moved = 0; moved < pixels; moved += 100) {
            desktop.MovePointerBy(100, 0);
            std::this_thread::sleep_for(100ms);
        }
        std::this_thread::sleep_for(400ms);
        const SavedRecord saved = QuitWithEscape();
        EXPECT_NEAR(saved.Yaw, -pixels * 10.0 / area.width, 1e-9) << pixels << " pixels";
        EXPECT_EQ(saved.Pitch, 0.0) << pixels << " pixels";
    }
}

const DesktopCase kMouseLookDesktops[] = {
    {"X", Kind::X, "none"},
    {"XPanelTop", Kind::X, "top"},
    {"Xwayland", Kind::Xwayland, "top"},
    {"Wayland", Kind::Wayland, "top"},
    {"XwaylandPanelLeft", Kind::Xwayland, "left"},
    {"WaylandPanelLeft", Kind::Wayland, "left"},
};
INSTANTIATE_TEST_SUITE_P(Desktops, MouseLookTest, ::testing::ValuesIn(kMouseLookDesktops), CaseName);

}  // namespace
