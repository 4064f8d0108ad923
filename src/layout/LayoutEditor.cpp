/*
 * Builds an editor panel from an encrypted layout document and keeps its controls in step with the
 * effect's parameters. A document is decrypted, parsed and copied into control records, and
 * buildControls turns these into controls in a frame. A control's tag is its record's index, which
 * leads valueChanged from a moved control to its parameter. In the other direction
 * parameterChanged writes to the controls at once on the window thread, while other threads only
 * post the index for idle to apply. Controls belong to the frame, so controls_ and aboutBox_ hold
 * borrowed pointers.
 */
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
#include "layout/LayoutCrypt.h"
#include "layout/LayoutError.h"
#include "layout/LayoutReader.h"
#include "platform/MessageBox.h"
#include "platform/Numbers.h"
#include "platform/Resources.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

namespace gravelmor::layout {

namespace {

// Swaps edges that are the wrong way round, so width and height are never negative. A control at x
// 10 with width -4 has edges 10 and 6 and becomes 6 to 10.
gui::Rect normalised(gui::Rect r) {
    if (r.left > r.right) {
        std::swap(r.left, r.right);
    }
    if (r.top > r.bottom) {
        std::swap(r.top, r.bottom);
    }
    return r;
}

// The size counts the terminator, so a size of 8 keeps at most 7 characters. It must be at least
// 1, because size - 1 would otherwise wrap to a huge number.
void copyBounded(char* out, std::size_t size, const std::string& text) {
    const std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

} // namespace

LayoutFrame::LayoutFrame(const gui::Rect& size, platform::NativeWindow parent,
                         gui::FrameEditor* editor, double scale)
    : Frame(size, parent, editor, scale) {}

LayoutFrame::~LayoutFrame() = default;

// The listener hears of every drop, whatever its type, but its answer is ignored: only the type
// decides the result.
bool LayoutFrame::onDrop(void** items, int count, int type, gui::Point& where) {
    if (dropListener_) {
        dropListener_->onDrop(items, count, type, where);
    }
    return type == 0;
}

// A null layoutIds means the module has no layout resources, and loadLayouts and open then load
// nothing. Otherwise it must hold three ids in the order first, main, last; they are copied, so
// the array need not outlive the call. The store may be null too.
LayoutEditor::LayoutEditor(host::AudioEffectBase* effect, ParameterStore* store,
                           const int* layoutIds)
    : GuiEditor(effect), store_(store), handover_(store ? store->count() : 0),
      hasLayoutResources_(layoutIds != nullptr) {
    if (layoutIds) {
        firstLayoutId_ = layoutIds[0];
        mainLayoutId_ = layoutIds[1];
        lastLayoutId_ = layoutIds[2];
    }
}

LayoutEditor::~LayoutEditor() {
    panelBuilt_ = false;
    // The frame's views hold their own references to the bitmaps they use.
    destroyFrame();
    // Resetting controls_ frees the array of pointers, not the controls, which were the frame's.
    controls_.reset();
    records_.reset();
    reader_.reset();
    bitmaps_.release();
}

// Answers null for an index outside the records. The pointer is good only until setControlRecords
// next replaces the array.
const ControlRecord* LayoutEditor::record(int i) const {
    return records_ && i >= 0 && i < recordCount_ ? &records_[i] : nullptr;
}

gui::Control* LayoutEditor::control(int i) const {
    return controls_ && i >= 0 && i < recordCount_ ? controls_[i] : nullptr;
}

void LayoutEditor::showMessage(const char* text, const char* caption) {
    platform::showMessageBox(text, caption);
}

void LayoutEditor::reportLayoutError(const char* text) {
    showMessage(text, "Layout");
}

int LayoutEditor::open(void* parentWindow) {
    if (frame_) {
        // Opened twice without a close: the panel that is there stays (a second frame would
        // leave the first one's window behind).
        return 1;
    }
    layoutParentWindow_ = parentWindow;
    // The thread that opens the panel becomes the window thread. parameterChanged compares against
    // it to choose between touching the controls and posting, so this must come before
    // buildControls, which calls parameterChanged.
    handover_.setWindowThread();
    // Whatever arrived while the panel was closed is in the store, which the build reads.
    handover_.clear();
    if (hasLayoutResources_) {
        // A document that does not load leaves the panel as it was; the host hears nothing.
        try {
            if (keepBitmaps_) {
                // With kept bitmaps the document is loaded in full once and later opens reuse it.
                // The flag is set only after the load returns, so a load that threw is tried again
                // at the next open. Without kept bitmaps, close has released them and each open
                // loads them again.
                if (!fullLoadDone_) {
                    loadLayoutResource(mainLayoutId_, LayoutAllParts);
                    fullLoadDone_ = true;
                }
            } else {
                loadLayoutResource(mainLayoutId_, LayoutBitmaps | LayoutControls);
            }
        } catch (const std::exception& e) {
            reportLayoutError(e.what());
        } catch (...) {
            reportLayoutError("Layout not loaded");
        }
    }
    // The panel is as large as its background, or as the default bitmap. With neither, the size
    // already in rect_ stays.
    gui::Bitmap* background = bitmaps_.get(backgroundId_);
    if (!background) {
        background = bitmaps_.getDefault();
    }
    const int width = background ? background->getWidth() : rect_.right - rect_.left;
    const int height = background ? background->getHeight() : rect_.bottom - rect_.top;
    rect_ = {0, 0, static_cast<std::int16_t>(height), static_cast<std::int16_t>(width)};
    GuiEditor::open(parentWindow);
    auto* frame = new (std::nothrow)
        LayoutFrame({0, 0, width, height}, reinterpret_cast<platform::NativeWindow>(parentWindow),
                    this, scale());
    if (!frame) {
        return 0;
    }
    // buildControls does nothing without frame_, so the frame is stored first. The loads above ran
    // while frame_ was still null, which is why they did not build the controls themselves.
    frame_ = frame;
    buildControls();
    requestUpdate();
    frame->setDropListener(this);
    return 1;
}

void LayoutEditor::close() {
    // Cleared first, so that idle and parameterChanged leave the controls alone from here on.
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
    // The guard stays raised while this pass reads the store. The check before lowering keeps the
    // count from going below zero.
    store_->raiseReadGuard();
    // Only indexes were posted; the value is asked from the effect now. A parameter that changed
    // several times since the last idle therefore shows its present value, not an outdated one.
    handover_.take([this](int index) { applyToRecords(index, reportedValue(index)); });
    pollRecords();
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

// Copies the values that changed since the last idle into the polled controls. The changed
// mark stays for the audio path, which applies the value to the engine: the panel only looks.
void LayoutEditor::pollRecords() {
    if (!records_ || !controls_) {
        return;
    }
    for (int i = 0; i < controlsMade_; ++i) {
        const ControlRecord& r = records_[i];
        gui::Control* c = controls_[i];
        const int p = r.parameter;
        if (!c || !r.polled || p < 0 || !store_->isChanged(p)) {
            continue;
        }
        // A direct control works on the normalised value, the others on the parameter's own scale.
        // A control that is not direct is skipped when its parameter's style is 0.
        if (r.direct) {
            c->setValue(store_->heardNormalised(p));
        } else if (store_->style(p) != 0) {
            c->setValue(store_->heardValue(p));
        }
    }
}

// A parameter that has tracks is shifted by the current track offset: parameter 10 with offset 3
// gives 13. Without tracks the offset does not count. Callers make sure that store_ and records_
// exist and that i is in range.
int LayoutEditor::parameterOfRecord(int i) const {
    const int p = records_[i].parameter;
    if (p >= 0 && store_->nTracks(p) > 0) {
        return p + trackOffset_;
    }
    return p;
}

// The tag is read as a record index. Without records the base class answers; with them, a tag
// outside the records, a record without a parameter, or a shifted index past the store's end gives
// -1.
int LayoutEditor::parameterForTag(int tag) {
    if (recordCount_ == 0) {
        return GuiEditor::parameterForTag(tag);
    }
    if (!store_ || !records_ || tag < 0 || tag >= recordCount_ || records_[tag].parameter < 0) {
        return -1;
    }
    const int p = parameterOfRecord(tag);
    return p < store_->count() ? p : -1;
}

void LayoutEditor::parameterChanged(int index, float value) {
    if (!store_) {
        return;
    }
    // The value is dropped on purpose: another thread must not touch the controls, and idle reads
    // the value again when it takes the index.
    if (!handover_.onWindowThread()) {
        handover_.post(index);
        requestUpdate();
        return;
    }
    if (!panelBuilt_) {
        return;
    }
    applyToRecords(index, value);
    requestUpdate();
}

float LayoutEditor::reportedValue(int index) const {
    return effect_ ? effect_->getParameter(index) : 0.0f;
}

void LayoutEditor::applyToRecords(int index, float value) {
    if (records_ && controls_) {
        for (int i = 0; i < controlsMade_; ++i) {
            const ControlRecord& r = records_[i];
            gui::Control* c = controls_[i];
            if (!c || r.parameter < 0 || parameterOfRecord(i) != index) {
                continue;
            }
            // Records of one group share a parameter, and each stands for one value of it. With
            // group indexes 0, 1 and 2 and a value of 1, the second control gets 1 and the other
            // two get 0.
            if (r.groupIndex >= 0) {
                c->setValue(store_->heardValue(index) == static_cast<float>(r.groupIndex) ? 1.0f
                                                                                          : 0.0f);
            } else if (r.direct) {
                c->setValue(value);
            } else {
                c->setValue(store_->denormalise(index, value));
            }
        }
    }
}

int LayoutEditor::loadLayouts() {
    if (!hasLayoutResources_) {
        firstLayoutId_ = mainLayoutId_ = lastLayoutId_ = -1;
        return 0;
    }
    if (!reader_) {
        reader_ = std::make_unique<LayoutReader>();
    }
    // The other documents only add their parameters, bitmaps and templates; the main one gives
    // the records and the parameters with their defaults.
    try {
        // The range includes both ends. With no parts asked for, a document is only parsed. The
        // main document is loaded last, so backgroundId_ is taken from the reader after that
        // parse. An exception ends the whole sequence, so a bad document in the range also keeps
        // the main one from loading here.
        for (int id = firstLayoutId_; id <= lastLayoutId_; ++id) {
            loadLayoutResource(id, 0);
        }
        // The bitmaps too: a host asks for the editor rectangle, which is the background's size,
        // before it opens the editor and sizes its window by the answer.
        loadLayoutResource(mainLayoutId_,
                           LayoutBitmaps | LayoutControls | LayoutParameters | LayoutValues);
    } catch (const std::exception& e) {
        reportLayoutError(e.what());
    } catch (...) {
        reportLayoutError("Layout not loaded");
    }
    return 0;
}

void LayoutEditor::dataParameterChanged(int, void*, int, int) {}

// Replaces all records and returns how many were taken; null records or a negative count give an
// empty set. The copy is finished before the old array is released, so the source may lie in
// records_ itself, and a failed allocation leaves the old records in place.
int LayoutEditor::setControlRecords(const ControlRecord* records, int n) {
    if (!records || n < 0) {
        n = 0;
    }
    auto copy = std::make_unique<ControlRecord[]>(std::size_t(n));
    auto controls = std::make_unique<gui::Control*[]>(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        copy[i] = records[i];
        copy[i].direct = true;
        copy[i].polled = false;
        controls[i] = nullptr;
    }
    // The old controls belong to the frame; the next build makes the new ones.
    controlsMade_ = 0;
    records_ = std::move(copy);
    controls_ = std::move(controls);
    recordCount_ = n;
    return n;
}

// Takes a control out of the frame but keeps its entry in controls_, which attachControl uses to
// put it back. The isChild checks make a repeated call of either one do nothing.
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

// Only the low 16 bits of the id name the resource, so 0x10065 loads 0x65. A missing resource
// throws, and the callers here turn that into a message.
void LayoutEditor::loadLayoutResource(int id, int parts) {
    const std::optional<std::string> bytes = platform::loadBinaryResource(id & 0xFFFF);
    if (!bytes) {
        throw LayoutError("Resource Not Found", 0);
    }
    std::istringstream stored(*bytes);
    loadStoredLayout(stored, parts);
}

void LayoutEditor::loadStoredLayout(std::istream& stored, int parts) {
    std::stringstream text;
    decryptLayout(stored, text);
    text.seekg(0);
    loadLayout(text, parts);
}

void LayoutEditor::loadLayout(std::istream& text, int parts) {
    if (!reader_) {
        reader_ = std::make_unique<LayoutReader>();
    }
    // Parsing comes before the editor's own state is touched. If it throws, the background id,
    // bitmaps, records and controls stay as they were.
    reader_->parse(text);
    backgroundId_ = reader_->backgroundId();
    if (parts & LayoutBitmaps) {
        std::vector<int32_t> ids(std::size_t(reader_->bitmapCount()));
        reader_->copyBitmapIds(ids.data(), int32_t(ids.size()));
        bitmaps_.loadList(ids.data(), int(ids.size()), backgroundId_);
        rect_ = {0, 0, static_cast<std::int16_t>(bitmaps_.heightOf(backgroundId_)),
                 static_cast<std::int16_t>(bitmaps_.widthOf(backgroundId_))};
    }
    if (parts & LayoutControls) {
        std::vector<ControlRecord> records(std::size_t(reader_->controlCount()));
        reader_->copyControls(records.data(), int32_t(records.size()));
        // An empty vector may hand over a null pointer, which setControlRecords takes as zero
        // records.
        setControlRecords(records.data(), int(records.size()));
    }
    // LayoutValues has an effect only together with LayoutParameters, because it merely picks the
    // last argument of this call.
    if ((parts & LayoutParameters) && store_) {
        std::vector<ParameterDescriptor> descriptors(std::size_t(reader_->descriptorCount()));
        reader_->copyDescriptors(descriptors.data(), int32_t(descriptors.size()));
        store_->replaceDescriptors(descriptors.data(), int32_t(descriptors.size()),
                                   (parts & LayoutValues) == 0);
    }
    // An open panel is rebuilt at once, even when no parts were asked for. removeAll takes the
    // about box along with the other views, so the pointer to it must be dropped before the build.
    if (frame_) {
        frame_->removeAll(true);
        aboutBox_ = nullptr;
        buildControls();
        frame_->setDirty(true);
    }
}

void LayoutEditor::valueToText(float value, char* text, int) {
    if (text) {
        platform::formatFixed(text, 256, value, 1);
    }
}

// Works in place: input is changed too, first by turning commas into points ("3,5" becomes "3.5"),
// then by the formatted number. Input must therefore have room for 256 bytes, however short its
// text is, and output for the formatted result.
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
    if (!platform::readDecimal(input, value)) {
        value = 0.0f;
    }
    platform::formatFixed(input, 256, value, 2, 2);
    std::memcpy(output, input, std::strlen(input) + 1);
}

// Passes the creator's reference on to the frame. If the frame does not take the control, it is
// released and the answer is null, so callers must go on with the returned pointer and not with
// their own. A null control from a failed allocation passes straight through.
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
    // The control is half as high as its bitmap: a bitmap of 24 by 40 gives a button of 24 by 20.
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

gui::AnimKnob* LayoutEditor::makeAnimKnob(gui::Rect size, int tag, gui::Bitmap* strip,
                                          gui::Point offset) {
    size = normalised(size);
    const int frameHeight = size.bottom - size.top;
    // The strip holds as many frames as the control's height fits into it: a strip 1280 high and a
    // control 40 high give 32, and a remainder is dropped. A missing strip or a height of 0 gives
    // 0 frames instead of a division by zero.
    const int frameCount = strip && frameHeight > 0 ? strip->getHeight() / frameHeight : 0;
    auto* knob =
        new (std::nothrow) gui::AnimKnob(size, this, tag, frameCount, frameHeight, strip, offset);
    if (knob) {
        knob->setTransparency(true);
    }
    return knob;
}

void LayoutEditor::addAnimKnob(gui::Control** out, gui::Rect size, int tag, gui::Bitmap* strip,
                               gui::Point offset) {
    gui::Control* made = addToFrame(makeAnimKnob(size, tag, strip, offset));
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
    // The handle's travel ends one handle height before the background does. With y 10, a
    // background 100 high and a handle 20 high it runs from 10 to 90, where the handle's lower
    // edge meets the background's at 110.
    auto* slider = new (std::nothrow)
        gui::VerticalSlider(size, this, tag, y, y + backgroundHeight - bitmaps_.heightOf(handleId),
                            handle, background, {0, 0}, gui::BottomStyle);
    if (slider) {
        slider->setDrawTransparentHandle(true);
        slider->setFreeClick(false);
    }
    // When add is false the slider goes to the caller through out together with the creator's
    // reference, so the caller must add it to a frame or release it.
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
    // The same rule sideways: with x 5, a background 120 wide and a handle 16 wide, the travel
    // runs from 5 to 109.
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
        // The display passes itself as the hook's data, since the hook finds the editor through
        // the control's frame.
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
    // The box is the frame's once added, and this pointer is only borrowed. loadLayout and close
    // set it to null when the frame's views go.
    aboutBox_ = box;
    if (box && frame_ && !frame_->addView(box)) {
        box->forget();
        aboutBox_ = nullptr;
    }
    setAboutTexts(firstArea, secondArea, colour, alignment);
}

bool LayoutEditor::buildControls() {
    if (!frame_) {
        return false;
    }
    gui::Bitmap* background = bitmaps_.get(backgroundId_);
    if (!background) {
        background = bitmaps_.getDefault();
    }
    frame_->setBackground(background);
    if (background) {
        frame_->setSize(background->getWidth(), background->getHeight());
    }
    aboutBox_ = nullptr;
    int failures = 0;
    // Entries of an earlier build point to controls the frame no longer has. Clearing them also
    // lets the check after createControl notice that no control was made.
    for (int i = 0; i < recordCount_; ++i) {
        controls_[i] = nullptr;
    }
    for (int i = 0; i < recordCount_; ++i) {
        const ControlRecord& r = records_[i];
        // Tags serve as indexes into records_, so a document whose tags are out of step is
        // reported. The build goes on with the index, not with the document's tag.
        if (r.tag != i) {
            showMessage("iControlTag!=i", r.name);
        }
        gui::Bitmap* back = r.backgroundId == -1 ? nullptr : bitmaps_.get(r.backgroundId);
        gui::Bitmap* handle = r.handleId == -1 ? nullptr : bitmaps_.get(r.handleId);
        if (store_) {
            store_->setTag(r.parameter, i);
        }
        if (createControl(r.left, r.top, r.width, r.height, i, r.parameter, back, handle) &&
            controls_[i]) {
            if (!frame_->addView(controls_[i])) {
                // The frame took no reference: the control goes.
                controls_[i]->forget();
                controls_[i] = nullptr;
                ++failures;
            }
        } else {
            controls_[i] = nullptr;
            ++failures;
        }
    }
    controlsMade_ = recordCount_ - failures;
    // This and controlsMade_ must be set before the loop below: parameterChanged returns early
    // while the panel is not built, and applyToRecords goes no further than controlsMade_. The
    // loop then gives the new controls their present values.
    panelBuilt_ = true;
    if (store_) {
        for (int j = 0; j < store_->count(); ++j) {
            parameterChanged(j, store_->heardNormalised(j));
        }
    }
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
    // An area whose width and height add up to 0 means that this text is not wanted.
    if (firstArea.width() + firstArea.height() > 0) {
        aboutBox_->setFirstText(first, firstArea.left, firstArea.top, firstArea.right,
                                firstArea.bottom, colour, alignment);
    }
    if (secondArea.width() + secondArea.height() > 0) {
        aboutBox_->setSecondText(second, secondArea.left, secondArea.top, secondArea.right,
                                 secondArea.bottom, colour, alignment);
    }
}

void LayoutEditor::setTrackOffset(int offset) {
    // Stored first, because parameterOfRecord must already use the new offset when the values are
    // sent again. For a parameter 10 with tracks and an offset of 3, the value of 13 is sent and
    // matches the records that name 10. Without records the offset is kept for the next build.
    trackOffset_ = offset;
    if (!store_ || !records_) {
        return;
    }
    for (int i = 0; i < controlsMade_; ++i) {
        const int p = records_[i].parameter;
        if (p >= 0 && store_->nTracks(p) > 0) {
            parameterChanged(p + offset, store_->heardNormalised(p + offset));
        }
    }
}

void LayoutEditor::decryptLayout(std::istream& in, std::ostream& out) {
    const std::optional<LayoutKey> key = layoutKey();
    if (!key) {
        throw LayoutError("no layout key has been set", 0);
    }
    // The qualifier is needed: inside the class the plain name means this member, which hides the
    // namespace's function.
    layout::decryptLayout(in, out, *key);
}

void LayoutEditor::valueChanged(gui::DrawContext* context, gui::Control* control) {
    if (!control || !effect_ || !store_ || !records_) {
        return;
    }
    const int i = control->getTag();
    const float v = control->getValue();
    if (i < 0 || i >= controlsMade_) {
        return;
    }
    const ControlRecord& r = records_[i];
    // A control bound to no parameter has nothing to send.
    if (r.parameter < 0) {
        return;
    }
    const int p = parameterOfRecord(i);
    float n = 0.0f;
    // A group control sends the value it stands for, whatever its own value is: group index 2
    // sends 2, normalised. A direct control's value is normalised already, and the others are
    // converted.
    if (r.groupIndex >= 0) {
        n = store_->normalise(p, static_cast<float>(r.groupIndex));
    } else {
        n = r.direct ? v : store_->normalise(p, v);
    }
    // For a parameter with a style other than 0 the effect is given the value on the parameter's
    // own scale, otherwise the normalised one.
    if (store_->style(p) != 0) {
        n = store_->denormalise(p, n);
    }
    effect_->setParameterAndReport(p, n);
    control->update(context);
}

bool LayoutEditor::onDrop(void** items, int count, int type, gui::Point&) {
    // Only the first item of a drop of type 0 is used, as a file path. The file is opened in
    // binary mode because it is encrypted, and a text mode could alter its bytes.
    if (type != 0 || !items || count < 1 || !items[0]) {
        return true;
    }
    // A dropped document is the user's: whatever is wrong with it changes nothing visible.
    try {
        std::ifstream file(static_cast<const char*>(items[0]), std::ios::binary);
        if (!file) {
            return true;
        }
        // With no parts, the records, bitmaps and parameters stay. The document is parsed, its
        // background id is taken over and an open panel is rebuilt.
        loadStoredLayout(file, 0);
    } catch (...) {
    }
    return true;
}

// Bridges a plain function pointer to the virtual-style call on the editor. The data is the
// control itself; before it sits in a frame, or under another kind of editor, the text is left
// untouched.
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
