#include "Artwork.h"

#include "BmpFile.h"
#include "PanelLayout.h"
#include "Text.h"

#include <algorithm>
#include <cmath>

namespace gravelmor::art {

const std::vector<ArtFile> ArtFiles = {
    {1000, "1000-panel.bmp"},          {1001, "1001-about.bmp"},
    {1002, "1002-slider-handle.bmp"},  {1003, "1003-speaker-switch.bmp"},
    {1004, "1004-menu-button.bmp"},    {1005, "1005-knob-strip.bmp"},
    {1006, "1006-knob-field.bmp"},     {1007, "1007-slider-field.bmp"},
    {1008, "1008-menu-field.bmp"},     {1009, "1009-display.bmp"},
    {1010, "1010-layout-panel.bmp"},   {1011, "1011-meter-on.bmp"},
    {1012, "1012-meter-off.bmp"},      {1013, "1013-meter-face.bmp"},
    {1014, "1014-movie-strip.bmp"},    {1015, "1015-knob-handle.bmp"},
    {1016, "1016-hslider-handle.bmp"}, {1017, "1017-button-on.bmp"},
    {1018, "1018-lamp-on.bmp"},        {1019, "1019-kick-on.bmp"},
};

namespace {

// One light for everything: from the upper left.
constexpr Rgb PanelTop = rgb(126, 140, 159);
constexpr Rgb PanelBottom = rgb(92, 106, 126);
constexpr Rgb Printed = rgb(228, 234, 242);
constexpr Rgb Accent = rgb(118, 204, 246);
constexpr Rgb AccentCore = rgb(214, 244, 255);
constexpr Rgb Navy = rgb(13, 23, 45);
constexpr Rgb Outline = rgb(24, 29, 38);

constexpr double StartAngle = 0.75 * M_PI; // lower left, in Cairo's clockwise angles
constexpr double SweepAngle = 1.5 * M_PI;

// A canvas of w by h panel pixels painted at s device pixels per panel pixel: the drawing
// below works in panel pixels at every scale.
struct ScaledCanvas : Canvas {
    ScaledCanvas(int w, int h, int s) : Canvas(w * s, h * s) { scaleBy(*this, s); }
    ScaledCanvas(const Image& image, int s) : Canvas(image) { scaleBy(*this, s); }
    static void scaleBy(Canvas& c, int s) {
        if (s != 1) {
            cairo_scale(c.cr(), s, s);
        }
    }
};

void fillRect(cairo_t* cr, double x, double y, double w, double h, Rgb c, double alpha = 1.0) {
    cairo_rectangle(cr, x, y, w, h);
    setSource(cr, c, alpha);
    cairo_fill(cr);
}

void fillPattern(cairo_t* cr, cairo_pattern_t* pattern) {
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
}

// A one-pixel rim around a box sunk into the panel: shadow above and left, light below and right.
void sunkenRim(cairo_t* cr, const Box& b, int distance, double shadow, double light) {
    const int d = distance;
    const double l = b.left - d, t = b.top - d, r = b.right + d - 1, btm = b.bottom + d - 1;
    fillRect(cr, l, t, r - l, 1, rgb(0, 0, 0), shadow);            // top
    fillRect(cr, l, t + 1, 1, btm - t - 1, rgb(0, 0, 0), shadow);  // left
    fillRect(cr, l, btm, r - l + 1, 1, rgb(255, 255, 255), light); // bottom
    fillRect(cr, r, t, 1, btm - t, rgb(255, 255, 255), light);     // right
}

void navyField(cairo_t* cr, const Box& b) {
    fillRect(cr, b.left, b.top, b.width(), b.height(), Navy);
    // The upper edge lies in the rim's shadow.
    fillRect(cr, b.left, b.top, b.width(), 1, rgb(0, 0, 0), 0.30);
    fillRect(cr, b.left, b.top + 1, 1, b.height() - 1, rgb(0, 0, 0), 0.15);
    sunkenRim(cr, b, 1, 0.42, 0.30);
}

void screw(cairo_t* cr, double cx, double cy) {
    cairo_arc(cr, cx + 0.6, cy + 0.8, 3.6, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.30);
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, 3.3, 0, 2 * M_PI);
    fillPattern(cr, linear(cx - 3, cy - 3, cx + 3, cy + 3, rgb(222, 227, 234), rgb(96, 104, 116)));
    cairo_arc(cr, cx, cy, 3.3, 0, 2 * M_PI);
    cairo_set_line_width(cr, 0.6);
    cairo_set_source_rgba(cr, 0.08, 0.1, 0.14, 0.6);
    cairo_stroke(cr);
    // A slot turned off the diagonal, dark with a lit lower edge.
    const double a = 0.35;
    const double dx = 2.4 * std::cos(a), dy = 2.4 * std::sin(a);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_width(cr, 1.0);
    cairo_move_to(cr, cx - dx + 0.3, cy - dy + 0.6);
    cairo_line_to(cr, cx + dx + 0.3, cy + dy + 0.6);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    cairo_stroke(cr);
    cairo_move_to(cr, cx - dx, cy - dy);
    cairo_line_to(cr, cx + dx, cy + dy);
    cairo_set_source_rgba(cr, 0.1, 0.12, 0.16, 0.85);
    cairo_stroke(cr);
}

// The product name, light metal letters standing out from the panel.
void title(cairo_t* cr, double x, double baseline, double size, Align align) {
    setFont(cr, Face::SansBoldItalic, size);
    cairo_save(cr);
    cairo_new_path(cr);
    textPath(cr, "Gravelmor", x + size * 0.06, baseline + size * 0.07, align, size * 0.02);
    cairo_set_source_rgba(cr, 0.03, 0.05, 0.09, 0.65);
    cairo_fill(cr);
    textPath(cr, "Gravelmor", x, baseline, align, size * 0.02);
    const double top = baseline - capHeight(cr);
    cairo_pattern_t* metal = cairo_pattern_create_linear(0, top, 0, baseline);
    cairo_pattern_add_color_stop_rgb(metal, 0.0, 0.99, 1.0, 1.0);
    cairo_pattern_add_color_stop_rgb(metal, 0.48, 0.86, 0.89, 0.93);
    cairo_pattern_add_color_stop_rgb(metal, 0.52, 0.74, 0.78, 0.84);
    cairo_pattern_add_color_stop_rgb(metal, 1.0, 0.84, 0.87, 0.91);
    cairo_set_source(cr, metal);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(metal);
    cairo_set_line_width(cr, size * 0.03);
    cairo_set_source_rgba(cr, 0.1, 0.13, 0.2, 0.45);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// One state of the square buttons, 11 by 11 at (x, y): a dark outline around a lit face.
void buttonFace(cairo_t* cr, double x, double y, Rgb light, Rgb dark) {
    fillRect(cr, x, y, ButtonSize, ButtonSize, Outline);
    cairo_rectangle(cr, x + 1, y + 1, ButtonSize - 2, ButtonSize - 2);
    fillPattern(cr, linear(x + 1, y + 1, x + 10, y + 10, light, dark));
    fillRect(cr, x + 1, y + 1, ButtonSize - 2, 1, rgb(255, 255, 255), 0.55);
    fillRect(cr, x + 1, y + 2, 1, ButtonSize - 3, rgb(255, 255, 255), 0.35);
    fillRect(cr, x + 2, y + ButtonSize - 2, ButtonSize - 3, 1, rgb(0, 0, 0), 0.18);
    fillRect(cr, x + ButtonSize - 2, y + 2, 1, ButtonSize - 4, rgb(0, 0, 0), 0.18);
}

void downTriangle(cairo_t* cr, double x, double y) {
    cairo_move_to(cr, x + 2.5, y + 3.75);
    cairo_line_to(cr, x + 8.5, y + 3.75);
    cairo_line_to(cr, x + 5.5, y + 7.25);
    cairo_close_path(cr);
    cairo_set_source_rgb(cr, 0.03, 0.03, 0.04);
    cairo_fill(cr);
}

IndexedImage paintSpeakerSwitch(int s) {
    ScaledCanvas c(ButtonSize, 2 * ButtonSize, s);
    buttonFace(c.cr(), 0, 0, rgb(232, 235, 239), rgb(166, 171, 178));
    buttonFace(c.cr(), 0, ButtonSize, rgb(128, 246, 232), rgb(18, 156, 152));
    return quantise(c.opaque());
}

IndexedImage paintMenuButton(int s) {
    ScaledCanvas c(ButtonSize, 2 * ButtonSize, s);
    buttonFace(c.cr(), 0, 0, rgb(206, 210, 216), rgb(136, 142, 151));
    downTriangle(c.cr(), 0, 0);
    buttonFace(c.cr(), 0, ButtonSize, rgb(186, 228, 252), rgb(72, 152, 214));
    downTriangle(c.cr(), 0, ButtonSize);
    return quantise(c.opaque());
}

// A knob of radius 16 * s around (cx, cy) showing `value` 0..1: a recessed well, a ring that
// lights clockwise from the lower left, and a turned metal cap with a pointer.
void knob(cairo_t* cr, double cx, double cy, double s, double value) {
    cairo_save(cr);
    // The well.
    cairo_arc(cr, cx, cy, 15.6 * s, 0, 2 * M_PI);
    setSource(cr, rgb(16, 21, 30));
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, 15.0 * s, 0, 2 * M_PI);
    cairo_set_line_width(cr, 1.2 * s);
    {
        cairo_pattern_t* p =
            cairo_pattern_create_linear(cx - 11 * s, cy - 11 * s, cx + 11 * s, cy + 11 * s);
        cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0.45);
        cairo_pattern_add_color_stop_rgba(p, 0.5, 0.4, 0.45, 0.52, 0.15);
        cairo_pattern_add_color_stop_rgba(p, 1, 0.75, 0.8, 0.88, 0.65);
        cairo_set_source(cr, p);
        cairo_stroke(cr);
        cairo_pattern_destroy(p);
    }
    // The cap's shadow falls to the lower right, into the well (the ring shines through).
    for (int k = 0; k < 4; ++k) {
        cairo_arc(cr, cx + 0.9 * s, cy + 1.3 * s, (10.0 + 0.55 * k) * s, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.13);
        cairo_fill(cr);
    }
    // The ring, dark, then lit up to the value.
    const double ringRadius = 12.9 * s;
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_arc(cr, cx, cy, ringRadius, StartAngle, StartAngle + SweepAngle);
    cairo_set_line_width(cr, 2.6 * s);
    setSource(cr, rgb(44, 62, 86));
    cairo_stroke(cr);
    if (value > 0) {
        const double end = StartAngle + SweepAngle * value;
        cairo_arc(cr, cx, cy, ringRadius, StartAngle, end);
        cairo_set_line_width(cr, 4.0 * s);
        setSource(cr, Accent, 0.22);
        cairo_stroke(cr);
        cairo_arc(cr, cx, cy, ringRadius, StartAngle, end);
        cairo_set_line_width(cr, 2.6 * s);
        setSource(cr, Accent);
        cairo_stroke(cr);
        cairo_arc(cr, cx, cy, ringRadius, StartAngle, end);
        cairo_set_line_width(cr, 0.9 * s);
        setSource(cr, AccentCore, 0.85);
        cairo_stroke(cr);
    }
    // The cap's side, lit at the upper left.
    cairo_arc(cr, cx, cy, 10.0 * s, 0, 2 * M_PI);
    fillPattern(cr, linear(cx - 7 * s, cy - 7 * s, cx + 7 * s, cy + 7 * s, rgb(240, 242, 246),
                           rgb(78, 84, 94)));
    // The turned top face: circular grooves reflect the light in two opposite sectors.
    const double face = 8.3 * s;
    const int wedges = 120;
    const double light = 1.25 * M_PI; // towards the upper left
    for (int i = 0; i < wedges; ++i) {
        const double a0 = 2 * M_PI * i / wedges, a1 = 2 * M_PI * (i + 1) / wedges;
        const double mid = (a0 + a1) / 2 - light;
        const double g = 0.60 + 0.22 * std::cos(2 * mid) + 0.10 * std::cos(mid);
        cairo_move_to(cr, cx, cy);
        cairo_arc(cr, cx, cy, face, a0, a1 + 0.01);
        cairo_close_path(cr);
        setSource(cr, {g * 0.98, g * 0.99, g * 1.02});
        cairo_fill(cr);
    }
    cairo_arc(cr, cx, cy, face, 0, 2 * M_PI);
    fillPattern(cr, linear(cx - face, cy - face, cx + face, cy + face, rgb(255, 255, 255),
                           rgb(0, 0, 0), 0.16, 0.22));
    cairo_arc(cr, cx, cy, face, 0, 2 * M_PI);
    cairo_set_line_width(cr, 0.7 * s);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.28);
    cairo_stroke(cr);
    // The pointer, an engraved line: dark, with its lower-right edge catching the light.
    const double a = StartAngle + SweepAngle * value;
    const double ux = std::cos(a), uy = std::sin(a);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 1.8 * s);
    cairo_move_to(cr, cx + ux * 3.0 * s + 0.35 * s, cy + uy * 3.0 * s + 0.45 * s);
    cairo_line_to(cr, cx + ux * 7.2 * s + 0.35 * s, cy + uy * 7.2 * s + 0.45 * s);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    cairo_stroke(cr);
    cairo_move_to(cr, cx + ux * 3.0 * s, cy + uy * 3.0 * s);
    cairo_line_to(cr, cx + ux * 7.2 * s, cy + uy * 7.2 * s);
    setSource(cr, rgb(26, 30, 38));
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Scale dots around a knob position, outside the knob's own bitmap circle.
void knobScale(cairo_t* cr, double cx, double cy) {
    for (int k = 0; k <= 10; ++k) {
        const double a = StartAngle + SweepAngle * k / 10;
        const double r = (k == 0 || k == 10 || k == 5) ? 1.05 : 0.8;
        cairo_arc(cr, cx + 19.2 * std::cos(a) + 0.4, cy + 19.2 * std::sin(a) + 0.5, r, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 0.05, 0.07, 0.1, 0.45);
        cairo_fill(cr);
        cairo_arc(cr, cx + 19.2 * std::cos(a), cy + 19.2 * std::sin(a), r, 0, 2 * M_PI);
        setSource(cr, Printed);
        cairo_fill(cr);
    }
}

