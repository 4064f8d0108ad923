#include "layout/LayoutEditor.h"

#include "editor/VersionInfo.h"
#include "framework/FrameworkEffect.h"
#include "framework/ParameterStore.h"
#include "gui/Bitmap.h"
#include "gui/Frame.h"
#include "gui/controls/Knob.h"
#include "gui/controls/OnOffButton.h"
#include "gui/controls/ParamDisplay.h"
#include "gui/controls/Slider.h"
#include "gui/controls/Splash.h"
#include "gui/controls/TextEdit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace gravelmor::layout {

namespace {

gui::Rect normalised(gui::Rect r) {
    if (r.left > r.right) {
        std::swap(r.left, r.right);
    }
    if (r.top > r.bottom) {
        std::swap(r.top, r.bottom);
    }
    return r;
}

void copyBounded(char* out, std::size_t size, const std::string& text) {
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

} // namespace

LayoutEditor::LayoutEditor(host::AudioEffectBase* effect, ParameterStore* store,
                           const int* layoutIds)
    : GuiEditor(effect), store_(store), hasLayoutResources_(layoutIds != nullptr) {
    if (layoutIds) {
        firstLayoutId_ = layoutIds[0];
        mainLayoutId_ = layoutIds[1];
        lastLayoutId_ = layoutIds[2];
    }
}

LayoutEditor::~LayoutEditor() {
    panelBuilt_ = false;
    controls_.reset();
    // The frame's views hold their own references to the bitmaps they use.
    destroyFrame();
    bitmaps_.release();
}

// Layout-driven open without records: the frame over the background, no controls.
int LayoutEditor::open(void* parentWindow) {
    GuiEditor::open(parentWindow);
    layoutParentWindow_ = parentWindow;
    gui::Bitmap* background = bitmaps_.get(backgroundId_);
    if (!background) {
        background = bitmaps_.getDefault();
    }
    const int width = background ? background->getWidth() : rect_.right - rect_.left;
    const int height = background ? background->getHeight() : rect_.bottom - rect_.top;
    frame_ = new gui::Frame({0, 0, width, height},
                            reinterpret_cast<platform::NativeWindow>(parentWindow), this);
    frame_->setBackground(background);
    buildControls();
    panelBuilt_ = true;
    requestUpdate();
    return 1;
}

void LayoutEditor::close() {
    panelBuilt_ = false;
    if (!keepBitmaps_) {
        bitmaps_.release();
    }
    aboutBox_ = nullptr;
    destroyFrame();
}

void LayoutEditor::idle() {
    if (!panelBuilt_ || !store_) {
        return;
    }
    store_->raiseReadGuard();
    // The record poll walks no records in a panel built in code.
    GuiEditor::idle();
    if (store_->readGuard() > 0) {
        store_->lowerReadGuard();
    }
    store_->setRefreshPending(true);
}

int LayoutEditor::keyDown(host::KeyRecord& key) {
    if (auto* effect = dynamic_cast<FrameworkEffect*>(effect_)) {
        return effect->editorKeyHook(key);
    }
    return 0;
}

void LayoutEditor::parameterChanged(int, float) {
    // Record-bound controls are brought in step by the idle poll of the layout-driven half.
    requestUpdate();
}

int LayoutEditor::loadLayouts() {
    // Layout documents are read by the layout-driven half; without it nothing is loaded.
    return 0;
}

void LayoutEditor::dataParameterChanged(int, void*, int, int) {}

int LayoutEditor::setControlRecords(const ControlRecord*, int) {
    return recordCount_;
}

void LayoutEditor::detachControl(int index) {
    if (!frame_ || !controls_ || index < 0 || index >= controlsMade_) {
        return;
    }
    gui::Control* control = controls_[index];
    if (control && frame_->isChild(control)) {
        frame_->removeView(control, false);
    }
}

void LayoutEditor::attachControl(int index) {
    if (!frame_ || !controls_ || index < 0 || index >= controlsMade_) {
        return;
    }
    gui::Control* control = controls_[index];
    if (control && !frame_->isChild(control)) {
        frame_->addView(control);
        control->setDirty(true);
    }
}

void LayoutEditor::sampleRateChanged(float) {}

void LayoutEditor::loadLayoutResource(int, int) {}

void LayoutEditor::valueToText(float value, char* text, int) {
    if (text) {
        std::snprintf(text, 256, "%.1f", value);
    }
}

void LayoutEditor::textToValue(char* input, char* output, int) {
    if (!input || !output) {
        return;
    }
    for (char* p = input; *p; ++p) {
        if (*p == ',') {
            *p = '.';
        }
    }
    float value = 0.0f;
    // Text without a number reads as 0.
    if (std::sscanf(input, "%f", &value) != 1) {
        value = 0.0f;
    }
    std::snprintf(input, 256, "%2.2f", value);
    std::memcpy(output, input, std::strlen(input) + 1);
}

gui::Control* LayoutEditor::addToFrame(gui::Control* control) {
    if (!control) {
        return nullptr;
    }
    if (!frame_ || !frame_->addView(control)) {
        // Nobody took the creator's reference.
        control->forget();
        return nullptr;
    }
    return control;
}

void LayoutEditor::addButton(gui::Control** out, int x, int y, int tag, int bitmapId) {
    addOnOffButton(out, x, y, tag, bitmapId);
}

void LayoutEditor::addOnOffButton(gui::Control** out, int x, int y, int tag, int bitmapId) {
    gui::Bitmap* bitmap = bitmaps_.get(bitmapId);
    const gui::Rect size =
        normalised({x, y, x + bitmaps_.widthOf(bitmapId), y + bitmaps_.heightOf(bitmapId) / 2});
    auto* button = new (std::nothrow) gui::OnOffButton(size, this, tag, bitmap);
    gui::Control* made = addToFrame(button);
    if (out) {
        *out = made;
    }
}

void LayoutEditor::addKnobInRect(gui::Control** out, gui::Rect size, int tag, int handleId, int) {
    size = normalised(size);
    auto* knob = new (std::nothrow) gui::Knob(size, this, tag, bitmaps_.getDefault(),
                                              bitmaps_.get(handleId), {size.left, size.top});
    gui::Control* made = addToFrame(knob);
    if (out) {
        *out = made;
    }
}

void LayoutEditor::addKnob(gui::Control** out, int x, int y, int w, int h, int tag, int handleId,
                           int backgroundId) {
    gui::Bitmap* background =
        backgroundId == -1 ? bitmaps_.getDefault() : bitmaps_.get(backgroundId);
    auto* knob = new (std::nothrow) gui::Knob(normalised({x, y, x + w, y + h}), this, tag,
                                              background, bitmaps_.get(handleId), {x, y});
    gui::Control* made = addToFrame(knob);
    if (out) {
        *out = made;
    }
}

void LayoutEditor::addAnimKnob(gui::Control** out, gui::Rect size, int tag, gui::Bitmap* strip,
                               gui::Point offset) {
    size = normalised(size);
    const int frameHeight = size.bottom - size.top;
    const int frameCount = strip && frameHeight > 0 ? strip->getHeight() / frameHeight : 0;
    auto* knob =
        new (std::nothrow) gui::AnimKnob(size, this, tag, frameCount, frameHeight, strip, offset);
    if (knob) {
        knob->setTransparency(true);
    }
    gui::Control* made = addToFrame(knob);
    if (out) {
        *out = made;
    }
}

void LayoutEditor::addVerticalSlider(gui::Control** out, int x, int y, int tag, int handleId,
                                     int backgroundId, bool add) {
    gui::Bitmap* handle = bitmaps_.get(handleId);
    gui::Bitmap* background = bitmaps_.get(backgroundId);
    const int backgroundHeight = bitmaps_.heightOf(backgroundId);
    const gui::Rect size = normalised({x, y, x + bitmaps_.widthOf(handleId), y + backgroundHeight});
    auto* slider = new (std::nothrow)
        gui::VerticalSlider(size, this, tag, y, y + backgroundHeight - bitmaps_.heightOf(handleId),
                            handle, background, {0, 0}, gui::BottomStyle);
    if (slider) {
        slider->setDrawTransparentHandle(true);
        slider->setFreeClick(false);
    }
    gui::Control* made = slider;
    if (add) {
        made = addToFrame(slider);
    } else if (!out && slider) {
        // Not added and not handed out: nobody would hold it.
        slider->forget();
        made = nullptr;
    }
    if (out) {
        *out = made;
    }
}

void LayoutEditor::addHorizontalSlider(gui::Control** out, int x, int y, int tag, int handleId,
                                       int backgroundId, bool add) {
    gui::Bitmap* handle = bitmaps_.get(handleId);
    gui::Bitmap* background = bitmaps_.get(backgroundId);
    const int backgroundWidth = bitmaps_.widthOf(backgroundId);
    const gui::Rect size = normalised({x, y, x + backgroundWidth, y + bitmaps_.heightOf(handleId)});
    auto* slider = new (std::nothrow)
        gui::HorizontalSlider(size, this, tag, x, x + backgroundWidth - bitmaps_.widthOf(handleId),
                              handle, background, {0, 0}, gui::LeftStyle);
    if (slider) {
        slider->setDrawTransparentHandle(true);
        slider->setFreeClick(false);
    }
    gui::Control* made = slider;
    if (add) {
        made = addToFrame(slider);
    } else if (!out && slider) {
        // Not added and not handed out: nobody would hold it.
        slider->forget();
        made = nullptr;
    }
    if (out) {
        *out = made;
    }
}

void LayoutEditor::addLabel(gui::Control** out, gui::Rect size, void (*convert)(float, char*)) {
    auto* label = new (std::nothrow) gui::ParamDisplay(normalised(size), nullptr, 0);
    if (label) {
        label->setFont(gui::FontVerySmall);
        label->setStringConvert(convert);
    }
    gui::Control* made = addToFrame(label);
    if (out) {
        *out = made;
    }
}

void LayoutEditor::addParamDisplay(gui::Control** out, gui::Rect size, int tag, bool add) {
    auto* display = new (std::nothrow) gui::ParamDisplay(normalised(size), nullptr, 0);
    if (display) {
        display->setFont(gui::FontVerySmall);
        display->setTag(tag);
        display->setStringConvert(&LayoutEditor::valueToTextHook, display);
    }
    gui::Control* made = display;
    if (add) {
        made = addToFrame(display);
    } else if (!out && display) {
        // Not added and not handed out: nobody would hold it.
        display->forget();
        made = nullptr;
    }
    if (out) {
        *out = made;
    }
}

void LayoutEditor::addNumericEdit(gui::Control** out, gui::Rect size, int tag) {
    auto* edit =
        new (std::nothrow) gui::NumericEdit(normalised(size), this, tag, nullptr, nullptr, 0);
    if (edit) {
        edit->setFont(gui::FontVerySmall);
        edit->setValueConvert(&LayoutEditor::valueToTextHook, edit);
    }
    gui::Control* made = addToFrame(edit);
    if (out) {
        *out = made;
    }
}

void LayoutEditor::addTextEdit(gui::Control** out, gui::Rect size, int tag) {
    auto* edit = new (std::nothrow) gui::TextEdit(normalised(size), this, tag, nullptr, nullptr, 0);
    if (edit) {
        edit->setFont(gui::FontVerySmall);
        edit->setTextEditConvert(&LayoutEditor::textToValueHook, edit);
    }
    gui::Control* made = addToFrame(edit);
    if (out) {
        *out = made;
    }
}

void LayoutEditor::addAboutBox(gui::Rect size, int bitmapId, gui::Rect firstArea,
                               gui::Rect secondArea, gui::Color colour, int alignment) {
    const gui::Rect display{0, 0, bitmaps_.widthOf(bitmapId), bitmaps_.heightOf(bitmapId)};
    auto* box = new (std::nothrow)
        gui::AboutBox(normalised(size), this, 0, bitmaps_.get(bitmapId), display, {0, 0});
    aboutBox_ = box;
    if (box && frame_ && !frame_->addView(box)) {
        box->forget();
        aboutBox_ = nullptr;
    }
    setAboutTexts(firstArea, secondArea, colour, alignment);
}

bool LayoutEditor::buildControls() {
    // Builds the controls of the records; a panel built in code has none.
    controlsMade_ = recordCount_;
    return true;
}

void LayoutEditor::setAboutTexts(gui::Rect firstArea, gui::Rect secondArea, gui::Color colour,
                                 int alignment) {
    if (!aboutBox_) {
        return;
    }
    const editor::VersionInfo version;
    char value[editor::VersionInfo::TextSize];
    char first[AboutTextSize];
    char second[AboutTextSize];
    // The about box's lines are as long as its buffers; a longer text is cut.
    version.fileVersion(value);
    copyBounded(first, sizeof first, "Version: " + std::string(value));
    version.legalNotice(value);
    copyBounded(second, sizeof second, value);
    if (firstArea.width() + firstArea.height() > 0) {
        aboutBox_->setFirstText(first, firstArea.left, firstArea.top, firstArea.right,
                                firstArea.bottom, colour, alignment);
    }
    if (secondArea.width() + secondArea.height() > 0) {
        aboutBox_->setSecondText(second, secondArea.left, secondArea.top, secondArea.right,
                                 secondArea.bottom, colour, alignment);
    }
}

bool LayoutEditor::createControl(int, int, int, int, int, int, gui::Bitmap*, gui::Bitmap*) {
    // Control records are made into controls by the layout-driven half.
    return false;
}

void LayoutEditor::setTrackOffset(int offset) {
    trackOffset_ = offset;
}

void LayoutEditor::decryptLayout(std::istream&, std::ostream&) {
    // Layout documents are decrypted by the layout-driven half.
}

void LayoutEditor::valueChanged(gui::DrawContext*, gui::Control*) {
    // Record-bound controls only; a panel built in code answers its controls itself.
}

bool LayoutEditor::onDrop(void**, int, int, gui::Point&) {
    return true;
}

void LayoutEditor::valueToTextHook(float value, char* text, void* data) {
    auto* control = static_cast<gui::Control*>(data);
    if (!control || !control->getFrame()) {
        return;
    }
    if (auto* editor = dynamic_cast<LayoutEditor*>(control->getFrame()->getEditor())) {
        editor->valueToText(value, text, control->getTag());
    }
}

void LayoutEditor::textToValueHook(char* input, char* output, void* data) {
    auto* control = static_cast<gui::Control*>(data);
    if (!control || !control->getFrame()) {
        return;
    }
    if (auto* editor = dynamic_cast<LayoutEditor*>(control->getFrame()->getEditor())) {
        editor->textToValue(input, output, control->getTag());
    }
}

} // namespace gravelmor::layout
