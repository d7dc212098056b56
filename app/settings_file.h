#pragma once
// The settings file beside the executable, read once at start into the
// frame's settings (render/settings.h).
#include <string>

// The executable's path with its extension replaced by ".ini".
std::string SettingsPath(const std::string& exeName);
// Reads the six keys of section "setup"; never raises for a missing file or key.
void ReadSettings(const std::string& path);
