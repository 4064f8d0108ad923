#pragma once

#include "Canvas.h"
#include "Palette.h"

#include <string>

namespace gravelmor::art {

// Uncompressed bottom-up Windows bitmap files with a 40-byte info header, the form that both the
// raster backend's decoder and the Windows resource compiler take.
void writeBmp(const std::string& path, const IndexedImage& image); // 8-bit palette
void writeBmp(const std::string& path, const Image& image);        // 24-bit

} // namespace gravelmor::art
