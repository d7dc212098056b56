#pragma once
// Pictures written by a real tool people make them with: ImageMagick.
#include <string>
#include <vector>

// Runs ImageMagick with these arguments (its version 7 command, or version
// 6's convert in the system's own folder, as another convert may come first
// on the path); fails the test where it is missing or refuses.
void Magick(const std::vector<std::string>& arguments);
