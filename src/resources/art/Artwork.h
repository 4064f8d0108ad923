#pragma once

#include "Canvas.h"
#include "Palette.h"

#include <string>
#include <vector>

namespace gravelmor::art {

// The ten panel bitmaps, resource ids 1000 to 1009.
struct Artwork {
    IndexedImage panel;         // 1000
    IndexedImage about;         // 1001
    Image sliderHandle;         // 1002, 24-bit
    IndexedImage speakerSwitch; // 1003, off above on
    IndexedImage menuButton;    // 1004, off above on
    IndexedImage knobStrip;     // 1005, 63 frames
    IndexedImage knobField;     // 1006
    IndexedImage sliderField;   // 1007
    IndexedImage menuField;     // 1008
    IndexedImage display;       // 1009
};

Artwork paintArtwork();

struct ArtFile {
    int id;
    const char* name;
};
// File names of the bitmaps, by resource id.
extern const std::vector<ArtFile> ArtFiles;

// Writes the ten bitmap files into a directory.
void writeArtwork(const Artwork& art, const std::string& directory);

} // namespace gravelmor::art
