/*
 * Turns the program's "\"-separated names into file-system paths, checks them for regular files,
 * and swaps extensions.
 */
#include "platform/sys_utils.h"

#include <sys/stat.h>

std::string SystemPath(const std::string& path) {
    std::string result = path;
    for (char& c : result) {
        if (c == '\\') c = '/';
    }
    return result;
}

bool FileExists(const std::string& path) {
    struct stat info {};
    // lstat does not follow a symbolic link, so a link to a file is not counted as one.
    return lstat(SystemPath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    // The dot must come after the last "/": "dir.v/map" gets ".bmp" appended, giving
    // "dir.v/map.bmp".
    const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExt ? path.substr(0, dot) : path) + ext;
}
