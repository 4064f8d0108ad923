#pragma once

#include "gui/View.h"

#include <cstdint>

namespace gravelmor::gui {

class Bitmap;
class Control;

// Receives every value change of the controls it listens to.
class ControlListener {
public:
    virtual void valueChanged(DrawContext* context, Control* control) = 0;

protected:
    ~ControlListener() = default;
};

// A view with a value inside a range, a tag naming the parameter it edits, an optional
// background bitmap and a listener. Abstract: each control family draws itself.
class Control : public View {
public:
    Control(const Rect& size, ControlListener* listener, int tag, Bitmap* background);
    ~Control() override;

    void draw(DrawContext* context) override = 0;
    // Dirty while the value differs from the one at the last clean draw, or when marked.
    bool isDirty() override;
    void setDirty(bool dirty) override;

    // Lets the editor repaint and the host run while the control tracks the mouse.
    virtual void doIdle();
    virtual void setValue(float value);
    virtual float getValue();
    virtual void setValueAt(int index, float value);
    virtual float getValueAt(int index);
    virtual void setMin(float value);
    virtual float getMin();
    virtual void setMax(float value);
    virtual float getMax();
    virtual void setOldValue(float value);
    virtual float getOldValue();
    virtual void setDefaultValue(float value);
    virtual float getDefaultValue();
    virtual void setTag(int tag);
    virtual void setBackground(Bitmap* background);
    virtual Bitmap* getBackground();
    virtual void setWheelInc(float increment);
    virtual float getWheelInc();
    virtual void clampValue();

    int getTag() const { return tag_; }
    ControlListener* getListener() const { return listener_; }

protected:
    ControlListener* listener_;
    std::int32_t tag_;
    float oldValue_ = 1.0f;
    float defaultValue_ = 0.5f;
    float value_ = 0.0f;
    float min_ = 0.0f;
    float max_ = 1.0f;
    float wheelInc_ = 0.1f;
    Bitmap* background_;
};

} // namespace gravelmor::gui
