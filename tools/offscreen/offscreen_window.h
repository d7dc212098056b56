#pragma once
// The offscreen context as the program's window, for programs that run the
// program's own frame without a display (the benchmark, the icon renderer):
// whatever CGlContext asks, the offscreen context stays current and a
// frame's swap presents nothing; the pointer stays at the client's centre.
void UseOffscreenWindowSystem();