// The slot a slider handle runs in, and its scale.
void sliderTrack(cairo_t* cr, const Box& slider, bool scaleLeft) {
    const double centre = slider.left + slider.width() / 2 + 0.5; // middle of the centre column
    const double top = SliderTravelTop + HandleHeight / 2 - 3;
    const double bottom = SliderTravelBottom + HandleHeight / 2 + 4;
    // Slot: a dark groove, its upper-left wall in shadow and its lower-right lip lit.
    roundedRect(cr, centre - 2.5, top - 1, 5, bottom - top + 2, 2.5);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.28);
    cairo_fill(cr);
    roundedRect(cr, centre - 2.5, top - 1, 4, bottom - top + 1, 2);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    cairo_fill(cr);
    roundedRect(cr, centre - 1.5, top, 3, bottom - top, 1.5);
    setSource(cr, rgb(12, 16, 24));
    cairo_fill(cr);
    // Ticks every 2.5 dB at the handle's centre rows; longer every 5 dB and at 0 dB.
    for (int k = 0; k <= 12; ++k) {
        const int row = sliderHandleTop(k / 12.0) + HandleHeight / 2;
        const double len = k == 6 ? 6 : (k % 2 == 0 ? 5 : 3);
        // Clear of the handle, on the outer side; the figures stand between the sliders.
        const double x = scaleLeft ? slider.left - 2 - len : slider.right + 2;
        fillRect(cr, x + 1, row + 1, len, 1, rgb(0, 0, 0), 0.3);
        fillRect(cr, x, row, len, 1, Printed, k == 6 ? 1.0 : 0.85);
    }
}

