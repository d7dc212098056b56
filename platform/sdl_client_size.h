#pragma once
// Platform internals, for the SDL backend's files: a window's size in client
// pixels. They are its drawable's, the screen's own pixels, which on a HiDPI
// screen are more than the window system's pixels that size the window.
#include <SDL.h>

inline void SdlClientSize(SDL_Window* window, int* width, int* height) {
    *width = *height = 0;
    if (!window) return;
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL)
        SDL_GL_GetDrawableSize(window, width, height);
    else
        SDL_GetWindowSizeInPixels(window, width, height);
}
