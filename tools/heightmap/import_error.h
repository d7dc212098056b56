#pragma once
// Why a heightmap cannot be imported, worded for the person who gave the file.
#include <cstdint>
#include <stdexcept>
#include <string>

class ImportError : public std::runtime_error {
public:
    // A reason about the input as a whole; the import names the input.
    explicit ImportError(const std::string& reason) : std::runtime_error(reason) {}
    // A reason about one file of several, named in the message.
    ImportError(const std::string& path, const std::string& reason)
        : std::runtime_error(path + ": " + reason), Named(true) {}

    bool Named = false;
};

// A size as the messages give it: "width x height".
inline std::string SizeText(uint64_t width, uint64_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}
