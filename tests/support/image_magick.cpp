/*
 * Runs ImageMagick for a test. It takes the first executable of two fixed system paths and starts
 * it as a child process with the caller's arguments.
 */
#include "tests/support/image_magick.h"

#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"

namespace {

std::string ImageMagick() {
    for (const char* path : {"/usr/bin/magick", "/usr/bin/convert"}) {
        if (access(path, X_OK) == 0) return path;
    }
    return "";
}

}  // namespace

void Magick(const std::vector<std::string>& arguments) {
    const std::string magick = ImageMagick();
    ASSERT_FALSE(magick.empty()) << "ImageMagick is not installed (scripts/install-deps.sh installs it)";
    ChildProcess child;
    LaunchOptions options;
    options.executable = magick;
    options.arguments = arguments;
    ASSERT_TRUE(child.Start(options)) << child.Error();
    // Anything but exit code 0 within 120 seconds fails the test, and the tool's standard error is
    // shown.
    ASSERT_EQ(child.WaitForExit(std::chrono::seconds(120)), 0) << child.Stderr();
}
