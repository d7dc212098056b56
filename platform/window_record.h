#pragma once
// Platform internals: the window behind a form, the device contexts handed
// out for it, and the loop's clock and timers.
#include <cstdint>
#include <vector>

class TForm;
class TTimer;
struct TNativeWindow;  // the window system's own window; see sdl_video.cpp

struct TWindowRecord {
    explicit TWindowRecord(TForm* form) : Form(form) {}
    ~TWindowRecord();  // in sdl_video.cpp
    TWindowRecord(const TWindowRecord&) = delete;
    TWindowRecord& operator=(const TWindowRecord&) = delete;

    TForm* Form;
    TNativeWindow* Native = nullptr;
    // The OpenGL format the window was made with (1-based); 0 for none.
    int PixelFormat = 0;
    // The client size the form was last told of through OnResize.
    int32_t ReportedWidth = 0;
    int32_t ReportedHeight = 0;
};

struct TDeviceContext {
    TWindowRecord* Window = nullptr;
};

// The event loop's clock, in milliseconds of the performance counter.
uint64_t LoopMillis();
// Every timer alive, in order of creation.
std::vector<TTimer*>& LiveTimers();

// Tells the form of a new client size through OnResize (under the guard),
// once per change.
void ReportResize(TWindowRecord& record);
