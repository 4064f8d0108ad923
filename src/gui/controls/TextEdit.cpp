#include "gui/controls/TextEdit.h"

#include "platform/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace gravelmor::gui {

namespace {
// The text an edit field gives back is cut to this many characters.
constexpr std::size_t FieldTextLimit = 254;
// The number's text for the edit field keeps at most this many characters.
constexpr std::size_t NumberTextLimit = 15;
constexpr int MinimumDoubleClickTime = 250;
constexpr int NormalWeight = 400;
} // namespace

// TextEdit -----------------------------------------------------------------------------------

TextEdit::TextEdit(const Rect& size, ControlListener* listener, int tag, const char* text,
                   Bitmap* background, int style)
    : ParamDisplay(size, background, style) {
    listener_ = listener;
    tag_ = tag;
    copyText(text_, text ? text : "", TextBufferSize - 1);
}

TextEdit::~TextEdit() {
    // Closed without a report; the frame must not keep a focus view that is going away. A field
    // is only open while the frame exists (the frame closes it before it lets its views go).
    if (editWindow_) {
        editWindow_.reset();
        if (frame_ && frame_->getFocusView() == this) {
            frame_->setFocusView(nullptr);
        }
    }
}

void TextEdit::copyText(char* destination, const char* source, std::size_t limit) {
    const std::size_t length = std::min(std::strlen(source), limit);
    std::memmove(destination, source, length);
    destination[length] = '\0';
}

void TextEdit::draw(DrawContext* context) {
    char display[TextBufferSize] = {};
    if (textToTextWithData_) {
        textToTextWithData_(text_, display, convertData_);
    } else if (textToText_) {
        textToText_(text_, display);
    } else {
        copyText(display, text_, TextBufferSize - 1);
    }
    display[TextBufferSize - 1] = '\0';
    drawText(context, display, nullptr);
}

bool TextEdit::isDoubleClick() {
    const int now = frame_ ? frame_->getTicks() : 0;
    if (lastClickTime_ > 0 &&
        std::int64_t(now) < std::int64_t(lastClickTime_) + getDoubleClickTime()) {
        lastClickTime_ = 0;
        return true;
    }
    lastClickTime_ = now;
    return false;
}

int TextEdit::getDoubleClickTime() {
    if (doubleClickTime_ == 0) {
        platform::Display* display = frame_ ? frame_->getDisplay() : nullptr;
        const std::uint32_t system = display ? display->doubleClickTime() : 500;
        doubleClickTime_ = static_cast<std::int32_t>(
            std::max<std::uint32_t>(system, std::uint32_t(MinimumDoubleClickTime)));
    }
    return doubleClickTime_;
}

void TextEdit::mouse(DrawContext* context, Point&) {
    if (!mouseEnabled_ || !context || !(context->getMouseButtons() & MouseLeft)) {
        return;
    }
    if (!frame_ || frame_->getFocusView() == this) {
        return;
    }
    if ((style_ & DoubleClickStyle) && !isDoubleClick()) {
        return;
    }
    frame_->setFocusView(this);
    takeFocus(context);
}

void TextEdit::takeFocus(DrawContext* context) {
    if (!frame_ || editWindow_) {
        return;
    }
    platform::Display* display = frame_->getDisplay();
    platform::ChildWindow* window = frame_->getWindow();
    if (display && window && frame_->isOpen()) {
        Rect r = size_;
        if (context) {
            const Point offset = context->getOffset();
            r = {r.left + offset.h, r.top + offset.v, r.right + offset.h, r.bottom + offset.v};
        }
        platform::EditFieldSpec request;
        // The field covers the control's outline too; the window wants device pixels.
        request.rect = {frame_->toDevice(r.left), frame_->toDevice(r.top),
                        frame_->toDevice(r.right + 1), frame_->toDevice(r.bottom + 1)};
        request.text = text_;
        request.colors = editFieldColors();
        request.align = horiAlign_ == AlignRight  ? platform::EditFieldSpec::Align::Right
                        : horiAlign_ == AlignLeft ? platform::EditFieldSpec::Align::Left
                                                  : platform::EditFieldSpec::Align::Center;

        const int fontId = fontId_ >= 0 && fontId_ < FontCount ? fontId_ : FontSystem;
        platform::FontDescription font;
        font.height = -FontSizes[fontId];
        // The field types in the normal weight whatever the display's style.
        font.weight = NormalWeight;
        font.charset = platform::FontCharset::Default;
        font.outPrecision = platform::FontOutPrecision::String;
        font.clipPrecision = platform::FontClipPrecision::Stroke;
        font.quality = platform::FontQuality::Default;
        font.pitch = platform::FontPitch::Variable;
        font.family = platform::FontFamily::Swiss;
        font.face = FontFaces[fontId];
        editFont_ = font;
        request.font = font;
        request.font.height = -frame_->toDevice(FontSizes[fontId]);

        editWindow_ = display->openEditField(*window, request, *this);
    }
    if (!editWindow_ && frame_->getFocusView() == this) {
        // Nothing to type into: the control does not keep the focus.
        frame_->setFocusView(nullptr);
    }
}

