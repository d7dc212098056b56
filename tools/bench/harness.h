#pragma once
// What every part of the benchmark stands on: the offscreen picture's size,
// the clock, the window-system stand-ins, the first steps of start-up, and
// running this program again as a child that prints one "result" line.
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/bench/median.h"
#include "tools/offscreen/offscreen_gl.h"
#include "tools/offscreen/offscreen_window.h"

namespace bench {

// The picture's size: 1024 x 768 unless ORVALLE_BENCH_SIZE (say 2048x1536,
// a HiDPI screen at scale 2) says otherwise; see ReadPictureSize.
inline int Width = 1024;
inline int Height = 768;
// Takes the picture's size from ORVALLE_BENCH_SIZE ("WxH") where it is set;
// false where it is set but no size.
bool ReadPictureSize();

using Clock = std::chrono::steady_clock;

double MillisSince(Clock::time_point start);
// Processor time of all the process's threads (the caller's and the
// rasteriser's), which other work on a busy machine inflates far less than
// wall-clock time.
double CpuMillis();

std::string ExecutablePath();
long PeakResidentKb();

// Reads the settings and makes the context, the first steps of start-up;
// false without an offscreen context.
bool MakeContext(std::unique_ptr<OffscreenGl>& gl);

// The fields of a child's "result" line, by name.
using Fields = std::map<std::string, double>;

// Runs this program with args and adds the fields of its "result" line;
// false if it failed or printed none.
bool RunChild(const std::vector<std::string>& args, Fields& fields);

}  // namespace bench
