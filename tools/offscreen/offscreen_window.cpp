/*
 * Installs window-system and cursor backends that let the program's GL context code run over an
 * offscreen EGL context that is already current. Every window call succeeds without doing anything
 * and hands back fixed non-null handles. The pointer always reads as the screen's centre. Only the
 * current-context check consults EGL, so it reports whether a context is actually current on the
 * thread.
 */
#include "tools/offscreen/offscreen_window.h"

#include <EGL/egl.h>

#include "camera/screen_size.h"
#include "platform/cursor.h"
#include "platform/gl_window_system.h"

namespace {

// The addresses of these two bytes serve as distinct, non-null device and render context handles.
// Nothing is read or written through them.
char Handles[2];
TDeviceContext* const OffscreenDc = reinterpret_cast<TDeviceContext*>(&Handles[0]);
TRenderContext* const OffscreenRc = reinterpret_cast<TRenderContext*>(&Handles[1]);
HDC OffscreenGetDC(HWND) { return OffscreenDc; }
int OffscreenReleaseDC(HWND, HDC) { return 1; }
int OffscreenChoosePixelFormat(HDC, const PIXELFORMATDESCRIPTOR*) { return 1; }
bool OffscreenSetPixelFormat(HDC, int, const PIXELFORMATDESCRIPTOR*) { return true; }
HGLRC OffscreenCreateContext(HDC) { return OffscreenRc; }
bool OffscreenMakeCurrent(HDC, HGLRC) { return true; }
bool OffscreenDeleteContext(HGLRC) { return true; }
bool OffscreenSwapBuffers(HDC) { return true; }
bool OffscreenHasCurrentContext() { return eglGetCurrentContext() != EGL_NO_CONTEXT; }
const GlWindowBackend OffscreenWindow = {
    OffscreenGetDC,         OffscreenReleaseDC,     OffscreenChoosePixelFormat,
    OffscreenSetPixelFormat, OffscreenCreateContext, OffscreenMakeCurrent,
    OffscreenDeleteContext,  OffscreenSwapBuffers,   OffscreenHasCurrentContext};

bool CentreGetCursor(TPoint* p) {
    // ScreenWidth and ScreenHeight are read at each call, so the centre follows sizes set after
    // installation.
    p->x = ScreenWidth / 2;
    p->y = ScreenHeight / 2;
    return true;
}
// Moves are ignored, so every later read returns the centre again.
bool CentreSetCursor(int32_t, int32_t) { return true; }
const CursorBackend CentreCursor = {CentreGetCursor, CentreSetCursor};

}  // namespace

void UseOffscreenWindowSystem() {
    SetGlWindowBackend(&OffscreenWindow);
    SetCursorBackend(&CentreCursor);
}
