// Paints the panel bitmaps of the effect's editor and of the layout-driven module's. Run by hand
// after changing the art:
//
//   gravelmor-art src/resources/art                  writes the BMP files there, at 1x, 2x, 3x
//   gravelmor-art --preview DIR [--scale N] [OUT]    also PNG pictures and panel mock-ups
//
// The BMP files it writes are committed; the build compiles this program but never runs it.
#include "Artwork.h"
#include "Preview.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr, "usage: gravelmor-art [--preview DIR] [--scale N] [OUTPUT_DIR]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::string output, preview;
    int scale = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--preview" && i + 1 < argc) {
            preview = argv[++i];
        } else if (arg == "--scale" && i + 1 < argc) {
            scale = std::atoi(argv[++i]);
            if (scale < 1 || scale > 16) {
                return usage();
            }
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else if (!arg.empty() && arg[0] != '-' && output.empty()) {
            output = arg;
        } else {
            return usage();
        }
    }
    if (output.empty() && preview.empty()) {
        return usage();
    }
    try {
        const gravelmor::art::Artwork art = gravelmor::art::paintArtwork();
        if (!output.empty()) {
            std::filesystem::create_directories(output);
            gravelmor::art::writeArtwork(art, output);
            for (const int artScale : {2, 3}) {
                gravelmor::art::writeArtwork(gravelmor::art::paintArtwork(artScale), output,
                                             artScale);
            }
        }
        if (!preview.empty()) {
            std::filesystem::create_directories(preview);
            gravelmor::art::writePreview(art, preview, scale);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gravelmor-art: %s\n", e.what());
        return 1;
    }
    return 0;
}
