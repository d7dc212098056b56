#pragma once
// Which world folder the walk takes place in. Every file of a world is
// opened relative to the current folder, so the program enters the world's
// folder before anything else and the rest of it never knows.
//
// - orvalle PATH: the world folder PATH; a bare NAME that is no folder here
//   names one of the user's worlds, $XDG_DATA_HOME/orvalle/NAME (where
//   orvalle-worldgen NAME makes them).
// - orvalle, in a folder that holds a world (MAP/map.bmp): that world, as
//   `make run` walks build/world.
// - orvalle elsewhere, installed: the user's own world,
//   $XDG_DATA_HOME/orvalle/world, made at the first start as a copy of the
//   installed default world, so that the save is the user's and writable.
// - orvalle elsewhere, run in place (no default world installed beside the
//   executable): the current folder, whatever it holds.
#include <optional>
#include <string>

struct WorldLocation {
    std::string Folder;  // empty: stay in the current folder
    std::string Error;   // why there is no world to walk; empty when there is
    std::string Note;    // something the user should know, said before the walk
};

// The installed default world for an executable at exeName, or empty where
// none is installed beside it (a run in place).
std::string InstalledDefaultWorld(const std::string& exeName);
// The user's folder of worlds, $XDG_DATA_HOME/orvalle; empty where the
// user has no data folder.
std::string UserWorldsFolder();

WorldLocation LocateWorld(const std::optional<std::string>& argument, const std::string& exeName);
