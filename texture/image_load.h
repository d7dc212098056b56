#pragma once
// Loading a picture file with FreeImage.
#include <FreeImage.h>

#include <string>

#include "texture/picture_file.h"

// FreeImage's decoder for format on the file, with these load flags, except
// that a BMP with one of the longer information headers is read as its
// version 3 equivalent (see bmp_v3_header.h), and an uncompressed one whose
// writer left out its last row's padding as if the padding were there. Null
// where the file cannot be read.
FIBITMAP* DecodePicture(const PictureFile& file, FREE_IMAGE_FORMAT format, int flags);
// The same for the file at path (the file system's form); only a regular
// file is opened.
FIBITMAP* LoadImageFile(FREE_IMAGE_FORMAT format, const std::string& path, int flags);
