#pragma once

#include "gui/Geometry.h"
#include "platform/Display.h"
#include "platform/Drawing.h"
#include "platform/Window.h"

#include <array>
#include <cstdint>

namespace gravelmor::gui {

class Frame;

// Fonts are named by index; each has a face and a default character height in pixels.
enum FontId : int {
    FontSystem = 0, // always bold
    FontVeryBig = 1,
    FontBig = 2,
    FontNormal = 3,
    FontSmall = 4,
    FontSmaller = 5,
    FontVerySmall = 6,
    FontSymbol = 7, // decorative family
};
inline constexpr int FontCount = 8;
inline constexpr std::array<const char*, FontCount> FontFaces = {
    "Arial", "Arial", "Arial", "Arial", "Arial", "Arial", "Arial", "Symbol"};
inline constexpr std::array<int, FontCount> FontSizes = {12, 18, 14, 12, 11, 10, 9, 13};

inline constexpr int StyleBold = 1;
inline constexpr int StyleItalic = 2;
inline constexpr int StyleUnderline = 4;

inline constexpr int LineSolid = 0;
inline constexpr int LineDotted = 1;

inline constexpr int AlignLeft = 0;
inline constexpr int AlignCenter = 1;
inline constexpr int AlignRight = 2;

inline constexpr int MouseLeft = 1;
inline constexpr int MouseMiddle = 2;
inline constexpr int MouseRight = 4;
inline constexpr int ModShift = 8;
inline constexpr int ModControl = 16;
inline constexpr int ModAlt = 32;

constexpr platform::ColorRef toColorRef(const Color& c) {
    return platform::makeColorRef(c.red, c.green, c.blue);
}

// Wraps one device (a window's or an off-screen surface's) for one drawing or one mouse gesture:
// keeps the pen, brush and font it created, translates view coordinates by the offset, and
// answers the input queries of the mouse-tracking loops.
class DrawContext {
public:
    // The input queries go to the display given, or else to the frame's; a context with neither
    // sees no button down and the cursor at the screen's origin.
    DrawContext(Frame* frame, platform::Device* device, platform::Window* window,
                platform::Display* display = nullptr);
    virtual ~DrawContext();

    DrawContext(const DrawContext&) = delete;
    DrawContext& operator=(const DrawContext&) = delete;

    void moveTo(Point p);
    // The end point is not painted.
    void lineTo(Point p);
    void polyLine(const Point* points, int count);
    void drawRect(Rect r);
    // Fills from (left + 1, top + 1) to (right, bottom), so that with drawRect of the same
    // rectangle every pixel is painted once.
    void fillRect(Rect r);
    void drawString(const char* text, Rect r, bool opaqueBackground = false,
                    int alignment = AlignCenter);

    void setLineStyle(int style);
    int getLineStyle() const { return lineStyle_; }
    void setFrameColor(Color c);
    Color getFrameColor() const { return frameColor_; }
    void setFillColor(Color c);
    Color getFillColor() const { return fillColor_; }
    void setFontColor(Color c);
    Color getFontColor() const { return fontColor_; }
    void setFont(int fontId, int size = 0, int style = 0);
    int getFont() const { return fontId_; }
    int getFontSize() const { return fontSize_; }

    int getMouseButtons();
    // The cursor relative to the window the context was made for; screen coordinates when the
    // context has no window. The offset is not subtracted.
    void getMouseLocation(Point& p);

    // The screen position of the window's top-left corner, read at construction.
    Point getWindowOrigin() const { return {windowOriginH_, windowOriginV_}; }
    Point getOffset() const { return offset_; }
    void setOffset(Point offset) { offset_ = offset; }
    Frame* getFrame() const { return frame_; }
    platform::Device* getDevice() const { return device_; }
    platform::Window* getWindow() const { return window_; }
    platform::Display* getDisplay() const { return display_; }

protected:
    // For contexts that make their device after construction.
    void setDevice(platform::Device* device) { device_ = device; }

private:
    void rebuildPen();

    std::int32_t windowOriginH_ = 0;
    std::int32_t windowOriginV_ = 0;
    Point offset_;
    platform::Device* device_;
    platform::Window* window_;
    Frame* frame_;
    platform::Display* display_;
    int fontSize_ = 0;
    int fontId_ = 0;
    Color fontColor_ = WhiteColor;
    int lineWidth_ = 1;
    Color frameColor_ = WhiteColor;
    Color fillColor_ = BlackColor;
    int lineStyle_ = LineSolid;
    platform::Brush brush_ = nullptr;
    platform::Pen pen_ = nullptr;
    platform::Font font_ = nullptr;
    platform::Brush initialBrush_ = nullptr;
    platform::Pen initialPen_ = nullptr;
    platform::Font initialFont_ = nullptr;
    platform::PenStyle penStyle_ = platform::PenStyle::Solid;
};

} // namespace gravelmor::gui