// The dB figures of the level scale, shared by both sliders.
void levelFigures(cairo_t* cr, double centre) {
    setFont(cr, Face::SansBold, 7);
    // With true minus signs.
    static const char* figures[] = {"\xE2\x88\x92"
                                    "15",
                                    "\xE2\x88\x92"
                                    "10",
                                    "\xE2\x88\x92"
                                    "5",
                                    "0",
                                    "+5",
                                    "+10",
                                    "+15"};
    for (int k = 0; k <= 6; ++k) {
        const int row = sliderHandleTop(k / 6.0) + HandleHeight / 2;
        label(cr, figures[k], centre, row + 0.5, Align::Centre, 0, Printed, 0);
    }
}

Image paintPanelRgb(const Image& speakerOff, const Image& menuOff, int s) {
    ScaledCanvas canvas(PanelWidth, PanelHeight, s);
    cairo_t* cr = canvas.cr();
    // Blue-grey plate, lighter towards the top, with a soft sheen from the light.
    cairo_rectangle(cr, 0, 0, PanelWidth, PanelHeight);
    fillPattern(cr, linear(0, 0, 0, PanelHeight, PanelTop, PanelBottom));
    {
        cairo_pattern_t* sheen = cairo_pattern_create_radial(60, -40, 10, 60, -40, 330);
        cairo_pattern_add_color_stop_rgba(sheen, 0, 1, 1, 1, 0.08);
        cairo_pattern_add_color_stop_rgba(sheen, 1, 1, 1, 1, 0.0);
        cairo_rectangle(cr, 0, 0, PanelWidth, PanelHeight);
        fillPattern(cr, sheen);
    }
    // The plate's edges.
    fillRect(cr, 0, 0, PanelWidth, 1, rgb(255, 255, 255), 0.35);
    fillRect(cr, 0, 1, 1, PanelHeight - 1, rgb(255, 255, 255), 0.30);
    fillRect(cr, 1, PanelHeight - 1, PanelWidth - 1, 1, rgb(0, 0, 0), 0.45);
    fillRect(cr, PanelWidth - 1, 1, 1, PanelHeight - 2, rgb(0, 0, 0), 0.40);
    fillRect(cr, 1, 1, PanelWidth - 2, 1, rgb(255, 255, 255), 0.10);
    for (const auto& [x, y] : {std::pair{6.5, 6.5},
                               {PanelWidth - 6.5, 6.5},
                               {6.5, PanelHeight - 6.5},
                               {PanelWidth - 6.5, PanelHeight - 6.5}}) {
        screw(cr, x, y);
    }
    // An engraved line between the main section and the level section.
    fillRect(cr, 209, 12, 1, PanelHeight - 24, rgb(0, 0, 0), 0.28);
    fillRect(cr, 210, 12, 1, PanelHeight - 24, rgb(255, 255, 255), 0.22);

    // Title art in the about box's click area, the line of the product beside it.
    title(cr, AboutArea.left + 1, AboutArea.bottom - 3, 17, Align::Left);
    setFont(cr, Face::SansBold, 7);
    label(cr, "AMP DRIVE", 108, AboutArea.bottom - 7.5, Align::Left, 1.3, rgb(160, 224, 255), 0.6);
    // The level section's heading on the same line.
    label(cr, "LEVEL", (SliderFields[0].left + SliderFields[1].right) / 2.0, AboutArea.bottom - 7.5,
          Align::Centre, 1.6, Printed);

    // The display window, a deep bezel around dark glass.
    {
        const Box& d = Display;
        sunkenRim(cr, d, 2, 0.25, 0.16);
        sunkenRim(cr, d, 1, 0.55, 0.38);
        cairo_rectangle(cr, d.left, d.top, d.width(), d.height());
        fillPattern(cr, linear(0, d.top, 0, d.bottom, rgb(22, 36, 66), rgb(10, 18, 38)));
        fillRect(cr, d.left, d.top, d.width(), 1, rgb(0, 0, 0), 0.45);
        fillRect(cr, d.left, d.top + 1, d.width(), 1, rgb(0, 0, 0), 0.2);
        fillRect(cr, d.left, d.top + 1, 1, d.height() - 1, rgb(0, 0, 0), 0.3);
    }

    // Speaker switch with its label; style menu field, its button and label.
    setFont(cr, Face::SansBold, 7.5);
    sunkenRim(cr,
              {SpeakerSwitch.left, SpeakerSwitch.top, SpeakerSwitch.left + ButtonSize,
               SpeakerSwitch.top + ButtonSize},
              1, 0.40, 0.30);
    label(cr, "SPEAKER SIM", SpeakerSwitch.left + ButtonSize + 5,
          SpeakerSwitch.top + ButtonSize / 2.0, Align::Left, 0.6, Printed);
    navyField(cr, StyleMenu);
    sunkenRim(cr,
              {MenuButton.left, MenuButton.top, MenuButton.left + ButtonSize,
               MenuButton.top + ButtonSize},
              1, 0.40, 0.30);
    setFont(cr, Face::SansBold, 7);
    label(cr, "FACTORY STYLES", (StyleMenu.left + StyleMenu.right) / 2.0, StyleMenu.bottom + 8,
          Align::Centre, 0.7, Printed);

    // Tone and drive knobs: value field above, scale around, name below.
    for (int i = 0; i < 4; ++i) {
        navyField(cr, KnobFields[i]);
        const double cx = Knobs[i].left + KnobFrame / 2.0, cy = Knobs[i].top + KnobFrame / 2.0;
        knobScale(cr, cx, cy);
        setFont(cr, Face::SansBold, 7.5);
        label(cr, KnobLabels[i], cx, Knobs[i].bottom + 9.5, Align::Centre, 0.8, Printed);
    }

    // Level sliders: value field above, slot and scale, name below.
    levelFigures(cr, (Sliders[0].right + Sliders[1].left) / 2.0);
    for (int i = 0; i < 2; ++i) {
        navyField(cr, SliderFields[i]);
        sliderTrack(cr, Sliders[i], i == 0);
        setFont(cr, Face::SansBold, 7.5);
        label(cr, SliderLabels[i], Sliders[i].left + Sliders[i].width() / 2.0,
              Knobs[0].bottom + 9.5, Align::Centre, 0.8, Printed);
    }

    Image panel = canvas.opaque();
    // The buttons' off images are part of the panel, so that the panel shows the same pixels
    // wherever a button's bitmap is larger than the button.
    panel.paste(speakerOff, SpeakerSwitch.left * s, SpeakerSwitch.top * s);
    panel.paste(menuOff, MenuButton.left * s, MenuButton.top * s);
    return panel;
}

