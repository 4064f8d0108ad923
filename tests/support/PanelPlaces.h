#pragma once

// The effect panel as the tests that drive it by hand see it: its size, the parameters they
// watch, and a point on each control (panel pixels, in its window's coordinates at scale 1).
namespace gravelmor::testing::panel {

constexpr int Width = 311;
constexpr int Height = 214;

constexpr int Drive = 3;
constexpr int Input = 4;
constexpr int Speaker = 6;
constexpr int Style = 7;
constexpr int StyleCount = 6;

struct Spot {
    int x;
    int y;
};
constexpr Spot SpeakerSwitch{21, 123};
constexpr Spot StyleMenu{150, 121};
constexpr Spot AboutArea{57, 15};
constexpr Spot DriveKnob{185, 178};
constexpr Spot DriveField{183, 150};
constexpr Spot InputSlider{235, 117};
// Where no control is: a click there only ends text editing.
constexpr Spot Background{300, 203};
// A point of the about picture that differs from the panel beneath it.
constexpr Spot AboutPixel{40, 40};

// How long a quick hand holds the button down: every press ends before the host idles again.
constexpr int PressLengths[] = {0, 5, 20};

} // namespace gravelmor::testing::panel
