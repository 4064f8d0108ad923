/*
 * Shows a picture over the panel on one click and takes it away on the next, with value_ as the
 * state: 0 is hidden, anything else is shown. Showing needs the frame to accept the control as its
 * modal view; size_ then holds the display rectangle, and keptSize_ the old one until the hiding
 * click restores it. AboutBox writes its text lines on top once the picture is drawn.
 */
#include "gui/controls/Splash.h"

#include "gui/Bitmap.h"
#include "gui/Frame.h"

#include <cstring>
#include <initializer_list>

namespace gravelmor::gui {

namespace {
// The about texts are set in the normal face at this pixel height.
constexpr int AboutTextSize = 10;
} // namespace

Splash::Splash(const Rect& size, ControlListener* listener, int tag, Bitmap* picture,
               const Rect& displayRect, const Point& backgroundOffset)
    : Control(size, listener, tag, picture), displayRect_(displayRect),
      backgroundOffset_(backgroundOffset) {}

Splash::~Splash() = default;

// At value 0 nothing is painted, yet the dirty flag is still cleared.
void Splash::draw(DrawContext* context) {
    if (value_ != 0.0f && background_) {
        if (transparent_) {
            background_->drawTransparent(context, displayRect_, backgroundOffset_);
        } else {
            background_->draw(context, displayRect_, backgroundOffset_);
        }
    }
    setDirty(false);
}

void Splash::mouse(DrawContext* context, Point&) {
    if (!mouseEnabled_ || !context || !(context->getMouseButtons() & MouseLeft)) {
        return;
    }
    // Any non-zero value counts as shown: 0 becomes 1, while 1 or an outside value such as 0.5
    // becomes 0.
    value_ = value_ == 0.0f ? 1.0f : 0.0f;
    if (value_ == 1.0f) {
        if (frame_ && frame_->setModalView(this)) {
            // The old rectangle is saved before size_ is overwritten, as the hiding click needs it
            // back.
            keptSize_ = size_;
            size_ = displayRect_;
            draw(context);
            if (listener_) {
                listener_->valueChanged(context, this);
            }
        } else {
            // Not shown: the value stays as the screen does, and the next click tries again.
            value_ = 0.0f;
        }
    } else {
        // Only a shown picture has a kept size to go back to (a value set from outside was
        // never enlarged).
        if (frame_ && frame_->getModalView() == this) {
            size_ = keptSize_;
        }
        if (frame_) {
            // Released only after the check above, which compares with the current modal view.
            // value_ is already 0, so the frame's redraw gets no picture from this control.
            frame_->setModalView(nullptr);
            frame_->draw(context);
        }
        if (listener_) {
            listener_->valueChanged(context, this);
        }
    }
    // Comes last because draw() clears the flag.
    setDirty(true);
}

AboutBox::AboutBox(const Rect& size, ControlListener* listener, int tag, Bitmap* picture,
                   const Rect& displayRect, const Point& backgroundOffset)
    : Splash(size, listener, tag, picture, displayRect, backgroundOffset) {}

AboutBox::~AboutBox() = default;

void AboutBox::setLine(Line& line, const char* text, const Rect& rect, Color colour,
                       int alignment) {
    const char* source = text ? text : "";
    std::size_t length = 0;
    // Stops at the terminator or at 127 characters: a text of 200 keeps its first 127, and
    // text[127] takes the zero. A null text gives an empty line that still counts as present.
    while (length < TextCapacity - 1 && source[length] != '\0') {
        ++length;
    }
    std::memcpy(line.text, source, length);
    line.text[length] = '\0';
    line.rect = rect;
    line.colour = colour;
    line.alignment = alignment;
    line.present = true;
}

void AboutBox::setFirstText(const char* text, int left, int top, int right, int bottom,
                            Color colour, int alignment) {
    setLine(first_, text, {left, top, right, bottom}, colour, alignment);
}

void AboutBox::setSecondText(const char* text, int left, int top, int right, int bottom,
                             Color colour, int alignment) {
    setLine(second_, text, {left, top, right, bottom}, colour, alignment);
}

void AboutBox::draw(DrawContext* context) {
    // Hidden while not shown, and not even marked clean.
    if (value_ == 0.0f) {
        return;
    }
    // The picture goes first, or it would cover the text.
    Splash::draw(context);
    context->setFont(FontNormal, AboutTextSize, 0);
    for (const Line* line : {&first_, &second_}) {
        if (line->present) {
            context->setFontColor(line->colour);
            context->drawString(line->text, line->rect, false, line->alignment);
        }
    }
}

} // namespace gravelmor::gui