// The knob strip, each frame laid over the panel under the knobs (their average, the panel is
// nearly the same under all four) so that its anti-aliased rim blends into the panel; outside
// the rim it is transparent.
IndexedImage paintKnobStrip(const Image& panel, int s) {
    const int frameSize = KnobFrame * s;
    Image background(frameSize, frameSize);
    for (int y = 0; y < frameSize; ++y) {
        for (int x = 0; x < frameSize; ++x) {
            Rgb sum{0, 0, 0};
            for (const Box& k : Knobs) {
                const Rgb c = toRgb(panel.at(k.left * s + x, k.top * s + y));
                sum = {sum.r + c.r / 4, sum.g + c.g / 4, sum.b + c.b / 4};
            }
            background.at(x, y) = toPixel(sum);
        }
    }
    Image strip(frameSize, frameSize * KnobFrames);
    for (int i = 0; i < KnobFrames; ++i) {
        ScaledCanvas frame(KnobFrame, KnobFrame, s);
        knob(frame.cr(), KnobFrame / 2.0, KnobFrame / 2.0, 1.0, double(i) / (KnobFrames - 1));
        strip.paste(frame.keyed(background, TransparentPixel), 0, i * frameSize);
    }
    return quantise(strip, {TransparentPixel});
}

// A fader cap: two faces sloping to a dark centre line, rounded corners left transparent.
Image paintSliderHandle(const Image& panel, int s) {
    ScaledCanvas c(HandleWidth, HandleHeight, s);
    cairo_t* cr = c.cr();
    const double w = HandleWidth - 1, h = HandleHeight - 1;
    roundedRect(cr, 0.5, 0.5, w, h, 2.5);
    cairo_pattern_t* body = cairo_pattern_create_linear(0, 0.5, 0, h + 0.5);
    cairo_pattern_add_color_stop_rgb(body, 0.00, 0.96, 0.97, 0.98);
    cairo_pattern_add_color_stop_rgb(body, 0.47, 0.58, 0.60, 0.64);
    cairo_pattern_add_color_stop_rgb(body, 0.53, 0.86, 0.87, 0.90);
    cairo_pattern_add_color_stop_rgb(body, 1.00, 0.36, 0.38, 0.43);
    cairo_set_source(cr, body);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(body);
    fillPattern(cr, linear(0, 0, w, 0, rgb(255, 255, 255), rgb(0, 0, 0), 0.12, 0.16));
    // Grip ridges on both faces.
    for (const int row : {5, 8, 18, 21}) {
        fillRect(cr, 2, row, w - 3, 1, rgb(0, 0, 0), 0.16);
        fillRect(cr, 2, row + 1, w - 3, 1, rgb(255, 255, 255), 0.20);
    }
    // Light on the upper-left edges, shade on the lower-right ones.
    roundedRect(cr, 1.5, 1.5, w - 2, h - 2, 1.8);
    cairo_set_line_width(cr, 1);
    {
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, w, h);
        cairo_pattern_add_color_stop_rgba(p, 0, 1, 1, 1, 0.65);
        cairo_pattern_add_color_stop_rgba(p, 0.5, 1, 1, 1, 0.05);
        cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0.25);
        cairo_set_source(cr, p);
        cairo_stroke(cr);
        cairo_pattern_destroy(p);
    }
    roundedRect(cr, 0.5, 0.5, w, h, 2.5);
    setSource(cr, Outline, 0.95);
    cairo_stroke(cr);
    // The centre line marks the value.
    const int centre = HandleHeight / 2;
    fillRect(cr, 1, centre, w - 1, 1, rgb(20, 22, 28));
    fillRect(cr, 1, centre + 1, w - 1, 1, rgb(255, 255, 255), 0.30);
    fillRect(cr, 1, centre - 1, w - 1, 1, rgb(0, 0, 0), 0.15);

    // Corners blend into the panel beside the slot, halfway down the track.
    const int row = (SliderTravelTop + SliderTravelBottom) / 2;
    Image background(HandleWidth * s, HandleHeight * s);
    for (int y = 0; y < background.height; ++y) {
        for (int x = 0; x < background.width; ++x) {
            background.at(x, y) = panel.at(Sliders[0].left * s + x, row * s + y);
        }
    }
    return c.keyed(background, TransparentPixel);
}

