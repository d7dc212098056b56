#pragma once
// Platform internals: the window system under TApplication, TForm, the
// event loop, the cursor and the OpenGL window calls. Two files implement
// it, and they are the only ones that see SDL: sdl_video.cpp (starting the
// window system, windows, OpenGL contexts, the message box) and
// sdl_input.cpp (events, key codes, the pointer).
#include <cstdint>
#include <string>

#include "platform/cursor.h"
#include "platform/forms.h"
#include "platform/gl_window_system.h"

struct TWindowRecord;

// --- video: sdl_video.cpp ----------------------------------------------

// Starts the window system once; raises Exception, saying what the user can
// do, where there is no display to show windows on.
void StartWindowSystem();
bool WindowSystemStarted();
// What the window system said about its last failure.
std::string WindowSystemError();

// Makes the form's window, hidden, from its properties (caption, place,
// client size, border, and the usable area of its screen where the form is
// to be maximised). False where the window system refuses.
bool CreateFormWindow(TWindowRecord& record);
// Shows the window as the form asks (maximised, minimised or as it is),
// with or without the pointer over it, and raises it.
void ShowFormWindow(TWindowRecord& record);
void HideFormWindow(TWindowRecord& record);
void ResizeFormWindow(TWindowRecord& record, int32_t width, int32_t height);
// The client area's size in pixels; 0 x 0 where there is no window.
void FormWindowClientSize(const TWindowRecord& record, int32_t* width, int32_t* height);
// The window's id in the events; 0 where there is no window.
uint32_t FormWindowId(const TWindowRecord& record);
// The record behind a window id; nullptr for windows no form owns.
TWindowRecord* RecordOfWindow(uint32_t windowId);

// A modal error box over parent (nullptr: over no window).
void ShowErrorBox(const std::string& title, const std::string& message, TWindowRecord* parent);

// The OpenGL window calls (gl_window_system.h) as the window system answers them.
const GlWindowBackend* WindowSystemGl();

// --- input: sdl_input.cpp ----------------------------------------------

enum class TWindowEventKind {
    Quit,         // the system asks the program to end
    Close,        // the window's close command
    Resized,      // the client area may have changed size
    Exposed,      // the window needs painting
    FocusLost,    // the window lost the keyboard
    KeyDown,
    KeyUp,
    PointerMoved,
    Other,        // nothing the platform acts on
};

struct TWindowEvent {
    TWindowEventKind Kind = TWindowEventKind::Other;
    uint32_t Window = 0;      // the window id it is for
    uint16_t Key = 0;         // KeyDown, KeyUp: the virtual-key code; 0 for keys without one
    bool Repeat = false;      // KeyDown: an automatic repeat
    TShiftState Shift = 0;    // KeyDown, KeyUp
    int32_t X = 0, Y = 0;     // PointerMoved: in client coordinates
    uint32_t Time = 0;        // when the window system stamped it, in milliseconds
};

// The next event: waits up to timeoutMillis for one (0: takes only one that
// is waiting; -1: waits for as long as it takes). False where none came.
bool NextWindowEvent(TWindowEvent* event, int timeoutMillis);
// The shift state of the keyboard now.
TShiftState CurrentShiftState();
// Whether an event waits, not yet taken, that asks the window to close: its
// close command, the system's quit, or a press of closeKey in it.
bool CloseRequestQueued(uint32_t window, uint16_t closeKey);

// The pointer as the window system reads and sets it (cursor.h).
const CursorBackend* WindowSystemCursor();
