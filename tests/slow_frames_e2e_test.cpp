// Input on a world whose full-detail frame takes longer than the 100 ms
// tick: the real program on its own X server, the frame times measured from
// the server's reports of each presented frame, every bound derived from
// them, so that a slow or busy machine moves the bounds with it.
//
// On the 512 x 512 world a frame takes about 300 ms with Mesa's software
// renderer on two quiet cores, three ticks' worth; each test prints what it
// measured.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/saved_record.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/xvfb_session.h"
#include "tests/support/world_reading.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

constexpr int kMapSize = 512;
constexpr float kStart = kMapSize * 20.0f / 2;  // the middle of the map, 20 units a point
constexpr double kSpeed = 7.0;                 // units a second
// Frames in a row that must show the view standing still.
constexpr size_t kStillFrames = 6;
// Frames at least that W is held for.
constexpr size_t kHeldFrames = 8;

double Ms(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

// The share of pixels that changed by more than a rounding of the driver.
double Changed(const XScreenshot& a, const XScreenshot& b) { return ChangedShare(a, b, 32); }

class SlowFramesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x.Ok()) << x.Error();
        ASSERT_TRUE(MakeGeneratedWorld(world.Path(), kMapSize));
    }

    // Starts the program and waits until it draws frame after frame.
    void Start() {
        LaunchOptions run;
        run.workingDirectory = world.Path();
        ASSERT_TRUE(x.Launch(run)) << x.Error();
        const XWindowId window = x.WaitForWindow("Orvalle", 120s);
        ASSERT_NE(window, 0u) << x.Program().Stderr();
        frames.emplace(x, window);
        ASSERT_TRUE(frames->Ok());
        frames->Wait(6, 120s);
        ASSERT_GE(frames->Frames().size(), 6u) << x.Program().Stderr();
    }

    // The longest time between two frames since start-up (the first frame
    // comes with it). A tick comes every 100 ms, or as soon as a longer
    // frame is done: two ticks lie a frame's drawing and at most one wait
    // for the timer apart, which the frames' own gaps may not show.
    Clock::duration FrameGap() const { return frames->LongestGap(1); }
    Clock::duration TickGap() const { return FrameGap() + 100ms; }

    ScratchDirectory world;  // outlives the program, which writes into it on close
    XvfbSession x;
    std::optional<XFrameWatch> frames;
};

TEST_F(SlowFramesTest, HoldingWWalksForTheTimeHeldAndATappedEscapeEndsAtOnce) {
    Start();
    // Each key's time is known between the call and its return, by which
    // the server has passed it on: a busy machine may hold the server, or
    // this test, for a while on the way.
    const Clock::time_point pressing = Clock::now();
    ASSERT_TRUE(x.PressKey("w"));
    const Clock::time_point pressed = Clock::now();
    // W held for 3 s and for kHeldFrames frames at least, so that the time
    // held outweighs the gap between ticks that the walk may gain or lose
    // at either end, however slowly the frames come.
    const size_t heldFrom = frames->CatchUp();
    frames->Wait(SIZE_MAX, 3s);
    frames->Wait(heldFrom + kHeldFrames, 120s);
    const Clock::time_point releasing = Clock::now();
    ASSERT_TRUE(x.ReleaseKey("w"));
    const Clock::time_point released = Clock::now();
    // The frames around the release bound what it leaves unwalked; a busy
    // machine may space them wider than any before.
    frames->Wait(frames->Frames().size() + 2, 120s);

    // Escape goes up again long before the frame in progress is done.
    ASSERT_TRUE(x.PressKey("Escape"));
    const Clock::time_point escape = Clock::now();
    ASSERT_TRUE(x.ReleaseKey("Escape"));
    Clock::time_point gone{};
    EXPECT_TRUE(WaitUntil(
        [&] {
            gone = Clock::now();
            return x.FindWindows("Orvalle").empty();
        },
        120s));
    const std::optional<int> code = x.Program().WaitForExit(120s);
    const Clock::time_point ended = Clock::now();
    ASSERT_EQ(code, 0) << x.Program().Stderr();

    const SavedRecord saved = ReadSavedRecord(world.File("save.dat"));
    const double shortest = Seconds(releasing - pressed).count(), longest = Seconds(released - pressing).count();
    const double walked = saved.Z - kStart;
    std::printf("[ measured ] W held %.2f to %.2f s: walked %.2f units (%.2f to %.2f expected); Escape to the window "
                "gone %.0f ms, to the end %.0f ms; frames %.0f ms apart at most\n",
                shortest, longest, walked, kSpeed * shortest, kSpeed * longest, Ms(gone - escape),
                Ms(ended - escape), Ms(FrameGap()));
    EXPECT_EQ(saved.X, kStart);
    // The first tick with W down also walks the time before the press, and
    // the time after the last tick before the release is not walked: one
    // gap between ticks either way, and a little for the events' way and the
    // tick's own work, which the frames' gaps do not show (up to about
    // 100 ms in the sanitizer build on a busy machine).
    const double slack = Seconds(TickGap() + 150ms).count();
    EXPECT_GT(walked, kSpeed * (shortest - slack));
    EXPECT_LT(walked, kSpeed * (longest + slack));
    // The tick after the frame in progress closes the window; the frame
    // that tick still paints, then the program ends.
    EXPECT_LT(gone - escape, 2 * TickGap() + 500ms);
    EXPECT_LT(ended - escape, 3 * TickGap() + 3s);
}

TEST_F(SlowFramesTest, TheViewStopsTurningWithinAFrameOrTwoOfThePointer) {
    Start();
    size_t shown = 0;
    const XScreenshot ahead = frames->CaptureFrame(&shown);
    // A second of steady movement to the right.
    const Clock::time_point begin = Clock::now();
    while (Clock::now() - begin < 1s) {
        x.MovePointerBy(4, 0);
        std::this_thread::sleep_for(10ms);
    }
    x.Sync();
    const Clock::time_point stopped = Clock::now();
    // The frames shown before the server had the last movement. The frame
    // being drawn then may still turn; the moves waiting are handled as one
    // before the next tick, whose frame is the last that turns.
    const size_t before = frames->CatchUp();
    const size_t lastAllowed = before + 2;

    // The picture after each frame, for a good many frames beyond that.
    XScreenshot last = frames->CaptureFrame(&shown);
    size_t lastTurn = 0, unseen = 0;
    Clock::time_point lastChange = stopped;
    while (shown < lastAllowed + kStillFrames) {
        frames->Wait(shown + 1, 120s);
        ASSERT_GT(frames->Frames().size(), shown) << "no frame for two minutes";
        size_t now = 0;
        XScreenshot shot = frames->CaptureFrame(&now);
        // Frames that came and went between two looks: a change is counted
        // to the first of them.
        unseen += now - shown - 1;
        if (Changed(shot, last) > 0.005) {
            lastTurn = shown + 1 - before;
            lastChange = Clock::now();
        }
        last = std::move(shot);
        shown = now;
    }
    std::printf("[ measured ] the view last turned in frame %zu after the pointer stopped (0: none after it; %.0f ms), "
                "then stood for %zu frames; frames %.0f ms apart at most, %zu frames shown between two looks\n",
                lastTurn, Ms(lastChange - stopped), shown - before - lastTurn, Ms(FrameGap()), unseen);
    EXPECT_GT(Changed(last, ahead), 0.1) << "the view never turned";
    EXPECT_LE(lastTurn, lastAllowed - before);
    EXPECT_TRUE(x.Program().Running());
}

}  // namespace