IndexedImage paintAbout(const Image& panel, int s) {
    ScaledCanvas canvas(blurred(panel, 2 * s), s);
    cairo_t* cr = canvas.cr();
    cairo_rectangle(cr, 0, 0, PanelWidth, PanelHeight);
    cairo_set_source_rgba(cr, 0.02, 0.04, 0.09, 0.74);
    cairo_fill(cr);
    {
        cairo_pattern_t* glow = cairo_pattern_create_radial(66, 110, 10, 66, 110, 120);
        cairo_pattern_add_color_stop_rgba(glow, 0, Accent.r, Accent.g, Accent.b, 0.16);
        cairo_pattern_add_color_stop_rgba(glow, 1, Accent.r, Accent.g, Accent.b, 0.0);
        cairo_rectangle(cr, 0, 0, PanelWidth, PanelHeight);
        fillPattern(cr, glow);
    }
    knob(cr, 66, 110, 2.6, 0.72);

    const double x = VersionArea.left;
    title(cr, x, 58, 27, Align::Left);
    setFont(cr, Face::SansBold, 7.5);
    label(cr, "AMPLIFIER-STYLE DRIVE", x + 1, 70, Align::Left, 1.6, Accent, 0.6);
    fillRect(cr, x + 1, 79, 166, 1, Accent, 0.45);

    setFont(cr, Face::Sans, 8.5);
    label(cr, "Designed, built and painted by", x + 1, 94, Align::Left, 0, rgb(170, 184, 204));
    setFont(cr, Face::SansBold, 10);
    label(cr, "the Gravelmor developers", x + 1, 107, Align::Left, 0, rgb(240, 244, 250));
    setFont(cr, Face::Sans, 8);
    label(cr, "Six drive styles \xC2\xB7 three-band tone", x + 1, 124, Align::Left, 0,
          rgb(170, 184, 204));
    label(cr, "speaker simulation \xC2\xB7 level controls", x + 1, 135, Align::Left, 0,
          rgb(170, 184, 204));
    // The editor writes the version line into the version area here.
    setFont(cr, Face::Sans, 8);
    label(cr, "\xC2\xA9 2026 the Gravelmor developers", x + 1, 178, Align::Left, 0,
          rgb(150, 164, 186));
    setFont(cr, Face::Sans, 7);
    label(cr, "click to close", PanelWidth - 12, PanelHeight - 11, Align::Right, 0.3,
          rgb(120, 134, 156));
    return quantise(canvas.opaque());
}

