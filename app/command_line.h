#pragma once
// The program's command line: orvalle [--help | --version | WORLD].
#include <optional>
#include <string>

struct CommandLine {
    enum class Kind { Walk, Help, Version, Wrong } Action = Kind::Walk;
    std::optional<std::string> World;  // Walk: the world named, if any
    std::string Error;                 // Wrong: what is wrong, for the user
};

CommandLine ParseCommandLine(int argc, const char* const* argv);

// The texts the program answers with on standard output; the help names
// the settings file read (settingsPath) and whether it is there.
std::string HelpText(const std::string& settingsPath, bool settingsFound, const std::string& worldsFolder);
std::string VersionText();
// One line for standard error: what is wrong and where to look.
std::string UsageError(const std::string& error);
