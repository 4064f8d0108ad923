/*
 * Draws lines, fills and text on a platform device and reads the mouse for the views. Callers pass
 * coordinates relative to the context's offset, which is added just before each device call. The
 * colour, line and font setters build device objects that stay selected until replaced, so they
 * affect later drawing only. The device's own objects are remembered at construction and put back
 * at destruction.
 */
#include "gui/DrawContext.h"

#include "gui/Frame.h"

#include <cmath>
#include <memory>
#include <new>

namespace gravelmor::gui {

namespace {
// Polylines up to this many points are translated on the stack.
constexpr int PolylineStackPoints = 30;
constexpr int BoldWeight = 700;
constexpr int NormalWeight = 400;

// Selects an object the context has just created and deletes the one it created before, so that
// it never keeps more than one pen, brush or font of its own. When creation failed, the previous
// object stays selected.
template <typename Handle>
void replaceOwned(platform::Device* device, Handle created, Handle& owned,
                  Handle (platform::Device::*select)(Handle), void (*destroy)(Handle)) {
    // The old object stays owned as well as selected, so a failed creation leaves the context able
    // to draw, though the setters have already recorded the new colour or style.
    if (!created) {
        return;
    }
    // The new object is selected before the old one is deleted, so the device is not left with a
    // deleted object selected.
    if (device) {
        (device->*select)(created);
    }
    if (owned) {
        destroy(owned);
    }
    owned = created;
}
} // namespace

DrawContext::DrawContext(Frame* frame, platform::Device* device, platform::Window* window,
                         platform::Display* display)
    : device_(device), window_(window), frame_(frame),
      display_(display || !frame ? display : frame->getDisplay()) {
    // The initial objects have to be read before the setters below select the context's own. No
    // font is made here: until setFont is called, text uses the font the device came with.
    if (device_) {
        initialBrush_ = device_->currentBrush();
        initialPen_ = device_->currentPen();
        initialFont_ = device_->currentFont();
        device_->setBackgroundMode(platform::BackgroundMode::Transparent);
        // One pen, in the initial frame colour and line style.
        setLineStyle(lineStyle_);
        setFillColor(fillColor_);
        setFontColor(fontColor_);
    }
    if (window_) {
        // Read once, so getMouseLocation measures from where the window stood when the context was
        // made.
        const platform::DeviceRect r = window_->screenRect();
        windowOriginH_ = r.left;
        windowOriginV_ = r.top;
    }
}

DrawContext::~DrawContext() {
    // Reselecting comes first, so the context's pen, brush and font are out of use when they are
    // deleted further down. The device itself is not deleted here.
    if (device_) {
        if (initialBrush_) {
            device_->selectBrush(initialBrush_);
        }
        if (initialPen_) {
            device_->selectPen(initialPen_);
        }
        if (initialFont_) {
            device_->selectFont(initialFont_);
        }
    }
    if (brush_) {
        platform::deleteBrush(brush_);
    }
    if (pen_) {
        platform::deletePen(pen_);
    }
    if (font_) {
        platform::deleteFont(font_);
    }
}

void DrawContext::moveTo(Point p) {
    if (device_) {
        device_->moveTo(p.h + offset_.h, p.v + offset_.v);
    }
}

void DrawContext::lineTo(Point p) {
    if (device_) {
        device_->lineTo(p.h + offset_.h, p.v + offset_.v);
    }
}

void DrawContext::polyLine(const Point* points, int count) {
    if (!device_ || !points || count <= 0) {
        return;
    }
    platform::DevicePoint stackBuffer[PolylineStackPoints];
    std::unique_ptr<platform::DevicePoint[]> heapBuffer;
    platform::DevicePoint* buffer = stackBuffer;
    // 30 points still fit on the stack, 31 go to the heap. If that allocation fails, the polyline
    // is left out and no exception is thrown.
    if (count > PolylineStackPoints) {
        heapBuffer.reset(new (std::nothrow) platform::DevicePoint[count]);
        if (!heapBuffer) {
            return;
        }
        buffer = heapBuffer.get();
    }
    for (int i = 0; i < count; ++i) {
        buffer[i] = {points[i].h + offset_.h, points[i].v + offset_.v};
    }
    device_->polyline(buffer, count);
}

// The last line returns to the first corner, closing the outline and leaving the pen position
// there. The lines run along right and bottom themselves.
void DrawContext::drawRect(Rect r) {
    moveTo({r.left, r.top});
    lineTo({r.right, r.top});
    lineTo({r.right, r.bottom});
    lineTo({r.left, r.bottom});
    lineTo({r.left, r.top});
}

void DrawContext::fillRect(Rect r) {
    if (!device_) {
        return;
    }
    // Left and top move in by one pixel: a rectangle from 10, 10 to 20, 20 is filled from 11, 11,
    // which spares a one-pixel frame drawn by drawRect along those two sides.
    const platform::DeviceRect area{r.left + 1 + offset_.h, r.top + 1 + offset_.v,
                                    r.right + offset_.h, r.bottom + offset_.v};
    const platform::Pen previous = device_->selectPen(platform::nullPen());
    device_->fillRect(area, brush_);
    device_->selectPen(previous);
}

void DrawContext::drawString(const char* text, Rect r, bool opaqueBackground, int alignment) {
    if (!device_) {
        return;
    }
    // An opaque background shows the fill colour, because setFillColor also sets the device's
    // background colour.
    device_->setBackgroundMode(opaqueBackground ? platform::BackgroundMode::Opaque
                                                : platform::BackgroundMode::Transparent);
    unsigned format =
        platform::TextSingleLine | platform::TextVerticalCenter | platform::TextNoPrefix;
    if (alignment == AlignCenter) {
        format |= platform::TextCenter;
    } else if (alignment == AlignRight) {
        format |= platform::TextRight;
    } else {
        // Left-aligned text starts one pixel in from the edge. The rectangle is a copy, so the
        // caller's stays as it was.
        r.left += 1;
    }
    const platform::DeviceRect area{r.left + offset_.h, r.top + offset_.v, r.right + offset_.h,
                                    r.bottom + offset_.v};
    device_->drawText(text, area, format);
    // Back to the mode the constructor set, which the next text or dotted line relies on.
    device_->setBackgroundMode(platform::BackgroundMode::Transparent);
}

void DrawContext::setLineStyle(int style) {
    lineStyle_ = style;
    // Every style other than LineDotted draws solid.
    penStyle_ = style == LineDotted ? platform::PenStyle::Dotted : platform::PenStyle::Solid;
    rebuildPen();
}

void DrawContext::setFrameColor(Color c) {
    frameColor_ = c;
    rebuildPen();
}

// A pen's style, width and colour are fixed when it is created, so a change to one of them needs a
// new pen made from all three.
void DrawContext::rebuildPen() {
    replaceOwned(device_, platform::createPen(penStyle_, lineWidth_, toColorRef(frameColor_)), pen_,
                 &platform::Device::selectPen, platform::deletePen);
}

void DrawContext::setFillColor(Color c) {
    fillColor_ = c;
    if (device_) {
        device_->setBackgroundColor(toColorRef(c));
    }
    replaceOwned(device_, platform::createSolidBrush(toColorRef(c)), brush_,
                 &platform::Device::selectBrush, platform::deleteBrush);
}

void DrawContext::setFontColor(Color c) {
    fontColor_ = c;
    if (device_) {
        device_->setTextColor(toColorRef(c));
    }
}

// An unknown font id becomes FontSystem and a size of 0 the font's own default size. The id is
// settled first, because it indexes both the size and the face table.
void DrawContext::setFont(int fontId, int size, int style) {
    if (fontId < 0 || fontId >= FontCount) {
        fontId = FontSystem;
    }
    fontId_ = fontId;
    if (size == 0) {
        size = FontSizes[fontId];
    }
    fontSize_ = size;

    platform::FontDescription d;
    d.height = -size; // character height, not cell height
    d.width = 0;
    d.escapement = 0;
    d.orientation = 0;
    // The system font is bold whatever the style says; the others only with StyleBold.
    d.weight = (style & StyleBold) || fontId == FontSystem ? BoldWeight : NormalWeight;
    d.italic = (style & StyleItalic) != 0;
    d.underline = (style & StyleUnderline) != 0;
    d.charset = platform::FontCharset::Ansi;
    d.outPrecision = platform::FontOutPrecision::String;
    d.clipPrecision = platform::FontClipPrecision::Stroke;
    d.quality = platform::FontQuality::Default;
    if (fontId == FontSymbol) {
        d.pitch = platform::FontPitch::Default;
        d.family = platform::FontFamily::Decorative;
    } else {
        d.pitch = platform::FontPitch::Variable;
        d.family = platform::FontFamily::Swiss;
    }
    d.face = FontFaces[fontId];

    replaceOwned(device_, platform::createFont(d), font_, &platform::Device::selectFont,
                 platform::deleteFont);
}

// Buttons and modifier keys share one bit set: the left button held with shift gives MouseLeft |
// ModShift. Without a display nothing counts as pressed.
int DrawContext::getMouseButtons() {
    if (!display_) {
        return 0;
    }
    const platform::InputState s = display_->inputState();
    return (s.left ? MouseLeft : 0) | (s.middle ? MouseMiddle : 0) | (s.right ? MouseRight : 0) |
           (s.shift ? ModShift : 0) | (s.control ? ModControl : 0) | (s.alt ? ModAlt : 0);
}

void DrawContext::getMouseLocation(Point& p) {
    const platform::DevicePoint cursor =
        display_ ? display_->cursorPosition() : platform::DevicePoint{};
    // From screen to window coordinates; the drawing offset is not taken off.
    p.h = cursor.x - windowOriginH_;
    p.v = cursor.y - windowOriginV_;
    // A window at a scale answers device pixels; the views work in panel pixels.
    if (const double scale = device_ ? device_->scale() : 1.0; scale != 1.0) {
        // Rounding down keeps points left of the window outside it: at scale 2, -1 becomes -1,
        // where cutting off the fraction would give 0, the first column inside.
        p.h = int(std::floor(p.h / scale));
        p.v = int(std::floor(p.v / scale));
    }
}

} // namespace gravelmor::gui
