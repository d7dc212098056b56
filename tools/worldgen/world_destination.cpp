#include "tools/worldgen/world_destination.h"

#include "platform/user_folders.h"

namespace {

// A name with no folder in it: "alps", not "./alps" or "worlds/alps".
bool IsBareName(const std::string& given) {
    return given.find('/') == std::string::npos && given != "." && given != "..";
}

// The shell's quoting of a word where it needs any.
std::string Quoted(const std::string& word) {
    if (word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_./+,:@%") ==
        std::string::npos)
        return word;
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

WorldDestination DestinationOf(const std::string& given) {
    if (!IsBareName(given)) return {given, "orvalle " + Quoted(given), ""};
    const std::string data = UserDataFolder();
    if (data.empty()) return {"", "", "no folder to keep your worlds in (set HOME or XDG_DATA_HOME), or give a path"};
    // A name that starts like an option would be one to the program.
    const std::string walk = given[0] == '-' ? "orvalle -- " + Quoted(given) : "orvalle " + Quoted(given);
    return {data + "/orvalle/" + given, walk, ""};
}
