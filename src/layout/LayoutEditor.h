#pragma once

#include "editor/BitmapTable.h"
#include "editor/GuiEditor.h"
#include "gui/Control.h"
#include "gui/Geometry.h"
#include "host/EditorInterface.h"

#include <cstdint>
#include <iosfwd>
#include <memory>

namespace gravelmor {
class ParameterStore;
}

namespace gravelmor::gui {
class AboutBox;
class Bitmap;
} // namespace gravelmor::gui

namespace gravelmor::layout {

struct ControlRecord;

// Receives files and text dropped on a layout editor's frame.
class LayoutDropListener {
public:
    virtual bool onDrop(void** items, int count, int type, gui::Point& where) = 0;

protected:
    ~LayoutDropListener() = default;
};

// The framework's generic editor: the panel's bitmaps, the effect's parameters, the about box,
// and the operations that put a panel together. A derived editor builds its panel in code with
// the control-making operations (the editor is the listener of every control they make), or the
// panel comes from layout documents turned into control records.
class LayoutEditor : public editor::GuiEditor,
                     public gui::ControlListener,
                     public LayoutDropListener,
                     public host::LayoutEditorNotifications {
public:
    // The texts the about box writes over its picture.
    static constexpr int AboutTextSize = 128;

    // layoutIds is null or points to the first, main and last layout resource id.
    LayoutEditor(host::AudioEffectBase* effect, ParameterStore* store, const int* layoutIds);
    ~LayoutEditor() override;

    int open(void* parentWindow) override;
    void close() override;
    void idle() override;
    int keyDown(host::KeyRecord& key) override;
    void parameterChanged(int index, float value) override;

    // Operations of the layout editor, after those of the on-screen editor.
    virtual int loadLayouts();
    void dataParameterChanged(int index, void* data, int size, int offset) override;
    virtual int setControlRecords(const ControlRecord* records, int n);
    virtual void detachControl(int index);
    virtual void attachControl(int index);
    void sampleRateChanged(float rate) override;
    virtual void loadLayoutResource(int id, int parts);
    // How a value field shows its value: "%.1f" unless a derived editor says otherwise per tag.
    virtual void valueToText(float value, char* text, int tag);
    // Reads a number from the typed text (a comma counts as the decimal point) and writes it
    // back with two decimals, into both buffers; both hold at least 256 characters.
    virtual void textToValue(char* input, char* output, int tag);

    virtual void addButton(gui::Control** out, int x, int y, int tag, int bitmapId);
    virtual void addOnOffButton(gui::Control** out, int x, int y, int tag, int bitmapId);
    virtual void addKnobInRect(gui::Control** out, gui::Rect size, int tag, int handleId,
                               int ignored);
    virtual void addKnob(gui::Control** out, int x, int y, int w, int h, int tag, int handleId,
                         int backgroundId);
    virtual void addAnimKnob(gui::Control** out, gui::Rect size, int tag, gui::Bitmap* strip,
                             gui::Point offset);
    virtual void addVerticalSlider(gui::Control** out, int x, int y, int tag, int handleId,
                                   int backgroundId, bool addToFrame);
    virtual void addHorizontalSlider(gui::Control** out, int x, int y, int tag, int handleId,
                                     int backgroundId, bool addToFrame);
    virtual void addLabel(gui::Control** out, gui::Rect size, void (*convert)(float, char*));
    virtual void addParamDisplay(gui::Control** out, gui::Rect size, int tag, bool addToFrame);
    virtual void addNumericEdit(gui::Control** out, gui::Rect size, int tag);
    virtual void addTextEdit(gui::Control** out, gui::Rect size, int tag);
    virtual void addAboutBox(gui::Rect size, int bitmapId, gui::Rect firstArea,
                             gui::Rect secondArea, gui::Color colour, int alignment);
    virtual bool buildControls();
    virtual void setAboutTexts(gui::Rect firstArea, gui::Rect secondArea, gui::Color colour,
                               int alignment);
    virtual bool createControl(int left, int top, int width, int height, int index, int parameter,
                               gui::Bitmap* background, gui::Bitmap* handle);
    virtual void setTrackOffset(int offset);
    virtual void decryptLayout(std::istream& in, std::ostream& out);

    // ControlListener: record-bound controls write their parameter.
    void valueChanged(gui::DrawContext* context, gui::Control* control) override;
    // LayoutDropListener.
    bool onDrop(void** items, int count, int type, gui::Point& where) override;

    // The conversion hooks of the text controls; data is the control.
    static void valueToTextHook(float value, char* text, void* data);
    static void textToValueHook(char* input, char* output, void* data);

    editor::BitmapTable& bitmaps() { return bitmaps_; }
    ParameterStore* parameterStore() const { return store_; }
    gui::AboutBox* aboutBox() const { return aboutBox_; }
    bool isPanelBuilt() const { return panelBuilt_; }
    bool keepsBitmaps() const { return keepBitmaps_; }
    int controlsMade() const { return controlsMade_; }
    int recordCount() const { return recordCount_; }
    bool hasLayoutResources() const { return hasLayoutResources_; }

protected:
    // Adds the control to the frame, which takes the creator's reference; without a frame (or
    // when the frame refuses it) the control goes and the answer is null.
    gui::Control* addToFrame(gui::Control* control);

    // The layout documents' reader and records join here with the layout-driven half; a panel
    // built in code has none.
    editor::BitmapTable bitmaps_;
    ParameterStore* store_;
    gui::AboutBox* aboutBox_ = nullptr;
    std::int32_t controlsMade_ = 0;
    std::int32_t recordCount_ = 0;
    std::int32_t trackOffset_ = 0;
    bool panelBuilt_ = false;
    std::unique_ptr<gui::Control*[]> controls_;
    gui::Color defaultFontColour_ = gui::WhiteColor;
    gui::Color defaultBackColour_ = gui::BlackColor;
    std::int32_t backgroundId_ = 0;
    bool keepBitmaps_ = false;
    bool fullLoadDone_ = false;
    bool hasLayoutResources_;
    std::int32_t firstLayoutId_ = 0;
    std::int32_t mainLayoutId_ = 0;
    std::int32_t lastLayoutId_ = 0;
    void* layoutParentWindow_ = nullptr;
};

} // namespace gravelmor::layout
