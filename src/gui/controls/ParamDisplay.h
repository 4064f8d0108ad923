#pragma once

#include "gui/Control.h"

#include <cstdint>

namespace gravelmor::gui {

// Display style bits, shared by the text-showing controls (displays, text edits, option menus).
inline constexpr int ToggleCheckStyle = 0x1;
inline constexpr int ShadowTextStyle = 0x4;
inline constexpr int Frame3DInStyle = 0x80;
inline constexpr int Frame3DOutStyle = 0x100;
inline constexpr int PopupTopStyle = 0x200;
inline constexpr int CheckCurrentStyle = 0x400;
inline constexpr int NoTextStyle = 0x800;
inline constexpr int NoDrawStyle = 0x1000;
inline constexpr int DoubleClickStyle = 0x2000;
inline constexpr int DragValueStyle = static_cast<int>(0x80000000u);

// Every text these controls hold or produce fits this buffer: 255 characters and the zero.
inline constexpr int TextBufferSize = 256;

// Conversions write at most TextBufferSize bytes (with the zero) into the text.
using ValueToText = void (*)(float value, char* text);
using ValueToTextWithData = void (*)(float value, char* text, void* data);

// Shows its value as text, in a font and colours of its own, optionally with a shadow and a flat
// or 3D frame, over its background bitmap or a filled rectangle.
class ParamDisplay : public Control {
public:
    ParamDisplay(const Rect& size, Bitmap* background = nullptr, int style = 0);
    ~ParamDisplay() override;

    void draw(DrawContext* context) override;
    void mouse(DrawContext* context, Point& where) override;

    virtual void setFont(int fontId);
    // The colour setters mark the display dirty only when red, green or blue change.
    virtual void setFontColor(Color color);
    virtual void setBackColor(Color color);
    virtual void setFrameColor(Color color);
    virtual void setShadowColor(Color color);
    virtual void setHoriAlign(int align);
    virtual void setBackOffset(const Point& offset);
    // Preferred over the conversion without data.
    virtual void setStringConvert(ValueToTextWithData convert, void* data);
    virtual void setStringConvert(ValueToText convert);
    // Kept for the caller; drawing does not use it.
    virtual void setSpareValue(void* value);
    virtual void setStyle(int style);
    virtual void setFontStyle(int style);
    // false: the text is drawn on an opaque background of the fill colour.
    virtual void setTextTransparency(bool transparent);

    int getFont() const { return fontId_; }
    Color getFontColor() const { return fontColor_; }
    Color getBackColor() const { return backColor_; }
    Color getFrameColor() const { return frameColor_; }
    Color getShadowColor() const { return shadowColor_; }
    int getHoriAlign() const { return horiAlign_; }
    Point getBackOffset() const { return backOffset_; }
    void* getSpareValue() const { return spareValue_; }
    int getStyle() const { return style_; }
    int getFontStyle() const { return fontStyle_; }
    bool getTextTransparency() const { return textTransparent_; }

protected:
    // The drawing all text controls share: background (the replacement bitmap if given), frame,
    // shadow and text. Leaves the control clean, even when the style draws nothing.
    void drawText(DrawContext* context, const char* text, Bitmap* replacement = nullptr);

    ValueToText valueToText_ = nullptr;
    ValueToTextWithData valueToTextWithData_ = nullptr;
    void* spareValue_ = nullptr;
    void* convertData_ = nullptr;
    std::int32_t horiAlign_ = AlignCenter;
    std::int32_t style_;
    std::int32_t fontId_ = FontNormal;
    std::int32_t fontStyle_ = 0;
    Color fontColor_ = WhiteColor;
    Color backColor_ = BlackColor;
    Color frameColor_ = BlackColor;
    Color shadowColor_ = RedColor;
    Point backOffset_;
    bool textTransparent_ = true;
};

} // namespace gravelmor::gui
