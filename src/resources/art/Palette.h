#pragma once

#include "Canvas.h"

#include <cstdint>
#include <vector>

namespace gravelmor::art {

// An 8-bit palette image.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> palette; // 0x00RRGGBB, at most 256 entries
    std::vector<std::uint8_t> indices;  // rows top to bottom

    std::uint32_t at(int x, int y) const {
        return palette[indices[std::size_t(y) * std::size_t(width) + x]];
    }
    Image expanded() const;
};

// Reduces an image to at most 256 colours. An image with no more colours than that keeps them
// exactly. Otherwise median cut followed by k-means refinement chooses the palette; the
// `reserved` colours keep their own entries and only pixels of exactly such a colour map to
// them: a transparent colour, so that no anti-aliased pixel turns transparent, or pixels that
// must match another bitmap.
IndexedImage quantise(const Image& image, const std::vector<std::uint32_t>& reserved = {});

} // namespace gravelmor::art
