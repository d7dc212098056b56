#pragma once
// Tells a person waiting on a large heightmap what is going on, on standard
// error: each step as it starts where the input is large, and for any step
// that goes on for more than a few seconds, how far it has got, every few
// seconds.
#include <chrono>
#include <string>

class Progress {
public:
    // Large: steps are named as they start.
    explicit Progress(bool large) : large_(large) {}

    void Step(const std::string& step) const;
    // How far the step has got, 0 to 1.
    void Update(double done) const;

    // For GDAL's functions that report how far they have got (a
    // GDALProgressFunc); data is the Progress. Always goes on.
    static int Report(double done, const char* message, void* data);

private:
    using Clock = std::chrono::steady_clock;
    bool large_;
    mutable std::string step_;
    mutable Clock::time_point started_{};
    mutable Clock::time_point told_{};
};
