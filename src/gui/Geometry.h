/*
 * Holds the plain coordinate and colour values that views and drawing contexts pass around.
 * Nothing is normalised or checked: a rectangle whose right is less than its left has a negative
 * width and contains no point.
 */
#pragma once

#include <cstdint>

namespace gravelmor::gui {

struct Point {
    std::int32_t h = 0; // x, growing to the right
    std::int32_t v = 0; // y, growing downwards
};

struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    // A rectangle from 10 to 30 is 20 wide, yet pointInside accepts the 21 positions 10 to 30, so
    // two rectangles that share an edge both contain the points on it.
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    // All four edges count as inside.
    bool pointInside(const Point& p) const {
        return left <= p.h && p.h <= right && top <= p.v && p.v <= bottom;
    }
};

struct Color {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t reserved = 0; // ignored everywhere

    bool sameRgb(const Color& other) const {
        return red == other.red && green == other.green && blue == other.blue;
    }
};

// Has the same red, green and blue as WhiteColor, so sameRgb cannot tell the two apart.
inline constexpr Color TransparentColor{255, 255, 255, 0};
inline constexpr Color BlackColor{0, 0, 0, 0};
inline constexpr Color WhiteColor{255, 255, 255, 0};
inline constexpr Color GreyColor{127, 127, 127, 0};
inline constexpr Color RedColor{255, 0, 0, 0};
inline constexpr Color GreenColor{0, 255, 0, 0};
inline constexpr Color BlueColor{0, 0, 255, 0};
inline constexpr Color YellowColor{255, 255, 0, 0};
inline constexpr Color MagentaColor{255, 0, 255, 0};
inline constexpr Color CyanColor{0, 255, 255, 0};

} // namespace gravelmor::gui
