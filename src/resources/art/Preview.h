#pragma once

#include "Artwork.h"

#include <string>

namespace gravelmor::art {

// Writes PNG pictures for checking the art by eye, enlarged `scale` times: each bitmap, and mock
// ups of the panel at its default settings and of the open about box, composed from the bitmaps
// at the controls' rectangles the way the controls draw them.
void writePreview(const Artwork& art, const std::string& directory, int scale);

} // namespace gravelmor::art
