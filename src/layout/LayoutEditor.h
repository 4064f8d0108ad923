#pragma once

#include "editor/BitmapTable.h"
#include "editor/GuiEditor.h"
#include "gui/Control.h"
#include "gui/Geometry.h"
#include "host/EditorInterface.h"
#include "layout/ControlRecord.h"
#include "layout/ParameterHandover.h"

#include <cstdint>
#include <iosfwd>
#include <memory>

namespace gravelmor {
class ParameterStore;
}

namespace gravelmor::gui {
class AboutBox;
class AnimKnob;
class Bitmap;
} // namespace gravelmor::gui

namespace gravelmor::layout {

class LayoutReader;

// Receives files and text dropped on a layout editor's frame.
class LayoutDropListener {
public:
    virtual bool onDrop(void** items, int count, int type, gui::Point& where) = 0;

protected:
    ~LayoutDropListener() = default;
};

// The frame of a layout editor: drops go to its listener (the editor), never to its views.
class LayoutFrame : public gui::Frame {
public:
    LayoutFrame(const gui::Rect& size, platform::NativeWindow parent, gui::FrameEditor* editor,
                double scale = 1.0);
    ~LayoutFrame() override;

    // Answers true for a file list and false for text, whatever the listener made of it.
    bool onDrop(void** items, int count, int type, gui::Point& where) override;

    void setDropListener(LayoutDropListener* listener) { dropListener_ = listener; }
    LayoutDropListener* getDropListener() const { return dropListener_; }

private:
    LayoutDropListener* dropListener_ = nullptr;
};

// The parts of a layout document that a load takes in.
enum LayoutParts : int {
    LayoutBitmaps = 1,
    LayoutControls = 2,
    LayoutParameters = 4,
    // With LayoutParameters: the documents' defaults replace the current values.
    LayoutValues = 8,
    LayoutAllParts = 15,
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
    // Any thread. On the window thread the controls move at once; from any other thread the
    // value is handed over without a lock and applied at the window thread's next idle.
    void parameterChanged(int index, float value) override;
    // A record-bound control's tag is its record: the host hears of the record's parameter.
    int parameterForTag(int tag) override;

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
    int backgroundId() const { return backgroundId_; }
    int trackOffset() const { return trackOffset_; }
    void setKeepBitmaps(bool keep) { keepBitmaps_ = keep; }
    // Record i and its control (null when it got none); null outside the records.
    const ControlRecord* record(int i) const;
    gui::Control* control(int i) const;
    LayoutReader* reader() const { return reader_.get(); }

    // Reads one stored (encrypted) document with the parts mask; the reader's faults leave as
    // LayoutError.
    void loadStoredLayout(std::istream& stored, int parts);
    // Reads one plain document from the stream with the parts mask.
    void loadLayout(std::istream& text, int parts);

protected:
    // A layout load that fails inside open or loadLayouts: the message names the fault, the
    // host never sees it.
    void reportLayoutError(const char* text);
    // The message boxes of the control factory and the panel build.
    virtual void showMessage(const char* text, const char* caption);

    // Adds the control to the frame, which takes the creator's reference; without a frame (or
    // when the frame refuses it) the control goes and the answer is null.
    gui::Control* addToFrame(gui::Control* control);
    // The animated knob of addAnimKnob, not yet added to the frame.
    gui::AnimKnob* makeAnimKnob(gui::Rect size, int tag, gui::Bitmap* strip, gui::Point offset);
    // The idle's copy of changed values into the polled controls.
    void pollRecords();
    // The parameter record i stands for, with the track offset for parameters with tracks.
    int parameterOfRecord(int i) const;
    // The record-bound controls of the parameter take the value, on the window thread.
    void applyToRecords(int index, float value);
    // The parameter's value as the effect reports it to hosts now (as its notifications carry
    // it): what a change handed over from another thread shows.
    float reportedValue(int index) const;

    std::unique_ptr<LayoutReader> reader_;
    editor::BitmapTable bitmaps_;
    ParameterStore* store_;
    // Changes from the host's threads on their way to the window thread.
    ParameterHandover handover_;
    gui::AboutBox* aboutBox_ = nullptr;
    std::int32_t controlsMade_ = 0;
    std::int32_t recordCount_ = 0;
    std::int32_t trackOffset_ = 0;
    bool panelBuilt_ = false;
    std::unique_ptr<gui::Control*[]> controls_;
    std::unique_ptr<ControlRecord[]> records_;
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
