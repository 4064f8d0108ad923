#pragma once

// Where the panel's controls sit, in panel pixels (left, top, right, bottom; right and bottom
// exclusive). The art is painted to these rectangles; keep them in step with the editor.
namespace gravelmor::art {

struct Box {
    int left, top, right, bottom;
    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
};

constexpr int PanelWidth = 311;
constexpr int PanelHeight = 214;

constexpr Box AboutArea{11, 7, 103, 24};
constexpr Box VersionArea{125, 150, 225, 165};
constexpr Box Knobs[4] = {
    {19, 162, 51, 194}, {69, 162, 101, 194}, {119, 162, 151, 194}, {169, 162, 201, 194}};
constexpr const char* KnobLabels[4] = {"BASS", "MID", "HIGH", "DRIVE"};
constexpr Box KnobFields[4] = {
    {13, 145, 53, 156}, {63, 145, 103, 156}, {113, 145, 153, 156}, {163, 145, 203, 156}};
constexpr Box Sliders[2] = {{229, 44, 242, 190}, {269, 44, 282, 190}};
constexpr const char* SliderLabels[2] = {"INPUT", "OUTPUT"};
constexpr Box SliderFields[2] = {{219, 31, 253, 42}, {259, 31, 293, 42}};
constexpr Box SpeakerSwitch{16, 118, 26, 128};
constexpr Box MenuButton{193, 117, 203, 127};
constexpr Box StyleMenu{113, 116, 188, 126};
constexpr Box Display{15, 31, 200, 106};

// The slider handle's top runs from SliderTravelTop (value 1) to SliderTravelBottom (value 0).
constexpr int SliderTravelTop = 44;
constexpr int SliderTravelBottom = 163;

// Bitmap sizes.
constexpr int KnobFrame = 32;
constexpr int KnobFrames = 63;
constexpr int HandleWidth = 13;
constexpr int HandleHeight = 27;
constexpr int ButtonSize = 11; // one state; both states are stacked, off above on
constexpr int KnobFieldWidth = 41, FieldHeight = 11;
constexpr int SliderFieldWidth = 35;
constexpr int MenuFieldWidth = 76;
constexpr int DisplayWidth = 186, DisplayHeight = 76;

// The layout-driven module's panel: the same plate, its display window a bay of the control kinds
// the code-built panel does not use. Its document (src/effect/layout/GravelmorLayoutKyx.xml)
// places them here.
namespace bay {
constexpr Box SmallKnobs[3] = {{20, 34, 44, 58}, {48, 34, 72, 58}, {76, 34, 100, 58}};
constexpr const char* SmallKnobLabels[3] = {"INPUT", "OUTPUT", "BASS"};
constexpr Box Slider{20, 69, 88, 78};
constexpr const char* SliderLabel = "MID";
constexpr Box Text{108, 34, 149, 45};
constexpr Box Meter{153, 34, 198, 45};
constexpr Box Needle{108, 49, 149, 69};
constexpr Box Movie{166, 47, 190, 71};
constexpr Box SpeakerButton{106, 73, 117, 84};
constexpr Box SpeakerLamp{119, 73, 130, 84};
constexpr Box MenuKick{187, 73, 198, 84};
constexpr Box StyleButtons[6] = {{28, 94, 39, 105},   {58, 94, 69, 105},   {88, 94, 99, 105},
                                 {118, 94, 129, 105}, {148, 94, 159, 105}, {178, 94, 189, 105}};
constexpr const char* StyleLabels[6] = {"WARM", "CHORDY", "MAGIC", "FAT", "WOODY", "BLUESY"};

constexpr int KnobHandleSize = 5;
constexpr int SliderHandleWidth = 7, SliderHandleHeight = 9;
constexpr int MovieFrames = 31;
} // namespace bay

// Pixels of exactly this colour are not painted by a transparent bitmap draw.
constexpr unsigned TransparentPixel = 0xFFFFFF;

// Handle top for a slider value 0..1 (the minimum is at the bottom).
constexpr int sliderHandleTop(double value) {
    return SliderTravelTop + int((SliderTravelBottom - SliderTravelTop) * (1.0 - value));
}

} // namespace gravelmor::art
