#pragma once

#include "Canvas.h"
#include "Palette.h"

#include <string>
#include <vector>

namespace gravelmor::art {

// The bitmaps of the layout-driven module's panel, resource ids 1010 to 1019, for the kinds in
// its bay (PanelLayout.h). The opaque ones are painted over the bay where they sit.
struct LayoutArtwork {
    Image panel;               // 1010, 24-bit: the panel's plate exactly, the bay printed in it
    IndexedImage meterOn;      // 1011, the LED meter lit
    IndexedImage meterOff;     // 1012, and dark
    IndexedImage meterFace;    // 1013, the needle meter's scale
    IndexedImage movieStrip;   // 1014, a film strip of a knob, bay::MovieFrames frames
    IndexedImage knobHandle;   // 1015, the small knobs' pointer dot; white is transparent
    IndexedImage sliderHandle; // 1016, the horizontal slider's cap; white is transparent
    IndexedImage buttonOn;     // 1017, a bay button pressed (its off image is on the plate)
    IndexedImage lampOn;       // 1018, the lamp lit
    IndexedImage kickOn;       // 1019, the menu kick button pressed
};

// The panel bitmaps, resource ids 1000 to 1009, and the layout panel's.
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
    LayoutArtwork layout;
};

// At `scale` device pixels per panel pixel (1, 2 or 3): the same art painted larger, the film
// strips with the same number of frames.
Artwork paintArtwork(int scale = 1);

struct ArtFile {
    int id;
    const char* name;
};
// File names of the bitmaps, by resource id.
extern const std::vector<ArtFile> ArtFiles;

// The bitmaps by resource id: an 8-bit one, or else the 24-bit one (the main panel's slider
// handle, the layout panel's plate).
const IndexedImage* indexedBitmap(const Artwork& art, int id);
const Image* rgbBitmap(const Artwork& art, int id);

// The file of a bitmap at a scale: "1000-panel.bmp" at 1, "1000-panel@2x.bmp" at 2.
std::string artFileName(const ArtFile& file, int scale);

// Writes the bitmap files of art painted at `scale` into a directory.
void writeArtwork(const Artwork& art, const std::string& directory, int scale = 1);

} // namespace gravelmor::art
