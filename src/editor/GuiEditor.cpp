#include "editor/GuiEditor.h"

#include "host/AudioEffectBase.h"
#include "platform/Display.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace gravelmor::editor {

namespace {

// The clock, the sleep and the paint of the idle step come from the module's display, held for
// the call (the frame holds the same one while it exists). Without any window system the
// display's clock read without a display and a real sleep stand in, and there is nothing to
// paint.
class IdleServices {
public:
    IdleServices() : display_(platform::acquireDisplay()) {}

    std::uint32_t tickCount() { return display_ ? display_->tickCount() : platform::tickCount(); }
    void sleep(std::uint32_t milliseconds) {
        if (display_) {
            display_->sleep(milliseconds);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        }
    }
    void deliverOnePaint() {
        if (display_) {
            display_->deliverOnePaint();
        }
    }

private:
    std::shared_ptr<platform::Display> display_;
};

} // namespace

GuiEditor::GuiEditor(host::AudioEffectBase* effect) : EditorBase(effect) {
    // The clock only: an editor is made with its effect, and must not connect to the window
    // system (or complain that there is none) before it is opened.
    nextIdleTime_ = platform::tickCount();
    platform::initialiseWindowThread();
}

GuiEditor::~GuiEditor() {
    // A derived editor closes its frame; one left open still goes with the editor.
    destroyFrame();
    platform::uninitialiseWindowThread();
}

void GuiEditor::destroyFrame() {
    if (frame_) {
        gui::Frame* frame = frame_;
        frame_ = nullptr;
        frame->forget();
    }
}

void GuiEditor::takeScreenScale(void* window) {
    if (scaleTaken_ || frame_) {
        return;
    }
    scaleTaken_ = true;
    const double screen = platform::screenScale(reinterpret_cast<platform::NativeWindow>(window));
    if (screen >= MinScale && platform::drawsAtScales()) {
        scale_ = std::min(screen, double(MaxScale));
    }
}

int GuiEditor::getRect(host::Rect16** out) {
    takeScreenScale(nullptr);
    if (out) {
        if (scale_ == 1.0) {
            *out = &rect_;
        } else {
            auto device = [this](std::int16_t v) {
                return static_cast<std::int16_t>(
                    std::clamp(std::lround(v * scale_), -32768L, 32767L));
            };
            scaledRect_ = {device(rect_.top), device(rect_.left), device(rect_.bottom),
                           device(rect_.right)};
            *out = &scaledRect_;
        }
    }
    return 1;
}

bool GuiEditor::setScale(float scale) {
    if (!(scale >= MinScale && scale <= MaxScale) || !platform::drawsAtScales()) {
        return false;
    }
    scale_ = scale;
    scaleTaken_ = true;
    scaleTold_ = true;
    if (frame_) {
        frame_->setScale(scale_);
    }
    return true;
}

std::optional<double> GuiEditor::scaleForScreen(double screenScale) {
    if (scaleTold_ || !platform::drawsAtScales() || !(screenScale > 0.0)) {
        return std::nullopt;
    }
    scale_ = std::clamp(screenScale, double(MinScale), double(MaxScale));
    return scale_;
}

int GuiEditor::open(void* parentWindow) {
    takeScreenScale(parentWindow);
    requestUpdate();
    EditorBase::open(parentWindow);
    return 0;
}

void GuiEditor::close() {}

void GuiEditor::idle() {
    // The host's idle may call back into the editor while the idle step runs it.
    if (inIdleStep_) {
        return;
    }
    if (updateRequested_.exchange(0) != 0) {
        runUpdate();
    }
    if (frame_) {
        // The window's pending events first (on systems whose events wait for the plug-in to
        // fetch them), except inside the idle step: a tracking loop must not receive presses.
        if (!inTrackingStep_) {
            if (platform::Display* display = frame_->getDisplay()) {
                display->pump();
            }
        }
        if (frame_) {
            frame_->idle();
        }
    }
}

int GuiEditor::setKnobMode(int mode) {
    gui::setKnobMode(mode);
    return 1;
}

bool GuiEditor::wheel(float distance) {
    if (!frame_) {
        return false;
    }
    return frame_->onWheel(nullptr, gui::Point{0, 0}, distance);
}

void GuiEditor::parameterChanged(int, float) {
    requestUpdate();
}

void GuiEditor::drawAll(host::Rect16*) {
    if (frame_) {
        frame_->redraw(nullptr);
    }
}

void GuiEditor::idleStep() {
    IdleServices services;
    std::uint32_t now = services.tickCount();
    if (now < nextIdleTime_) {
        services.sleep(IdleSleep);
        now += IdleSleep;
        if (now < nextIdleTime_ - IdleEarly) {
            return;
        }
    }
    inTrackingStep_ = true;
    idle();
    inTrackingStep_ = false;
    services.deliverOnePaint();
    nextIdleTime_ = now + IdleInterval;
    inIdleStep_ = true;
    if (effect_) {
        effect_->hostIdle();
    }
    inIdleStep_ = false;
}

} // namespace gravelmor::editor
