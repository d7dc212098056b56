/*
 * Turns the program's arguments into one action and builds the text printed for each. The action
 * is a walk with at most one world, help, version, or a usage fault. Arguments are scanned left to
 * right, and the first help, version or fault met ends the scan, so `orvalle -x --help` is a
 * fault.
 */
#include "app/command_line.h"

#include <string_view>

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") return {CommandLine::Kind::Help, std::nullopt, ""};
        if (arg == "--version") return {CommandLine::Kind::Version, std::nullopt, ""};
        if (arg == "--") {
            // After --, the next argument is the world whatever it looks like, so `orvalle --
            // -odd` walks -odd. A world named before --, or any second argument after it, is a
            // fault.
            if (i + 1 < argc && !line.World) line.World = argv[++i];
            if (i + 1 < argc) return {CommandLine::Kind::Wrong, std::nullopt, "one world at a time"};
            break;
        }
        // A lone - has size 1 and so passes as a world name.
        if (arg.size() > 1 && arg[0] == '-') {
            return {CommandLine::Kind::Wrong, std::nullopt, "unknown option " + std::string(arg)};
        }
        if (arg.empty()) return {CommandLine::Kind::Wrong, std::nullopt, "an empty world name"};
        if (line.World) return {CommandLine::Kind::Wrong, std::nullopt, "one world at a time"};
        line.World = std::string(arg);
    }
    return line;
}

std::string HelpText(const std::string& settingsPath, bool settingsFound, const std::string& worldsFolder) {
    // Without a data folder, the help shows the variable's name itself rather than a path.
    const std::string worlds = worldsFolder.empty() ? "$XDG_DATA_HOME/orvalle" : worldsFolder;
    return "Usage: orvalle [WORLD]\n"
           "Walk over a landscape made from a heightmap.\n"
           "\n"
           "Move the mouse to look around and hold W, A, S or D to walk. R switches\n"
           "wireframe, L the ring level of detail; Escape saves where you stand and quits.\n"
           "\n"
           "WORLD is a world folder, or the name of one of your worlds in\n"
           "  " + worlds + "\n"
           "(orvalle-worldgen makes them). Without it, the world in the current folder,\n"
           "or else your own world, " + worlds + "/world.\n"
           "\n"
           "Settings: " + settingsPath + (settingsFound ? "" : " (not there: the defaults)") + "\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n";
}

std::string VersionText() { return "orvalle " ORVALLE_VERSION "\n"; }

std::string UsageError(const std::string& error) {
    return "orvalle: " + error + " (orvalle --help says more)\n";
}
