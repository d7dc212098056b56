/*
 * Turns worldgen's arguments into Options, or prints one line to standard error, prefixed with the
 * tool name, and gives nothing. A first pass looks for --help, -h or --version anywhere and
 * returns only that request. A second pass walks the arguments in order. Valued options, written
 * "--name value" or "--name=value", go through ParseValue. --heightmap gathers files up to the
 * next option, and a single bare argument is the folder. CheckTogether then checks options that
 * depend on one another and the size range, which is wider for imported maps.
 */
#include "tools/worldgen/options.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include "tools/heightmap/heightmap_import.h"
#include "tools/heightmap/tool_name.h"

namespace {

template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
    if (text.empty()) return false;
    // The whole text must be consumed, so "12x" fails. from_chars takes no leading '+', and no '-'
    // for the unsigned seed.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// Two finite numbers around a separator: "LOW:HIGH", "X,Y".
bool ParsePair(std::string_view text, char separator, double& first, double& second) {
    // Splits at the first separator, so "1:2:3" fails because "2:3" is not one number; the
    // finiteness check rejects "inf" and "nan", which from_chars accepts.
    const size_t at = text.find(separator);
    return at != std::string_view::npos && ParseNumber(text.substr(0, at), first) &&
           ParseNumber(text.substr(at + 1), second) && std::isfinite(first) && std::isfinite(second);
}

// The format holds at most one %s, filled from value; returning false lets callers write "return
// Fail(...)".
bool Fail(const char* format, const char* value = "") {
    std::fprintf(stderr, "%s: ", ToolName);
    std::fprintf(stderr, format, value);
    std::fprintf(stderr, "\n");
    return false;
}

// --heightmap is absent because it takes any number of files, which are gathered in ParseOptions.
bool TakesValue(std::string_view option) {
    return option == "--seed" || option == "--size" || option == "--heights" || option == "--exaggeration" ||
           option == "--start";
}

// The option branches are independent, and an option none of them names passes unchanged with
// true.
bool ParseValue(std::string_view option, const char* text, Options& options) {
    const std::string_view value = text;
    if (option == "--seed" && !ParseNumber(value, options.Seed)) {
        return Fail("bad seed \"%s\": expected a whole number from 0 to 18446744073709551615", text);
    }
    if (option == "--size") {
        int size = 0;
        // The range is checked once it is known whether the map is generated.
        if (!ParseNumber(value, size)) size = -1;
        // -1 is below MinMapSize, so CheckTogether reports the bad text with the range that
        // applies.
        options.Size = size;
    }
    if (option == "--heights") {
        HeightRange range;
        // The negated comparison also rejects equal ends such as "5:5".
        if (!ParsePair(value, ':', range.Low, range.High) || !(range.Low < range.High)) {
            return Fail("bad heights \"%s\": expected LOW:HIGH, two numbers with LOW below HIGH", text);
        }
        options.Heights = range;
    }
    if (option == "--exaggeration") {
        double exaggeration = 0.0;
        // "0", "-2" and "inf" are all rejected, leaving only a finite positive scale.
        if (!ParseNumber(value, exaggeration) || !std::isfinite(exaggeration) || !(exaggeration > 0.0)) {
            return Fail("bad exaggeration \"%s\": expected a number above 0 (1 is true to scale)", text);
        }
        options.Exaggeration = exaggeration;
    }
    if (option == "--start") {
        std::array<double, 2> start{};
        if (!ParsePair(value, ',', start[0], start[1])) {
            return Fail("bad start \"%s\": expected X,Y (or LONGITUDE,LATITUDE in degrees), two numbers", text);
        }
        options.Start = start;
    }
    return true;
}

bool CheckTogether(Options& options, const std::string& sizeText) {
    // The map counts as imported exactly when at least one --heightmap file was given.
    const bool import = !options.Heightmaps.empty();
    for (const auto& [given, name] : {std::pair{options.Heights.has_value(), "--heights"},
                                      std::pair{options.Exaggeration.has_value(), "--exaggeration"},
                                      std::pair{options.Start.has_value(), "--start"}}) {
        if (given && !import) return Fail("%s goes with --heightmap", name);
    }
    if (options.Heights && options.Exaggeration) {
        return Fail("--heights and --exaggeration both set the vertical scale; give one of them");
    }
    // A user's map may be as large as the program takes; a generated one
    // keeps to what generates in reasonable time.
    const int maxSize = import ? MaxImportSide : MaxMapSize;
    // For example, a generated map with --size 9000 exceeds MaxMapSize (8192) and fails here.
    if (options.Size && (*options.Size < MinMapSize || *options.Size > maxSize)) {
        // This prints directly rather than through Fail, because the message needs the text and
        // both range bounds.
        std::fprintf(stderr, "%s: bad size \"%s\": expected a whole number from %d to %d\n", ToolName,
                     sizeText.c_str(), MinMapSize, maxSize);
        return false;
    }
    return true;
}

}  // namespace

