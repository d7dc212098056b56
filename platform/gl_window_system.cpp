/*
 * Routes the platform's Win32-style GL calls to a backend: the one installed through
 * SetGlWindowBackend, or WindowSystemGl() while none is. Every wrapper resolves the backend anew
 * on each call, so a swap takes effect at once.
 */
#include "platform/gl_window_system.h"

#include "platform/window_system.h"

namespace {

// Null means the window system's own backend is used.
const GlWindowBackend* current = nullptr;

const GlWindowBackend& Backend() { return current ? *current : *WindowSystemGl(); }

}  // namespace

HDC GetDC(HWND window) { return Backend().GetDC(window); }

int ReleaseDC(HWND window, HDC dc) { return Backend().ReleaseDC(window, dc); }

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* request) { return Backend().ChoosePixelFormat(dc, request); }

bool SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* request) {
    return Backend().SetPixelFormat(dc, format, request);
}

HGLRC wglCreateContext(HDC dc) { return Backend().CreateContext(dc); }

bool wglMakeCurrent(HDC dc, HGLRC context) { return Backend().MakeCurrent(dc, context); }

bool wglDeleteContext(HGLRC context) { return Backend().DeleteContext(context); }

bool SwapBuffers(HDC dc) { return Backend().SwapBuffers(dc); }

bool GlContextIsCurrent() { return Backend().HasCurrentContext(); }

const GlWindowBackend* SetGlWindowBackend(const GlWindowBackend* backend) {
    // The backend in effect, never null: restoring means passing it back, which pins that backend
    // even where it was the default.
    const GlWindowBackend* old = &Backend();
    current = backend;
    return old;
}
