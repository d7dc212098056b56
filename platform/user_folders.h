#pragma once
// Where the desktop keeps a user's own files: the XDG base directories.
// Each is an absolute path, or empty where none can be known (no usable
// variable and no home folder).
#include <string>

// $XDG_CONFIG_HOME, else ~/.config: settings.
std::string UserConfigFolder();
// $XDG_DATA_HOME, else ~/.local/share: data the user makes and keeps.
std::string UserDataFolder();