// ---- The layout-driven module's panel: its display window is a bay of the kinds the
// code-built panel does not use, printed where its document places them.

constexpr Rgb BayPrinted = rgb(178, 192, 212);
constexpr Rgb LampOff = rgb(34, 50, 66);

// The small knobs' body: a dark well and a turned cap, without ring or pointer; the knob draws
// its handle dot over the cap.
void smallKnobFace(cairo_t* cr, const Box& b) {
    const double cx = b.left + b.width() / 2.0, cy = b.top + b.height() / 2.0;
    cairo_arc(cr, cx, cy, 11.6, 0, 2 * M_PI);
    setSource(cr, rgb(8, 12, 20));
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, 11.1, 0, 2 * M_PI);
    cairo_set_line_width(cr, 1.0);
    fillPattern(cr,
                linear(cx - 8, cy - 8, cx + 8, cy + 8, rgb(0, 0, 0), rgb(120, 134, 156), 0.4, 0.5));
    cairo_arc(cr, cx, cy, 11.1, 0, 2 * M_PI);
    cairo_stroke(cr);
    for (int k = 0; k < 3; ++k) {
        cairo_arc(cr, cx + 0.7, cy + 1.0, 9.6 + 0.5 * k, 0, 2 * M_PI);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.14);
        cairo_fill(cr);
    }
    cairo_arc(cr, cx, cy, 9.6, 0, 2 * M_PI);
    fillPattern(cr, linear(cx - 7, cy - 7, cx + 7, cy + 7, rgb(226, 230, 236), rgb(86, 92, 104)));
    cairo_arc(cr, cx, cy, 8.0, 0, 2 * M_PI);
    fillPattern(cr, linear(cx - 6, cy - 6, cx + 6, cy + 6, rgb(198, 203, 211), rgb(132, 138, 149)));
    cairo_arc(cr, cx, cy, 8.0, 0, 2 * M_PI);
    cairo_set_line_width(cr, 0.6);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.3);
    cairo_stroke(cr);
}

// A horizontal slot along the middle of the slider's rectangle.
void horizontalTrack(cairo_t* cr, const Box& b) {
    const double middle = b.top + b.height() / 2.0;
    roundedRect(cr, b.left + 1, middle - 2, b.width() - 2, 5, 2.5);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.16);
    cairo_fill(cr);
    roundedRect(cr, b.left + 1, middle - 2, b.width() - 3, 4, 2);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_fill(cr);
    roundedRect(cr, b.left + 2, middle - 1, b.width() - 4, 2, 1);
    setSource(cr, rgb(2, 4, 10));
    cairo_fill(cr);
}

// A round lamp in an 11-pixel square: dark, or lit with a glow and a bright core.
void lamp(cairo_t* cr, const Box& b, bool lit) {
    const double cx = b.left + b.width() / 2.0, cy = b.top + b.height() / 2.0;
    cairo_arc(cr, cx, cy, 5.2, 0, 2 * M_PI);
    setSource(cr, Outline);
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, 4.3, 0, 2 * M_PI);
    if (lit) {
        cairo_pattern_t* p = cairo_pattern_create_radial(cx - 1, cy - 1, 0.5, cx, cy, 4.5);
        cairo_pattern_add_color_stop_rgb(p, 0, 0.9, 1.0, 0.98);
        cairo_pattern_add_color_stop_rgb(p, 0.5, 0.5, 0.96, 0.91);
        cairo_pattern_add_color_stop_rgb(p, 1, 0.07, 0.61, 0.6);
        fillPattern(cr, p);
    } else {
        fillPattern(cr, linear(cx - 3, cy - 3, cx + 3, cy + 3, rgb(70, 88, 104), LampOff));
    }
    cairo_arc(cr, cx - 1.4, cy - 1.6, 1.3, 0, 2 * M_PI);
    cairo_set_source_rgba(cr, 1, 1, 1, lit ? 0.7 : 0.25);
    cairo_fill(cr);
}

// The LED meter's segments, dark or lit: green up to two thirds, then amber, the last red.
void meterSegments(cairo_t* cr, const Box& b, bool lit) {
    const int segments = 11;
    for (int i = 0; i < segments; ++i) {
        const double x = b.left + 1 + 4 * i, y = b.top + 2;
        const Rgb on = i < 7 ? rgb(96, 236, 150) : i < 10 ? rgb(250, 204, 80) : rgb(255, 92, 72);
        if (lit) {
            fillRect(cr, x - 0.5, y - 1, 4, 9, on, 0.25);
            fillRect(cr, x, y, 3, 7, on);
            fillRect(cr, x, y, 3, 1, rgb(255, 255, 255), 0.45);
        } else {
            fillRect(cr, x, y, 3, 7, scaled(on, 0.22));
            fillRect(cr, x, y, 3, 1, rgb(255, 255, 255), 0.08);
        }
    }
}

// The needle meter's scale: an arc around the meter's pivot (below the face, as the meter
// places it), ticks, and the last quarter red.
void meterScale(cairo_t* cr, const Box& b) {
    const double pivotX = b.left + b.width() / 2 - 1 + 0.5;
    const double pivotY =
        b.top + (b.width() / 2.0 * (b.width() / 2) / (b.height() / 2) + b.height() / 2) / 2 + 0.5;
    const double radius = 17.5, half = 0.84; // radians either side of upright
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_width(cr, 1.0);
    cairo_arc(cr, pivotX, pivotY, radius, -M_PI / 2 - half, -M_PI / 2 + half * 0.5);
    setSource(cr, BayPrinted);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 2.0);
    cairo_arc(cr, pivotX, pivotY, radius + 0.5, -M_PI / 2 + half * 0.5, -M_PI / 2 + half);
    setSource(cr, rgb(255, 92, 72));
    cairo_stroke(cr);
    for (int k = 0; k <= 8; ++k) {
        const double a = -M_PI / 2 - half + 2 * half * k / 8;
        const double inner = k % 2 == 0 ? radius - 3.5 : radius - 2;
        cairo_move_to(cr, pivotX + inner * std::cos(a), pivotY + inner * std::sin(a));
        cairo_line_to(cr, pivotX + radius * std::cos(a), pivotY + radius * std::sin(a));
        cairo_set_line_width(cr, 0.9);
        setSource(cr, k >= 6 ? rgb(255, 120, 100) : BayPrinted);
        cairo_stroke(cr);
    }
}

