/*
 * Wraps GDAL for the import. UseGdal sets the library up once. Warp, Translate and BuildVrt each
 * run one of GDAL's utilities through RunUtility, passing "" as the output name; RunUtility turns
 * a list of strings into the utility's options and returns null when anything fails. FloatRaster
 * and RasterOf build in-memory Float32 rasters. Each failure leaves GDAL's last message behind for
 * GdalReason to report.
 */
#include "tools/heightmap/gdal_support.h"

#include <gdal_utils.h>

#include <cmath>
#include <limits>
#include <memory>
#include <cstddef>
#include <type_traits>

#include "tools/heightmap/import_error.h"

namespace {

// 64 << 20 is 67,108,864 bytes, or 64 MiB.
constexpr GIntBig GdalCacheBytes = GIntBig{64} << 20;

// GDAL's utilities take their options as a null-ended list of C strings.
class Argv {
public:
    explicit Argv(const Arguments& arguments) {
        // The pointers borrow each argument's buffer, so an Argv must not outlive its arguments;
        // the const_cast is there only because GDAL takes char**.
        for (const std::string& argument : arguments) pointers_.push_back(const_cast<char*>(argument.c_str()));
        // The null entry ends the list.
        pointers_.push_back(nullptr);
    }
    char** Get() { return pointers_.data(); }

private:
    std::vector<char*> pointers_;
};

// One of GDAL's utilities run: its options parsed by makeOptions (null
// where GDAL refuses them), then run(options, &failed) makes the dataset.
template <typename MakeOptions, typename FreeOptions, typename Run, typename Tell = std::nullptr_t>
GDALDatasetUniquePtr RunUtility(const Arguments& arguments, MakeOptions makeOptions, FreeOptions freeOptions,
                                Run run, Tell tell = nullptr, const Progress* progress = nullptr) {
    // Clears any earlier message, so that GdalReason reports this run's failure and not an older
    // one.
    CPLErrorReset();
    Argv argv(arguments);
    using Options = std::remove_pointer_t<decltype(makeOptions(argv.Get(), nullptr))>;
    const std::unique_ptr<Options, FreeOptions> options(makeOptions(argv.Get(), nullptr), freeOptions);
    // Null options mean GDAL rejected the arguments; the result is then null, and the reason is
    // left for GdalReason.
    if (!options) return nullptr;
    // Tell defaults to nullptr_t, and BuildVrt passes none, so this branch is only compiled where
    // a progress setter is given.
    if constexpr (!std::is_same_v<Tell, std::nullptr_t>) {
        if (progress) tell(options.get(), Progress::Report, const_cast<Progress*>(progress));
    }
    int failed = 0;
    // GDALDataset::FromHandle, which takes ownership of whatever dataset the utility returns.
    GDALDatasetUniquePtr result(GDALDataset::FromHandle(run(options.get(), &failed)));
    // A dataset returned with failed set is dropped, so callers only ever see null or a complete
    // result.
    if (failed) result.reset();
    return result;
}

}  // namespace

void UseGdal() {
    // A function-local static runs the lambda once, even when called from several threads.
    static const bool ready = [] {
        GDALAllRegister();
        CPLSetErrorHandler(CPLQuietErrorHandler);
        // The import reads its input once, front to back: a cache of a row
        // of blocks is all it uses, and GDAL's default (a twentieth of the
        // machine's memory) would only keep what it has read.
        GDALSetCacheMax64(GdalCacheBytes);
        return true;
    }();
    (void)ready;
}

std::string GdalReason(const std::string& fallback) {
    const char* message = CPLGetLastErrorMsg();
    // A null or empty message both fall back, so the caller always gets some reason.
    return message && *message ? message : fallback;
}

GDALDatasetUniquePtr Warp(GDALDataset& source, const Arguments& arguments, const Progress* progress) {
    GDALDatasetH sources[] = {GDALDataset::ToHandle(&source)};
    return RunUtility(
        arguments, GDALWarpAppOptionsNew, GDALWarpAppOptionsFree,
        [&](GDALWarpAppOptions* options, int* failed) { return GDALWarp("", nullptr, 1, sources, options, failed); },
        GDALWarpAppOptionsSetProgress, progress);
}

GDALDatasetUniquePtr Translate(GDALDataset& source, const Arguments& arguments, const Progress* progress) {
    return RunUtility(
        arguments, GDALTranslateOptionsNew, GDALTranslateOptionsFree,
        [&](GDALTranslateOptions* options, int* failed) {
            return GDALTranslate("", GDALDataset::ToHandle(&source), options, failed);
        },
        GDALTranslateOptionsSetProgress, progress);
}

GDALDatasetUniquePtr BuildVrt(const std::vector<GDALDataset*>& datasets, const Arguments& arguments) {
    std::vector<GDALDatasetH> handles;
    // The handles only borrow the datasets, which must stay open while the mosaic reads them.
    for (GDALDataset* dataset : datasets) handles.push_back(GDALDataset::ToHandle(dataset));
    return RunUtility(arguments, GDALBuildVRTOptionsNew, GDALBuildVRTOptionsFree,
                      [&](GDALBuildVRTOptions* options, int* failed) {
                          return GDALBuildVRT("", static_cast<int>(handles.size()), handles.data(), nullptr, options,
                                              failed);
                      });
}

GDALDatasetUniquePtr FloatRaster(int width, int height) {
    GDALDriver* memory = GetGDALDriverManager()->GetDriverByName("MEM");
    // A missing MEM driver or a failed Create both leave null, which the next lines turn into
    // ImportError.
    GDALDatasetUniquePtr raster(memory ? memory->Create("", width, height, 1, GDT_Float32, nullptr) : nullptr);
    if (!raster) {
        throw ImportError("needs more memory than there is for " + SizeText(width, height) + " heights");
    }
    raster->GetRasterBand(1)->SetNoDataValue(std::numeric_limits<double>::quiet_NaN());
    return raster;
}

GDALDatasetUniquePtr RasterOf(const ElevationGrid& grid) {
    GDALDatasetUniquePtr raster = FloatRaster(grid.Width, grid.Height);
    // GDAL only reads the values it is given to write.
    float* values = const_cast<float*>(grid.Values.data());
    // Spacings of 0 tell GDAL the values are packed row by row, Width floats to a row.
    if (raster->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, grid.Width, grid.Height, values, grid.Width, grid.Height,
                                           GDT_Float32, 0, 0, nullptr) != CE_None) {
        throw ImportError("could not be held in memory: " + GdalReason("GDAL refused"));
    }
    return raster;
}
