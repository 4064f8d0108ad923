#include "gui/Control.h"

#include "gui/Bitmap.h"
#include "gui/Frame.h"

namespace gravelmor::gui {

Control::Control(const Rect& size, ControlListener* listener, int tag, Bitmap* background)
    : View(size), listener_(listener), tag_(tag), background_(background) {
    if (background_) {
        background_->remember();
    }
}

Control::~Control() {
    if (background_) {
        background_->forget();
    }
}

bool Control::isDirty() {
    return value_ != oldValue_ || dirty_;
}

void Control::setDirty(bool dirty) {
    dirty_ = dirty;
    if (!dirty) {
        oldValue_ = value_;
    } else {
        // Anything but the value, so that a change made and undone later still shows as dirty.
        oldValue_ = value_ == -1.0f ? 0.0f : -1.0f;
    }
}

void Control::doIdle() {
    FrameEditor* editor = frame_ ? frame_->getEditor() : nullptr;
    if (editor) {
        editor->idleStep();
    }
}

void Control::setValue(float value) {
    value_ = value;
}
float Control::getValue() {
    return value_;
}
void Control::setValueAt(int, float value) {
    setValue(value);
}
float Control::getValueAt(int) {
    return getValue();
}
void Control::setMin(float value) {
    min_ = value;
}
float Control::getMin() {
    return min_;
}
void Control::setMax(float value) {
    max_ = value;
}
float Control::getMax() {
    return max_;
}
void Control::setOldValue(float value) {
    oldValue_ = value;
}
float Control::getOldValue() {
    return oldValue_;
}
void Control::setDefaultValue(float value) {
    defaultValue_ = value;
}
float Control::getDefaultValue() {
    return defaultValue_;
}
void Control::setTag(int tag) {
    tag_ = tag;
}

void Control::setBackground(Bitmap* background) {
    // The new reference is taken before the old one goes, so that setting the bitmap the
    // control already holds cannot free it on the way.
    if (background) {
        background->remember();
    }
    if (background_) {
        background_->forget();
    }
    background_ = background;
}

Bitmap* Control::getBackground() {
    return background_;
}
void Control::setWheelInc(float increment) {
    wheelInc_ = increment;
}
float Control::getWheelInc() {
    return wheelInc_;
}

void Control::clampValue() {
    if (value_ > max_) {
        value_ = max_;
    } else if (value_ < min_) {
        value_ = min_;
    }
}

} // namespace gravelmor::gui
