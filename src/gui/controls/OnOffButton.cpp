/*
 * Implements two-state buttons in two behaviours. The toggles flip the value on a left press,
 * refresh themselves and then tell the listener; the momentary ones hand the press to kick, which
 * can hold the caller in a loop that polls the mouse until the release and then forces the value
 * to 0. Every draw method picks the off or the on image by comparing the value with 0, so the
 * value is the state that the mouse and draw paths share.
 */
#include "gui/controls/OnOffButton.h"

#include "gui/Bitmap.h"
#include "gui/Frame.h"

#include <cmath>

namespace gravelmor::gui {

namespace {

void drawBitmap(Bitmap* bitmap, DrawContext* context, const Rect& size, Point offset,
                bool transparent) {
    if (transparent) {
        bitmap->drawTransparent(context, size, offset);
    } else {
        bitmap->draw(context, size, offset);
    }
}

// The toggled value: a value whose integer part is not 0 is on (so 0.5 counts as off).
float flipped(float value) {
    return std::trunc(value) != 0.0f ? 0.0f : 1.0f;
}

// Tests against exactly 0, unlike flipped: a saved 0.5 counts as on and gives 0.
float kicked(float saved) {
    return saved == 0.0f ? 1.0f : 0.0f;
}

void tell(Control& control, DrawContext* context) {
    if (ControlListener* listener = control.getListener()) {
        listener->valueChanged(context, &control);
    }
}

// Which held buttons keep a momentary press tracking.
enum class KickHold { LeftAlone, Anything };

// The first rule compares the entire mask, so a second button or a modifier going down ends the
// tracking; the second accepts any bit.
bool holds(KickHold rule, int buttons) {
    return rule == KickHold::LeftAlone ? buttons == MouseLeft : buttons != 0;
}

// The momentary press: on while the cursor is over the button, the saved value while it is off
// it, and 0 at the end in every case.
void kick(Control& control, DrawContext* context, Point& where, KickHold rule) {
    if (!control.getMouseEnabled() || !context) {
        return;
    }
    const int buttons = context->getMouseButtons();
    if (!(buttons & MouseLeft)) {
        return;
    }
    const float saved = control.getValue();
    Frame* frame = control.getFrame();
    if (holds(rule, buttons)) {
        if (frame) {
            frame->beginEdit(control.getTag());
        }
        while (true) {
            // The value is set before the mouse is polled again, so even a click shorter than one
            // pass takes effect. With a saved 0, crossing the edge gives 1 inside and 0 outside.
            control.setValue(control.getViewSize().pointInside(where) ? kicked(saved) : saved);
            if (control.isDirty()) {
                tell(control, context);
            }
            context->getMouseLocation(where);
            control.doIdle();
            // The loop also ends when the window went away meanwhile: no release will reach it.
            if (!holds(rule, context->getMouseButtons()) || (frame && !frame->isOpen())) {
                break;
            }
        }
        // The break is the loop's one exit, so each beginEdit is matched by this call.
        if (frame) {
            frame->endEdit(control.getTag());
        }
    } else {
        // With a saved 0 the listener hears 1 here and 0 just below, without waiting for the
        // release.
        control.setValue(kicked(saved));
        tell(control, context);
    }
    // Reported without the dirty check, so the listener hears the end of the press even if the
    // value was already 0.
    control.setValue(0.0f);
    tell(control, context);
}

} // namespace

// OnOffButton ----------------------------------------------------------------------------------

OnOffButton::OnOffButton(const Rect& size, ControlListener* listener, int tag, Bitmap* background)
    : Control(size, listener, tag, background) {}

OnOffButton::~OnOffButton() = default;

void OnOffButton::draw(DrawContext* context) {
    if (background_) {
        // The on image starts halfway down: a 40-row bitmap is read from row 20.
        const Point offset{0, value_ != 0.0f ? background_->getHeight() / 2 : 0};
        drawBitmap(background_, context, size_, offset, getTransparency());
    }
    setDirty(false);
}

void OnOffButton::mouse(DrawContext* context, Point&) {
    if (!getMouseEnabled() || !context || !(context->getMouseButtons() & MouseLeft)) {
        return;
    }
    value_ = flipped(value_);
    doIdle();
    tell(*this, context);
}

// KickButton -----------------------------------------------------------------------------------

KickButton::KickButton(const Rect& size, ControlListener* listener, int tag, int imageHeight,
                       Bitmap* background, const Point& backgroundOffset)
    : Control(size, listener, tag, background), backgroundOffset_(backgroundOffset),
      imageHeight_(imageHeight) {}

KickButton::~KickButton() = default;

void KickButton::draw(DrawContext* context) {
    clampValue();
    Point offset = backgroundOffset_;
    if (value_ != 0.0f) {
        offset.v += imageHeight_;
    }
    if (background_) {
        drawBitmap(background_, context, size_, offset, getTransparency());
    }
    setDirty(false);
}

void KickButton::mouse(DrawContext* context, Point& where) {
    kick(*this, context, where, KickHold::LeftAlone);
}

// HandleButton ---------------------------------------------------------------------------------

HandleButton::HandleButton(const Rect& size, ControlListener* listener, int tag, Bitmap* background,
                           Bitmap* handle, const Point& backgroundOffset)
    : Control(size, listener, tag, background), backgroundOffset_(backgroundOffset),
      handle_(handle) {
    // The base class is handed the background alone, so this second bitmap needs a reference of
    // its own, given back in the destructor.
    if (handle_) {
        handle_->remember();
    }
}

HandleButton::~HandleButton() {
    if (handle_) {
        handle_->forget();
    }
}

void HandleButton::draw(DrawContext* context) {
    if (!background_ || !handle_) {
        return;
    }
    if (value_ == 0.0f) {
        drawBitmap(background_, context, size_, backgroundOffset_, getTransparency());
    } else {
        // The background offset applies to the off image; the on image is read from its top-left
        // corner.
        drawBitmap(handle_, context, size_, {0, 0}, getTransparency());
    }
    setDirty(false);
}

void HandleButton::mouse(DrawContext* context, Point&) {
    if (!getMouseEnabled() || !context || !(context->getMouseButtons() & MouseLeft)) {
        return;
    }
    value_ = flipped(value_);
    // Drawn here rather than left to the idle step, so the new image is drawn before the listener
    // runs.
    draw(context);
    tell(*this, context);
}

// HandleKickButton -----------------------------------------------------------------------------

HandleKickButton::HandleKickButton(const Rect& size, ControlListener* listener, int tag,
                                   Bitmap* background, Bitmap* handle,
                                   const Point& backgroundOffset)
    : HandleButton(size, listener, tag, background, handle, backgroundOffset) {}

HandleKickButton::~HandleKickButton() = default;

void HandleKickButton::mouse(DrawContext* context, Point& where) {
    kick(*this, context, where, KickHold::Anything);
}

} // namespace gravelmor::gui
