/*
 * Chooses the settings file and copies six keys of section setup into the frame's settings. The
 * file beside the executable is used when it is a regular file; otherwise the user's config file,
 * or the beside path again where there is no config folder. A stereo base that float32 cannot hold
 * is replaced by the default.
 */
#include "app/settings_file.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include "platform/ini_file.h"
#include "platform/sys_utils.h"
#include "platform/user_folders.h"
#include "render/settings.h"

namespace {

constexpr double kDefaultStereoBase = 0.2;
// The smallest magnitude that rounds to infinity as a float32 (FLT_MAX plus
// half its last place); rounding such a value would raise an overflow.
constexpr double kFloat32Overflow = 0x1.ffffffp127;

float ToStereoBase(double value) {
    // Example: a stereo_base of 1e300, inf or nan reads as 0.2, while 3.4e38 lies below the bound
    // and stays.
    if (!std::isfinite(value) || std::fabs(value) >= kFloat32Overflow) value = kDefaultStereoBase;
    return static_cast<float>(value);
}

}  // namespace

std::string SettingsPath(const std::string& exeName) { return ChangeFileExt(exeName, ".ini"); }

std::string UserSettingsPath() {
    const std::string config = UserConfigFolder();
    return config.empty() ? "" : config + "/orvalle/orvalle.ini";
}

std::string SettingsToRead(const std::string& exeName) {
    const std::string beside = SettingsPath(exeName);
    std::error_code error;
    // The error_code overload makes an unreadable folder count as no file instead of throwing.
    if (std::filesystem::is_regular_file(beside, error)) return beside;
    const std::string user = UserSettingsPath();
    return user.empty() ? beside : user;
}

void ReadSettings(const std::string& path) {
    const TIniFile ini(path);
    Settings.Stereo = ini.ReadInteger("setup", "stereo", 0);
    StereoBase = ToStereoBase(ini.ReadFloat("setup", "stereo_base", kDefaultStereoBase));
    Settings.LColor = ini.ReadInteger("setup", "lcolor", 1);
    Settings.RColor = ini.ReadInteger("setup", "rcolor", 2);
    Settings.Lod = ini.ReadInteger("setup", "lod", 0);
    Settings.Fog = ini.ReadInteger("setup", "fog", 0);
}