void bayLabel(cairo_t* cr, const char* text, double x, double middle, Align align) {
    setFont(cr, Face::SansBold, 6);
    label(cr, text, x, middle, align, 0.5, BayPrinted, 0.0);
}

// The plate of the layout panel: the code-built panel's, with the bay's printed parts (knob
// bodies, the slider's slot, fields and frames, the buttons' off images, labels). The menu kick
// button's triangle is its label, as on the code-built panel.
Image paintLayoutPanelRgb(const Image& panel, const Image& buttonOff, const Image& kickOff, int s) {
    ScaledCanvas canvas(panel, s);
    cairo_t* cr = canvas.cr();
    for (int i = 0; i < 3; ++i) {
        const Box& k = bay::SmallKnobs[i];
        smallKnobFace(cr, k);
        bayLabel(cr, bay::SmallKnobLabels[i], k.left + k.width() / 2.0, k.bottom + 4.5,
                 Align::Centre);
    }
    horizontalTrack(cr, bay::Slider);
    bayLabel(cr, bay::SliderLabel, bay::Slider.right + 3, bay::Slider.top + 4.5, Align::Left);
    navyField(cr, bay::Text);
    sunkenRim(cr, bay::Meter, 1, 0.55, 0.22);
    sunkenRim(cr, bay::Needle, 1, 0.55, 0.22);
    lamp(cr, bay::SpeakerLamp, false);
    bayLabel(cr, "SPEAKER", bay::SpeakerLamp.right + 4, bay::SpeakerLamp.top + 5.5, Align::Left);
    for (int i = 0; i < 6; ++i) {
        const Box& b = bay::StyleButtons[i];
        bayLabel(cr, bay::StyleLabels[i], b.left + b.width() / 2.0, b.top - 5.5, Align::Centre);
    }
    Image plate = canvas.opaque();
    plate.paste(buttonOff, bay::SpeakerButton.left * s, bay::SpeakerButton.top * s);
    for (const Box& b : bay::StyleButtons) {
        plate.paste(buttonOff, b.left * s, b.top * s);
    }
    plate.paste(kickOff, bay::MenuKick.left * s, bay::MenuKick.top * s);
    return plate;
}

// The colours of an image, which a bitmap painted over it keeps exactly.
std::vector<std::uint32_t> colours(const Image& image) {
    std::vector<std::uint32_t> out = image.pixels;
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// The plate's pixels under a box of panel pixels.
Image under(const Image& plate, const Box& at, int s) {
    return plate.crop(at.left * s, at.top * s, at.width() * s, at.height() * s);
}

// A bitmap painted over the plate where it sits, opaque.
template <typename Paint>
IndexedImage overPlate(const Image& plate, const Box& at, int s, Paint paint) {
    const Image under = art::under(plate, at, s);
    ScaledCanvas c(under, s);
    cairo_translate(c.cr(), -at.left, -at.top);
    paint(c.cr());
    return quantise(c.opaque(), colours(under));
}

// A film strip of the knob, each frame over the plate at the movie's place.
IndexedImage paintMovieStrip(const Image& plate, int s) {
    const Box& m = bay::Movie;
    Image strip(m.width() * s, m.height() * bay::MovieFrames * s);
    for (int i = 0; i < bay::MovieFrames; ++i) {
        ScaledCanvas frame(under(plate, m, s), s);
        knob(frame.cr(), m.width() / 2.0, m.height() / 2.0, 0.72,
             double(i) / (bay::MovieFrames - 1));
        strip.paste(frame.opaque(), 0, i * m.height() * s);
    }
    return quantise(strip, colours(under(plate, m, s)));
}

// The small knobs' pointer: a lit dot, keyed over the cap it moves on.
IndexedImage paintKnobHandle(const Image& plate, int s) {
    const int n = bay::KnobHandleSize;
    const Box& k = bay::SmallKnobs[0];
    ScaledCanvas c(n, n, s);
    cairo_arc(c.cr(), n / 2.0, n / 2.0, 2.2, 0, 2 * M_PI);
    setSource(c.cr(), Accent);
    cairo_fill(c.cr());
    cairo_arc(c.cr(), n / 2.0 - 0.4, n / 2.0 - 0.4, 1.0, 0, 2 * M_PI);
    setSource(c.cr(), AccentCore);
    cairo_fill(c.cr());
    const int capLeft = k.left + k.width() / 2 - n / 2 - 4, capTop = k.top + k.height() / 2 - n / 2;
    const Image cap = under(plate, {capLeft, capTop, capLeft + n, capTop + n}, s);
    return quantise(c.keyed(cap, TransparentPixel), {TransparentPixel});
}

// The horizontal slider's cap: a small fader with a dark centre line, keyed over its slot.
IndexedImage paintHorizontalHandle(const Image& plate, int s) {
    const int w = bay::SliderHandleWidth, h = bay::SliderHandleHeight;
    ScaledCanvas c(w, h, s);
    cairo_t* cr = c.cr();
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 2.5);
    fillPattern(cr, linear(0, 0, w, 0, rgb(244, 246, 250), rgb(112, 118, 128)));
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 2.5);
    cairo_set_line_width(cr, 1);
    setSource(cr, Outline, 0.95);
    cairo_stroke(cr);
    fillRect(cr, w / 2, 1, 1, h - 2, rgb(20, 22, 28));
    const int slotLeft = bay::Slider.left + 10, slotTop = bay::Slider.top;
    const Image slot = under(plate, {slotLeft, slotTop, slotLeft + w, slotTop + h}, s);
    return quantise(c.keyed(slot, TransparentPixel), {TransparentPixel});
}

