/*
 * Turns the value into text and paints it over a background, with an optional frame and shadow.
 * draw picks a conversion, fills a local buffer and hands it to drawText, the painting step that
 * subclasses can also call with their own text or a replacement bitmap. The setters store what
 * that step reads; those for fonts, colours, alignment and style also mark the control dirty when
 * the value differs.
 */
#include "gui/controls/ParamDisplay.h"

#include "gui/Bitmap.h"
#include "platform/Numbers.h"

#include <cstdio>

namespace gravelmor::gui {

// Passes no listener and tag 0 to Control; a subclass that reports changes sets both itself, as
// TextEdit does. With NoDrawStyle there is nothing to paint, so the control starts clean.
ParamDisplay::ParamDisplay(const Rect& size, Bitmap* background, int style)
    : Control(size, nullptr, 0, background), style_(style) {
    if (style_ & NoDrawStyle) {
        setDirty(false);
    }
}

ParamDisplay::~ParamDisplay() = default;

void ParamDisplay::draw(DrawContext* context) {
    char text[TextBufferSize] = {};
    if (valueToTextWithData_) {
        valueToTextWithData_(value_, text, convertData_);
    } else if (valueToText_) {
        valueToText_(value_, text);
    } else {
        platform::formatFixed(text, sizeof text, value_, 2, 2);
    }
    // A conversion that forgot the zero still ends inside the buffer.
    text[TextBufferSize - 1] = '\0';
    drawText(context, text, nullptr);
}

void ParamDisplay::drawText(DrawContext* context, const char* text, Bitmap* replacement) {
    // Cleared before the early return, or a control whose style draws nothing would stay dirty.
    setDirty(false);
    if ((style_ & NoDrawStyle) || !context) {
        return;
    }

    const bool frame3d = (style_ & (Frame3DInStyle | Frame3DOutStyle)) != 0;
    Bitmap* bitmap = replacement ? replacement : background_;
    if (bitmap) {
        if (transparent_) {
            bitmap->drawTransparent(context, size_, backOffset_);
        } else {
            bitmap->draw(context, size_, backOffset_);
        }
    } else if (!transparent_) {
        context->setFillColor(backColor_);
        context->fillRect(size_);
        // The flat outline goes only with the filled rectangle: a bitmap or a transparent control
        // gets none, and a 3D frame takes its place.
        if (!frame3d) {
            context->setFrameColor(frameColor_);
            context->drawRect(size_);
        }
    }

    if (frame3d) {
        // Sunken: the light falls on the bottom and right edges; raised: on the top and left.
        const bool sunken = (style_ & Frame3DInStyle) != 0;
        // Sunken wins if both 3D bits are set. The two colours swap between the left/top and
        // right/bottom edges.
        context->setFrameColor(sunken ? backColor_ : frameColor_);
        context->moveTo({size_.left, size_.bottom});
        context->lineTo({size_.left, size_.top});
        context->lineTo({size_.right + 1, size_.top});
        context->setFrameColor(sunken ? frameColor_ : backColor_);
        context->moveTo({size_.right, size_.top + 1});
        context->lineTo({size_.right, size_.bottom});
        context->lineTo({size_.left, size_.bottom});
    }

    if ((style_ & NoTextStyle) || !text) {
        return;
    }
    context->setFont(fontId_, 0, fontStyle_);
    const bool opaque = !textTransparent_;
    // The shadow is drawn first, one pixel right and down, so that the text proper lands on top of
    // it.
    if (style_ & ShadowTextStyle) {
        context->setFontColor(shadowColor_);
        const Rect shadow{size_.left + 1, size_.top + 1, size_.right + 1, size_.bottom + 1};
        context->drawString(text, shadow, opaque, horiAlign_);
    }
    context->setFontColor(fontColor_);
    context->drawString(text, size_, opaque, horiAlign_);
}

void ParamDisplay::mouse(DrawContext*, Point&) {}

void ParamDisplay::setFont(int fontId) {
    if (fontId_ != fontId) {
        setDirty(true);
    }
    fontId_ = fontId;
}

void ParamDisplay::setFontColor(Color color) {
    // Compared while the old colour is still there; the assignment below runs even when the RGB
    // parts match.
    if (!fontColor_.sameRgb(color)) {
        setDirty(true);
    }
    fontColor_ = color;
}

void ParamDisplay::setBackColor(Color color) {
    if (!backColor_.sameRgb(color)) {
        setDirty(true);
    }
    backColor_ = color;
}

void ParamDisplay::setFrameColor(Color color) {
    if (!frameColor_.sameRgb(color)) {
        setDirty(true);
    }
    frameColor_ = color;
}

void ParamDisplay::setShadowColor(Color color) {
    if (!shadowColor_.sameRgb(color)) {
        setDirty(true);
    }
    shadowColor_ = color;
}

void ParamDisplay::setHoriAlign(int align) {
    if (horiAlign_ != align) {
        setDirty(true);
    }
    horiAlign_ = align;
}

void ParamDisplay::setBackOffset(const Point& offset) {
    backOffset_ = offset;
}

void ParamDisplay::setStringConvert(ValueToTextWithData convert, void* data) {
    valueToTextWithData_ = convert;
    convertData_ = data;
}

// Leaves the conversion with data in place; draw asks that one first, so this one counts only
// while the other is null.
void ParamDisplay::setStringConvert(ValueToText convert) {
    valueToText_ = convert;
}

void ParamDisplay::setSpareValue(void* value) {
    spareValue_ = value;
}

void ParamDisplay::setStyle(int style) {
    if (style_ != style) {
        style_ = style;
        setDirty(true);
    }
}

void ParamDisplay::setFontStyle(int style) {
    if (fontStyle_ != style) {
        setDirty(true);
    }
    fontStyle_ = style;
}

void ParamDisplay::setTextTransparency(bool transparent) {
    textTransparent_ = transparent;
}

} // namespace gravelmor::gui
