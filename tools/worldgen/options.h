#pragma once
// worldgen's command line.
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tools/heightmap/vertical_scale.h"

// A generated world's side, and the one it has unless --size says otherwise.
inline constexpr int MinMapSize = 2;
inline constexpr int MaxMapSize = 8192;
inline constexpr int DefaultMapSize = 256;

struct Options {
    bool Help = false;     // --help: the usage, nothing made
    bool Version = false;  // --version
    std::string Folder;    // as given: a path, or a bare name (see world_destination.h)
    uint64_t Seed = 1;
    std::optional<int> Size;                   // the longer side
    std::vector<std::string> Heightmaps;       // empty: the generated map
    std::optional<HeightRange> Heights;
    std::optional<double> Exaggeration;
    std::optional<std::array<double, 2>> Start;
};

// The options, or nothing after a message on standard error saying what is
// wrong with them.
std::optional<Options> ParseOptions(int argc, char** argv);
// The usage, on standard output for --help or standard error after a mistake.
void PrintUsage(std::FILE* to);
void PrintVersion();