std::optional<Options> ParseOptions(int argc, char** argv) {
    Options options;
    bool haveFolder = false;
    std::string sizeText;
    std::string inlineValue;  // of an option written --name=value
    // This pass lets help win over other mistakes: "--size x --help" prints the usage rather than
    // an error.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h" || arg == "--version") {
            Options asked;
            asked.Help = arg != "--version";
            asked.Version = !asked.Help;
            return asked;
        }
    }
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        const size_t equals = arg.find('=');
        // Only value-taking options are split at '=', so "--heightmap=f" is not split and falls
        // through to the unknown-option branch.
        if (arg.rfind("--", 0) == 0 && equals != std::string_view::npos && TakesValue(arg.substr(0, equals))) {
            // sizeText keeps the size text for CheckTogether's later message.
            inlineValue = std::string(arg.substr(equals + 1));
            arg = arg.substr(0, equals);
            if (arg == "--size") sizeText = inlineValue;
            if (!ParseValue(arg, inlineValue.c_str(), options)) return std::nullopt;
        } else if (TakesValue(arg)) {
            if (i + 1 >= argc) {
                Fail("%s needs a value", argv[i]);
                return std::nullopt;
            }
            if (arg == "--size") sizeText = argv[i + 1];
            // The pre-increment consumes the value even if it starts with '-', so "--start -3,4"
            // works.
            if (!ParseValue(arg, argv[++i], options)) return std::nullopt;
        } else if (arg == "--heightmap") {
            // One file, or several adjacent tiles: every argument up to the
            // next option.
            const size_t before = options.Heightmaps.size();
            // A lone "-" counts as a file name, while any longer dash-led argument ends the list.
            while (i + 1 < argc && !(argv[i + 1][0] == '-' && argv[i + 1][1] != '\0')) {
                options.Heightmaps.push_back(argv[++i]);
                if (options.Heightmaps.back().empty()) {
                    Fail("--heightmap needs a file, not an empty name");
                    return std::nullopt;
                }
            }
            if (options.Heightmaps.size() == before) {
                Fail("--heightmap needs a value: one file, or several tiles to join");
                return std::nullopt;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            Fail("unknown option \"%s\"", argv[i]);
            return std::nullopt;
        } else if (haveFolder) {
            // Bare arguments after --heightmap are taken as files, so a second folder can only
            // come before it.
            Fail("more than one folder given (\"%s\"); the folder comes before --heightmap", argv[i]);
            return std::nullopt;
        } else {
            options.Folder = argv[i];
            haveFolder = true;
        }
    }
    // An empty argument ("") may set haveFolder, but it still fails here.
    if (!haveFolder || options.Folder.empty()) {
        Fail("no folder given");
        return std::nullopt;
    }
    if (!CheckTogether(options, sizeText)) return std::nullopt;
    return options;
}

void PrintUsage(std::FILE* to) {
    // The arguments fill the %d fields in order: generated range and default, then import range
    // and default.
    std::fprintf(to,
                 "usage: orvalle-worldgen WORLD [--seed N] [--size N]  (size %d to %d, default %d)\n"
                 "       orvalle-worldgen WORLD --heightmap FILE... [--size N] [--exaggeration X | --heights LOW:HIGH]\n"
                 "                [--start X,Y] [--seed N]   (also written --option=value)\n"
                 "       orvalle-worldgen --help | --version\n"
                 "         WORLD: a folder to write the world in, or a bare name for one of your worlds,\n"
                 "         made in $XDG_DATA_HOME/orvalle (walk it with: orvalle NAME);\n"
                 "         FILE: any raster GDAL reads (GeoTIFF, SRTM .hgt, ASCII grid, ...), several adjacent tiles\n"
                 "         joined, a picture (PNG, BMP, TIFF, PGM, JPEG) or a 16-bit .raw/.r16 heightmap;\n"
                 "         --size N: the longer side in points (%d to %d; default at most %d);\n"
                 "         --exaggeration X: heights X times their true scale (georeferenced input);\n"
                 "         --heights LOW:HIGH: heights LOW to HIGH (the input's units) become levels 0 to 255;\n"
                 "         --start X,Y: where the walk begins, in the input's coordinates or in degrees\n"
                 "         (longitude,latitude); a picture's pixel column,row\n",
                 MinMapSize, MaxMapSize, DefaultMapSize, MinMapSize, MaxImportSide, DefaultImportSide);
}

void PrintVersion() { std::printf("%s %s\n", ToolName, ORVALLE_VERSION); }
