#include "tools/heightmap/progress.h"

#include <cmath>
#include <cstdio>

#include "tools/heightmap/tool_name.h"

namespace {

// A step shows how far it has got once it has taken this long, and then
// this often.
constexpr std::chrono::seconds Patience{2};

}  // namespace

void Progress::Step(const std::string& step) const {
    step_ = step;
    started_ = told_ = Clock::now();
    if (!large_) return;
    std::fprintf(stderr, "%s: %s\n", ToolName, step.c_str());
    std::fflush(stderr);
}

void Progress::Update(double done) const {
    if (step_.empty()) return;
    const Clock::time_point now = Clock::now();
    if (now - started_ < Patience || now - told_ < Patience) return;
    told_ = now;
    const int percent = static_cast<int>(std::floor(std::fmin(std::fmax(done, 0.0), 1.0) * 100.0));
    std::fprintf(stderr, "%s: %s: %d %%\n", ToolName, step_.c_str(), percent);
    std::fflush(stderr);
}

int Progress::Report(double done, const char*, void* data) {
    if (data) static_cast<const Progress*>(data)->Update(done);
    return 1;
}
