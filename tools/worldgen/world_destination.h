#pragma once
// Where a world is written: a path as given, or for a bare name one of the
// user's worlds, $XDG_DATA_HOME/orvalle/NAME, where `orvalle NAME` finds it.
#include <string>

struct WorldDestination {
    std::string Folder;     // where to write; empty where there is nowhere
    std::string WalkWith;   // the command that walks it
    std::string Error;      // why there is nowhere to write
};

WorldDestination DestinationOf(const std::string& given);