LayoutArtwork paintLayoutArtwork(const Image& panel, int s) {
    LayoutArtwork art;
    ScaledCanvas buttons(ButtonSize, ButtonSize * 4, s);
    buttonFace(buttons.cr(), 0, 0, rgb(232, 235, 239), rgb(166, 171, 178));
    buttonFace(buttons.cr(), 0, ButtonSize, rgb(128, 246, 232), rgb(18, 156, 152));
    buttonFace(buttons.cr(), 0, 2 * ButtonSize, rgb(206, 210, 216), rgb(136, 142, 151));
    downTriangle(buttons.cr(), 0, 2 * ButtonSize);
    buttonFace(buttons.cr(), 0, 3 * ButtonSize, rgb(186, 228, 252), rgb(72, 152, 214));
    downTriangle(buttons.cr(), 0, 3 * ButtonSize);
    const Image faces = buttons.opaque();
    const int button = ButtonSize * s;
    const Image buttonOff = faces.crop(0, 0, button, button);
    const Image kickOff = faces.crop(0, 2 * button, button, button);
    art.buttonOn = quantise(faces.crop(0, button, button, button));
    art.kickOn = quantise(faces.crop(0, 3 * button, button, button));

    // 24 bits, so that the plate is the code-built panel's exactly outside the bay, where the
    // main panel's own bitmaps (fields, buttons, knob frames) sit on it.
    art.panel = paintLayoutPanelRgb(panel, buttonOff, kickOff, s);
    // The opaque bitmaps are painted over the finished plate, so that they match it exactly.
    const Image& plate = art.panel;
    art.meterOff =
        overPlate(plate, bay::Meter, s, [](cairo_t* cr) { meterSegments(cr, bay::Meter, false); });
    art.meterOn =
        overPlate(plate, bay::Meter, s, [](cairo_t* cr) { meterSegments(cr, bay::Meter, true); });
    art.meterFace =
        overPlate(plate, bay::Needle, s, [](cairo_t* cr) { meterScale(cr, bay::Needle); });
    art.lampOn = overPlate(plate, bay::SpeakerLamp, s,
                           [](cairo_t* cr) { lamp(cr, bay::SpeakerLamp, true); });
    art.movieStrip = paintMovieStrip(plate, s);
    art.knobHandle = paintKnobHandle(plate, s);
    art.sliderHandle = paintHorizontalHandle(plate, s);
    return art;
}

} // namespace

Artwork paintArtwork(int s) {
    Artwork art;
    art.speakerSwitch = paintSpeakerSwitch(s);
    art.menuButton = paintMenuButton(s);
    const int button = ButtonSize * s;
    const Image speakerOff = art.speakerSwitch.expanded().crop(0, 0, button, button);
    const Image menuOff = art.menuButton.expanded().crop(0, 0, button, button);
    const Image panel = paintPanelRgb(speakerOff, menuOff, s);
    // The buttons' off images keep their exact colours inside the panel.
    std::vector<std::uint32_t> buttonColours = speakerOff.pixels;
    buttonColours.insert(buttonColours.end(), menuOff.pixels.begin(), menuOff.pixels.end());
    std::sort(buttonColours.begin(), buttonColours.end());
    buttonColours.erase(std::unique(buttonColours.begin(), buttonColours.end()),
                        buttonColours.end());
    art.panel = quantise(panel, buttonColours);
    // The field bitmaps are cut from the finished panel, so a control drawing its background
    // shows exactly the pixels the panel has there.
    const Image finished = art.panel.expanded();
    auto cut = [&](const Box& at, int width, int height) {
        return quantise(finished.crop(at.left * s, at.top * s, width * s, height * s));
    };
    art.knobField = cut(KnobFields[0], KnobFieldWidth, FieldHeight);
    art.sliderField = cut(SliderFields[0], SliderFieldWidth, FieldHeight);
    art.menuField = cut(StyleMenu, MenuFieldWidth, FieldHeight);
    art.display = cut(Display, DisplayWidth, DisplayHeight);
    art.knobStrip = paintKnobStrip(panel, s);
    art.sliderHandle = paintSliderHandle(panel, s);
    art.about = paintAbout(panel, s);
    art.layout = paintLayoutArtwork(finished, s);
    return art;
}

const IndexedImage* indexedBitmap(const Artwork& art, int id) {
    const LayoutArtwork& l = art.layout;
    const IndexedImage* const byId[] = {
        &art.panel,     &art.about,      nullptr,          &art.speakerSwitch, &art.menuButton,
        &art.knobStrip, &art.knobField,  &art.sliderField, &art.menuField,     &art.display,
        nullptr,        &l.meterOn,      &l.meterOff,      &l.meterFace,       &l.movieStrip,
        &l.knobHandle,  &l.sliderHandle, &l.buttonOn,      &l.lampOn,          &l.kickOn};
    const int i = id - 1000;
    return i >= 0 && i < int(std::size(byId)) ? byId[i] : nullptr;
}

const Image* rgbBitmap(const Artwork& art, int id) {
    return id == 1002 ? &art.sliderHandle : id == 1010 ? &art.layout.panel : nullptr;
}

std::string artFileName(const ArtFile& file, int scale) {
    std::string name = file.name;
    if (scale != 1) {
        name.insert(name.rfind('.'), "@" + std::to_string(scale) + "x");
    }
    return name;
}

void writeArtwork(const Artwork& art, const std::string& directory, int scale) {
    for (const ArtFile& file : ArtFiles) {
        const std::string path = directory + "/" + artFileName(file, scale);
        if (const IndexedImage* image = indexedBitmap(art, file.id)) {
            writeBmp(path, *image);
        } else if (const Image* rgb = rgbBitmap(art, file.id)) {
            writeBmp(path, *rgb);
        }
    }
}

} // namespace gravelmor::art
