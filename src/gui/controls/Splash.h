#pragma once

#include "gui/Control.h"

#include <cstdint>

namespace gravelmor::gui {

// A click-to-show picture: a click makes it the frame's modal view, enlarged to the display
// rectangle with its picture; the next click inside the picture puts the panel back.
class Splash : public Control {
public:
    // displayRect is in frame-window coordinates; backgroundOffset is the picture's source.
    Splash(const Rect& size, ControlListener* listener, int tag, Bitmap* picture,
           const Rect& displayRect, const Point& backgroundOffset);
    ~Splash() override;

    void draw(DrawContext* context) override;
    void mouse(DrawContext* context, Point& where) override;

    const Rect& getDisplayRect() const { return displayRect_; }
    const Rect& getKeptSize() const { return keptSize_; }

protected:
    Rect displayRect_;
    // The control's own size while the picture is shown.
    Rect keptSize_;
    Point backgroundOffset_;
};

// A splash that also writes up to two lines of text over its picture (the module's version and
// legal notice).
class AboutBox : public Splash {
public:
    static constexpr int TextCapacity = 128;

    AboutBox(const Rect& size, ControlListener* listener, int tag, Bitmap* picture,
             const Rect& displayRect, const Point& backgroundOffset);
    ~AboutBox() override;

    void draw(DrawContext* context) override;

    // The rectangle is in frame-window coordinates; texts are cut at 127 characters.
    void setFirstText(const char* text, int left, int top, int right, int bottom, Color colour,
                      int alignment);
    void setSecondText(const char* text, int left, int top, int right, int bottom, Color colour,
                       int alignment);

    struct Line {
        char text[TextCapacity] = {};
        Rect rect;
        Color colour;
        std::int32_t alignment = 0;
        bool present = false;
    };
    const Line& firstLine() const { return first_; }
    const Line& secondLine() const { return second_; }

protected:
    static void setLine(Line& line, const char* text, const Rect& rect, Color colour,
                        int alignment);

    Line first_;
    Line second_;
};

} // namespace gravelmor::gui
