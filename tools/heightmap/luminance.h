#pragma once
// The height a colour stands for: its Rec. 709 luminance, the weights
// FreeImage's own grey conversion uses. A grey stays exactly its level.
inline double Luminance(double r, double g, double b) {
    if (r == g && g == b) return r;
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