void TextEdit::loseFocus(DrawContext* context) {
    closeEditField(context, nullptr);
}

void TextEdit::closeEditField(DrawContext* context, const std::function<void()>& afterRead) {
    if (!editWindow_) {
        return;
    }
    // Taken first, so that the focus change below, which calls loseFocus again, finds no field.
    // The field also closes when the focus moved on before this call (the frame clears its focus
    // view before it tells the view, and a new focus view is stored before the old one hears).
    std::unique_ptr<platform::EditField> field = std::move(editWindow_);
    if (frame_ && frame_->getFocusView() == this) {
        frame_->setFocusView(nullptr);
    }

    char oldText[TextBufferSize];
    copyText(oldText, text_, TextBufferSize - 1);
    const bool cancelled = cancelled_;
    if (!cancelled) {
        const std::string typed = committedText_ ? *committedText_ : field->text();
        copyText(text_, typed.c_str(), FieldTextLimit);
    }
    committedText_.reset();
    cancelled_ = false;
    field.reset();

    const bool changed = std::strcmp(oldText, text_) != 0;
    if (changed && afterRead) {
        afterRead();
    }

    auto finish = [&](DrawContext* drawContext) {
        if (changed && listener_) {
            listener_->valueChanged(drawContext, this);
        }
        if (drawContext && drawContext->getDevice()) {
            draw(drawContext);
        } else {
            // Nothing to draw on now; the next idle draws it.
            setDirty(true);
        }
    };
    if (context) {
        finish(context);
    } else {
        platform::ChildWindow* window = frame_ && frame_->isOpen() ? frame_->getWindow() : nullptr;
        platform::Device* device = window ? window->acquireDevice() : nullptr;
        if (device) {
            {
                DrawContext temporary(frame_, device, window);
                if (parentView_) {
                    const Rect& parent = parentView_->getViewSize();
                    temporary.setOffset({parent.left, parent.top});
                }
                finish(&temporary);
            }
            window->releaseDevice(device);
        } else {
            finish(nullptr);
        }
    }

    if (parentView_) {
        parentView_->notify(this, "LooseFocus");
    } else if (frame_) {
        frame_->notify(this, "LooseFocus");
    }
}

void TextEdit::committed(const std::string& text) {
    committedText_ = text;
    loseFocus(nullptr);
}

void TextEdit::cancelled() {
    cancelled_ = true;
    loseFocus(nullptr);
}

platform::EditFieldColors TextEdit::editFieldColors() {
    return {toColorRef(fontColor_), toColorRef(backColor_)};
}

void TextEdit::setText(const char* text) {
    if (!text || std::strcmp(text, text_) == 0) {
        return;
    }
    copyText(text_, text, TextBufferSize - 1);
    setDirty(true);
}

void TextEdit::getText(char* out) {
    if (out) {
        copyText(out, text_, TextBufferSize - 1);
    }
}

void TextEdit::setTextEditConvert(TextToTextWithData convert, void* data) {
    textToTextWithData_ = convert;
    convertData_ = data;
}

void TextEdit::setTextEditConvert(TextToText convert) {
    textToText_ = convert;
}

// NumericEdit --------------------------------------------------------------------------------

NumericEdit::NumericEdit(const Rect& size, ControlListener* listener, int tag, const char* text,
                         Bitmap* background, int style)
    : TextEdit(size, listener, tag, text, background, style) {}

NumericEdit::~NumericEdit() = default;

float NumericEdit::parse(char* text) {
    if (!text) {
        return 0.0f;
    }
    for (char* c = text; *c; ++c) {
        if (*c == ',') {
            *c = '.';
        }
    }
    // "nan" is no number: it would pass every clamp and reach the effect.
    float number = 0.0f;
    return platform::readDecimal(text, number) ? number : 0.0f;
}

void NumericEdit::clampNumber(float& number) {
    if (number > max_) {
        number = max_;
    } else if (number < min_) {
        number = min_;
    }
}

