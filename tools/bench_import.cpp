// bench_import <elevation model> <longer side> <LOW:HIGH> [runs]
//
// What the world generator's import of a large elevation model costs, against
// GDAL's own gdal_translate doing the same job on the same input: reading
// it, averaging it down to the same number of points, spreading the heights
// LOW to HIGH over the byte values and writing an 8-bit picture:
//
//   gdal_translate -ot Byte -scale LOW HIGH 0 255 -outsize W H -r average
//
// The import is worldgen's own code (the same as `worldgen --heightmap FILE
// --size N --heights LOW:HIGH` up to the written map), without the
// textures and sky, which cost the same for every world. Each run is a
// child process of its own, the two alternating; the processor time (user
// and system, of all threads) and the peak resident memory are the
// children's own, as the kernel counts them. Medians over the runs.
#include <FreeImage.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/bench/median.h"
#include "tools/heightmap/heightmap_import.h"
#include "tools/heightmap/import_error.h"

namespace {

struct Cost {
    double Cpu = 0.0;      // seconds, user and system
    double Wall = 0.0;     // seconds
    double PeakMiB = 0.0;  // resident
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; }

// Runs work in a child process; its cost, or nothing where it failed.
template <typename Work>
std::optional<Cost> InChild(Work work) {
    const auto begin = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) return std::nullopt;
    if (child == 0) _exit(work());
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    Cost cost;
    cost.Cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    cost.Wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    cost.PeakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
    return cost;
}

// The import, up to the map written as worldgen writes it; the map's size
// goes to sizeOut (a pipe) where one is given.
int ImportOnce(const HeightmapImport& import, const std::string& mapPath, int sizeOut) {
    // The import's steps, which it reports for large inputs, are not the table's.
    if (sizeOut < 0 && !std::freopen("/dev/null", "w", stderr)) return 1;
    FreeImage_Initialise();
    try {
        const ImportedMap made = ImportHeightmap(import);
        FIBITMAP* picture = MapPicture(made.Map);
        const bool saved = picture && FreeImage_Save(FIF_BMP, picture, mapPath.c_str(), BMP_DEFAULT);
        FreeImage_Unload(picture);
        if (!saved) return 1;
        if (sizeOut >= 0) {
            const std::string size = std::to_string(made.Map.Columns) + " " + std::to_string(made.Map.Rows);
            if (write(sizeOut, size.c_str(), size.size()) != static_cast<ssize_t>(size.size())) return 1;
        }
    } catch (const ImportError& error) {
        std::fprintf(stderr, "bench_import: %s\n", error.what());
        return 1;
    }
    return 0;
}

int GdalTranslate(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    std::perror("bench_import: gdal_translate");
    return 127;
}

std::string Format(double value, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 5, side = 0;
    HeightRange heights;
    const size_t colon = argc >= 4 ? std::string(argv[3]).find(':') : std::string::npos;
    if (argc < 4 || argc > 5 || std::from_chars(argv[2], argv[2] + std::strlen(argv[2]), side).ec != std::errc() ||
        colon == std::string::npos || (argc == 5 && std::atoi(argv[4]) < 1)) {
        std::fprintf(stderr, "usage: bench_import <elevation model> <longer side> <LOW:HIGH> [runs]\n");
        return 2;
    }
    heights.Low = std::atof(argv[3]);
    heights.High = std::atof(argv[3] + colon + 1);
    if (argc == 5) runs = std::atoi(argv[4]);

    HeightmapImport import;
    import.Paths = {argv[1]};
    import.LongerSide = side;
    import.Heights = heights;
    char folderPattern[] = "/tmp/bench_import_XXXXXX";
    if (!mkdtemp(folderPattern)) return 1;
    const std::string folder = folderPattern;
    const std::string ours = folder + "/map.bmp", theirs = folder + "/map.tif";

    // The size GDAL is asked for is the one the import makes.
    int sizePipe[2];
    if (pipe(sizePipe) != 0) return 1;
    if (!InChild([&] { return ImportOnce(import, ours, sizePipe[1]); })) {
        std::fprintf(stderr, "bench_import: the import failed\n");
        return 1;
    }
    close(sizePipe[1]);
    char sizeText[64] = {};
    if (read(sizePipe[0], sizeText, sizeof sizeText - 1) <= 0) return 1;
    close(sizePipe[0]);
    int columns = 0, rows = 0;
    if (std::sscanf(sizeText, "%d %d", &columns, &rows) != 2) return 1;
    const std::vector<std::string> translate = {"gdal_translate", "-q", "-ot", "Byte", "-scale",
                                                Format(heights.Low, 6), Format(heights.High, 6), "0", "255",
                                                "-outsize", std::to_string(columns), std::to_string(rows), "-r",
                                                "average", argv[1], theirs};

    std::vector<double> cpu[2], wall[2], peak[2];
    std::printf("input %s, map of %d x %d points, heights %s to %s; %d runs each, alternating\n\n", argv[1], columns,
                rows, Format(heights.Low, 1).c_str(), Format(heights.High, 1).c_str(), runs);
    std::printf("| run | worldgen CPU s | gdal_translate CPU s | worldgen wall s | gdal_translate wall s "
                "| worldgen peak MiB | gdal_translate peak MiB |\n|---:|---:|---:|---:|---:|---:|---:|\n");
    for (int run = 0; run < runs; ++run) {
        const auto a = InChild([&] { return ImportOnce(import, ours, -1); });
        const auto b = InChild([&] { return GdalTranslate(translate); });
        if (!a || !b) {
            std::fprintf(stderr, "bench_import: a run failed\n");
            return 1;
        }
        const Cost* costs[2] = {&*a, &*b};
        for (int k = 0; k < 2; ++k) {
            cpu[k].push_back(costs[k]->Cpu);
            wall[k].push_back(costs[k]->Wall);
            peak[k].push_back(costs[k]->PeakMiB);
        }
        std::printf("| %d | %s | %s | %s | %s | %s | %s |\n", run + 1, Format(a->Cpu, 3).c_str(),
                    Format(b->Cpu, 3).c_str(), Format(a->Wall, 3).c_str(), Format(b->Wall, 3).c_str(),
                    Format(a->PeakMiB, 0).c_str(), Format(b->PeakMiB, 0).c_str());
    }
    std::printf("| median | %s | %s | %s | %s | %s | %s |\n\n", Format(Median(cpu[0]), 3).c_str(),
                Format(Median(cpu[1]), 3).c_str(), Format(Median(wall[0]), 3).c_str(),
                Format(Median(wall[1]), 3).c_str(), Format(Median(peak[0]), 0).c_str(),
                Format(Median(peak[1]), 0).c_str());
    std::printf("processor time, worldgen / gdal_translate: %s\n", Format(Median(cpu[0]) / Median(cpu[1]), 2).c_str());
    std::printf("wall-clock time, worldgen / gdal_translate: %s\n",
                Format(Median(wall[0]) / Median(wall[1]), 2).c_str());
    std::filesystem::remove_all(folder);
    return 0;
}
