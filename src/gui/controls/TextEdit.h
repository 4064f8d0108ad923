#pragma once

#include "gui/Frame.h"
#include "gui/controls/ParamDisplay.h"
#include "platform/Display.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace gravelmor::gui {

using TextToText = void (*)(char* text, char* display);
using TextToTextWithData = void (*)(char* text, char* display, void* data);

// A display that holds a text instead of a number. A click (or a double click, with
// DoubleClickStyle) opens the platform's edit field over it; Return or focus loss ends the edit,
// the text is read back and the listener told when it changed. Escape ends it without a change.
class TextEdit : public ParamDisplay,
                 public EditFieldColorSource,
                 private platform::EditFieldEvents {
public:
    TextEdit(const Rect& size, ControlListener* listener, int tag, const char* text = nullptr,
             Bitmap* background = nullptr, int style = 0);
    ~TextEdit() override;

    void draw(DrawContext* context) override;
    void mouse(DrawContext* context, Point& where) override;
    // Closes an open edit field; see closeEditField.
    void loseFocus(DrawContext* context) override;
    // Opens the edit field over the control, moved by the context's offset when one is given.
    void takeFocus(DrawContext* context) override;

    // Copies at most 255 characters; marks dirty only when the text changes.
    virtual void setText(const char* text);
    // out must hold TextBufferSize bytes.
    virtual void getText(char* out);
    // The data goes to every conversion that takes data (the value conversion's too).
    virtual void setTextEditConvert(TextToTextWithData convert, void* data);
    virtual void setTextEditConvert(TextToText convert);

    const char* text() const { return text_; }
    bool isEditing() const { return editWindow_ != nullptr; }
    // The font the edit field was opened with.
    const platform::FontDescription& editFont() const { return editFont_; }
    // The system's double-click interval, never below 250 ms (read from the frame's display
    // when first needed).
    int getDoubleClickTime();

    // EditFieldColorSource: the colours the window system asks for while the field is open.
    platform::EditFieldColors editFieldColors() override;

protected:
    // The end of an edit: the field's text is read back (unless the field was cancelled); when it
    // changed, afterRead runs (the numeric edit parses there) and the listener hears of it; the
    // control is drawn, and the parent view (or the frame) is told "LooseFocus".
    void closeEditField(DrawContext* context, const std::function<void()>& afterRead);
    // Copies at most limit characters of source into a text buffer and ends it.
    static void copyText(char* destination, const char* source, std::size_t limit);

    std::unique_ptr<platform::EditField> editWindow_;
    platform::FontDescription editFont_;
    char text_[TextBufferSize] = {};
    std::int32_t lastClickTime_ = -1;
    std::int32_t doubleClickTime_ = 0;
    TextToText textToText_ = nullptr;
    TextToTextWithData textToTextWithData_ = nullptr;

private:
    // EditFieldEvents: how the field ended.
    void committed(const std::string& text) override;
    void cancelled() override;
    bool isDoubleClick();

    // Set while a report of the field is handled: the committed text, or cancellation.
    std::optional<std::string> committedText_;
    bool cancelled_ = false;
};

// A text edit for a number: it shows its value (the number itself, in minimum..maximum; the value
// operations speak 0..1), parses the typed text, and with DragValueStyle changes the value while
// the mouse is dragged vertically.
class NumericEdit : public TextEdit {
public:
    NumericEdit(const Rect& size, ControlListener* listener, int tag, const char* text = nullptr,
                Bitmap* background = nullptr, int style = 0);
    ~NumericEdit() override;

    void draw(DrawContext* context) override;
    void mouse(DrawContext* context, Point& where) override;
    // Takes the typed number, then ends the edit as a text edit does.
    void loseFocus(DrawContext* context) override;
    // Normalised: minimum + (maximum - minimum) * value, clamped; the text follows.
    void setValue(float value) override;
    // The clamped number, normalised.
    float getValue() override;
    // The number's own conversion, also used for the text.
    void setStringConvert(ValueToText convert) override;
    using ParamDisplay::setStringConvert;

    virtual void setValueConvert(ValueToTextWithData convert, void* data);
    // The number parsed from the text, clamped.
    virtual float valueFromText();
    virtual void setNumber(float number);
    // Selects the last font whose table size is the size.
    virtual void setFontSize(int size);
    virtual void setDragRates(float rate, float fineRate);
    // One step of a vertical drag: up raises the value by the drag rate per pixel (the fine rate
    // with Shift); left + Control sets the default value.
    virtual void drag(DrawContext* context, int newH, int newV, int oldH, int oldV);
    virtual void clampNumber(float& number);

    float getNumber() const { return value_; }
    float getDragRate() const { return dragRate_; }
    float getFineDragRate() const { return fineDragRate_; }
    int getFontSize() const { return fontSize_; }
    bool wasDragged() const { return dragged_; }

    // Commas become points (in place), then the text is read as a number; 0 when it is none.
    static float parse(char* text);

private:
    // The text shown in the edit field, from the number.
    void textFromNumber();

    ValueToText numberToText_ = nullptr;
    ValueToTextWithData numberToTextWithData_ = nullptr;
    void* numberData_ = nullptr;
    float dragRate_ = 0.01f;
    float fineDragRate_ = 0.0015f;
    std::int32_t fontSize_ = 10;
    bool dragged_ = false;
    // The buttons read by the tracking loop for the pass, so that drag sees the same state as the
    // cursor it is given; -1 outside the loop.
    int trackedButtons_ = -1;
};

} // namespace gravelmor::gui
