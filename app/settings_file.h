#pragma once
// The settings file, read once at start into the frame's settings
// (render/settings.h).
#include <string>

// The executable's path with its extension replaced by ".ini": the settings
// of a run in place, such as the build tree's.
std::string SettingsPath(const std::string& exeName);
// $XDG_CONFIG_HOME/orvalle/orvalle.ini: an installed program's settings,
// which the user may write; empty where the user has no config folder.
std::string UserSettingsPath();
// The file read at start: the one beside the executable where there is
// one, else the user's.
std::string SettingsToRead(const std::string& exeName);
// Reads the six keys of section "setup"; never raises for a missing file or key.
void ReadSettings(const std::string& path);
