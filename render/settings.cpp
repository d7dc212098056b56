/*
 * Defines the one shared set of display options, at their defaults, and the eye offset.
 */
#include "render/settings.h"

TSettings Settings;
float StereoBase = 0.0f;