void NumericEdit::textFromNumber() {
    // The conversions write into a full text buffer; the field's text keeps 15 characters.
    char buffer[TextBufferSize] = {};
    if (numberToText_) {
        numberToText_(value_, buffer);
    } else if (numberToTextWithData_) {
        numberToTextWithData_(value_, buffer, numberData_);
    }
    buffer[NumberTextLimit] = '\0';
    setText(buffer);
}

void NumericEdit::setValue(float value) {
    value_ = static_cast<float>(double(min_) + (double(max_) - double(min_)) * double(value));
    clampNumber(value_);
    textFromNumber();
}

float NumericEdit::getValue() {
    clampNumber(value_);
    const double range = double(max_) - double(min_);
    if (range == 0.0) {
        // An empty range has one value; a division would hand NaN to the listener.
        return 0.0f;
    }
    return static_cast<float>((double(value_) - double(min_)) / range);
}

void NumericEdit::setNumber(float number) {
    value_ = number;
    clampNumber(value_);
    textFromNumber();
}

float NumericEdit::valueFromText() {
    value_ = parse(text_);
    clampNumber(value_);
    return value_;
}

void NumericEdit::draw(DrawContext* context) {
    char text[TextBufferSize] = {};
    if (numberToTextWithData_) {
        numberToTextWithData_(value_, text, numberData_);
    } else if (numberToText_) {
        numberToText_(value_, text);
    } else {
        platform::formatFixed(text, sizeof text, value_, 2, 2);
    }
    text[TextBufferSize - 1] = '\0';
    drawText(context, text, nullptr);
}

void NumericEdit::loseFocus(DrawContext* context) {
    // The number follows only a text that was changed, so that it never moves without the
    // listener hearing of it.
    closeEditField(context, [this] { value_ = parse(text_); });
}

void NumericEdit::setStringConvert(ValueToText convert) {
    numberToText_ = convert;
}

void NumericEdit::setValueConvert(ValueToTextWithData convert, void* data) {
    numberToTextWithData_ = convert;
    numberData_ = data;
}

void NumericEdit::setFontSize(int size) {
    if (size > 0) {
        fontSize_ = size;
    }
    for (int id = 0; id < FontCount; ++id) {
        if (FontSizes[id] == fontSize_) {
            setFont(id);
        }
    }
}

void NumericEdit::setDragRates(float rate, float fineRate) {
    dragRate_ = rate;
    fineDragRate_ = fineRate;
}

void NumericEdit::drag(DrawContext* context, int, int newV, int, int oldV) {
    const int buttons =
        trackedButtons_ >= 0 ? trackedButtons_ : (context ? context->getMouseButtons() : 0);
    const float value = getValue();
    float next;
    if (buttons == (MouseLeft | ModControl)) {
        next = defaultValue_;
    } else {
        const double rate = buttons == (MouseLeft | ModShift) ? fineDragRate_ : dragRate_;
        next = static_cast<float>(double(value) - double(newV - oldV) * rate);
    }
    setValue(next);
    dragged_ = true;
}

void NumericEdit::mouse(DrawContext* context, Point& where) {
    dragged_ = false;
    if (!mouseEnabled_ || !context) {
        return;
    }
    int buttons = context->getMouseButtons();
    if (!(buttons & MouseLeft)) {
        return;
    }
    if ((style_ & DragValueStyle) && (!frame_ || !frame_->getFocusView())) {
        if (buttons & ModControl) {
            setValue(defaultValue_);
        }
        if (frame_) {
            frame_->setCursor(3);
        }
        update(context);
        // One input state per pass: the buttons read at the end of a pass go with the cursor
        // the next pass reads.
        Point previous = where;
        while (true) {
            Point now;
            context->getMouseLocation(now);
            if (now.h != previous.h || now.v != previous.v) {
                trackedButtons_ = buttons;
                drag(context, now.h, now.v, previous.h, previous.v);
                trackedButtons_ = -1;
                previous = now;
                update(context);
            }
            if (listener_) {
                listener_->valueChanged(context, this);
            }
            doIdle();
            // The window may go away while the button is held (the host closed the editor).
            if (frame_ && !frame_->isOpen()) {
                break;
            }
            buttons = context->getMouseButtons();
            if (!(buttons & MouseLeft)) {
                break;
            }
        }
        if (listener_) {
            listener_->valueChanged(context, this);
        }
    }
    if (frame_) {
        frame_->setCursor(0);
    }
    if (!frame_ || !frame_->isOpen()) {
        return;
    }
    Point now;
    context->getMouseLocation(now);
    if (size_.pointInside(now) && frame_->getFocusView() != this && !dragged_) {
        frame_->setFocusView(this);
        takeFocus(nullptr);
    }
}

} // namespace gravelmor::gui
