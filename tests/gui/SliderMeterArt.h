#pragma once

// The bitmaps of the slider, meter, movie and splash tests, compiled into the test executables
// from src/resources/test/ (see CMakeLists.txt), and the colours they hold.
#include "gui/Geometry.h"

namespace gravelmor::gui::test {

// 10 x 10 red, its top-left pixel white (the transparent colour).
inline constexpr int HandleId = 3101;
// 20 x 120, pixel (x, y) = (0x40, 2y, 0x40): the row a pixel came from can be read back.
inline constexpr int TrackId = 3102;
// 100 x 10 each.
inline constexpr int LedOnId = 3103;
inline constexpr int LedOffId = 3104;
// 8 x 200: ten frames of 20 rows, frame i = (0x10 + 0x10 i, 0x80, 0x40).
inline constexpr int StripId = 3105;
// 40 x 30.
inline constexpr int PictureId = 3106;
// 40 x 20.
inline constexpr int FaceId = 3107;

inline constexpr Color HandleColor{255, 0, 0, 0};
inline constexpr Color LedOnColor{0, 255, 0, 0};
inline constexpr Color LedOffColor{0, 48, 0, 0};
inline constexpr Color PictureColor{0x20, 0x50, 0xA0, 0};
inline constexpr Color FaceColor{0x30, 0x30, 0x60, 0};

constexpr Color trackColor(int row) {
    return {0x40, static_cast<unsigned char>(row * 2), 0x40, 0};
}
constexpr Color stripColor(int frame) {
    return {static_cast<unsigned char>(0x10 + 0x10 * frame), 0x80, 0x40, 0};
}

} // namespace gravelmor::gui::test
