/*
 * Turns an Artwork into enlarged PNG files: each bitmap alone, a sheet of knob frames, and
 * mock-ups of the panel and the about box. Bitmaps are expanded to plain pixels and copied
 * together at their real size by blit; text and the curve are then drawn over them through cairo,
 * and save enlarges the result as the last step. Later copies cover earlier ones, so the order of
 * drawing matters. A failed write throws and ends the run, leaving the files already written.
 */
#include "Preview.h"

#include "PanelLayout.h"
#include "Text.h"

#include <cmath>
#include <stdexcept>

namespace gravelmor::art {

namespace {

// Draws a bitmap into a rectangle from a source offset; a transparent draw skips the key colour.
void blit(Image& target, const Image& source, const Box& into, int sx, int sy, bool transparent) {
    // The destination box sets how much is copied. The loops neither clip nor stretch, so the
    // source must reach sx + width by sy + height.
    for (int y = 0; y < into.height(); ++y) {
        for (int x = 0; x < into.width(); ++x) {
            const std::uint32_t p = source.at(sx + x, sy + y);
            if (!transparent || p != TransparentPixel) {
                target.at(into.left + x, into.top + y) = p;
            }
        }
    }
}

void text(cairo_t* cr, const char* s, const Box& box, double size, Align align) {
    // The font has to be selected first, because capHeight measures whatever font is current.
    setFont(cr, Face::Sans, size);
    // y grows downwards, so the baseline lies half a capital's height below the box's middle,
    // rounded to a whole pixel. Top 10, height 20 and capitals of 7 give 23.5, hence 24.
    const double baseline = std::round(box.top + (box.height() + capHeight(cr)) / 2);
    const double x = align == Align::Left ? box.left : (box.left + box.right) / 2.0;
    cairo_new_path(cr);
    textPath(cr, s, x, baseline, align);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_fill(cr);
}

void save(const Canvas& canvas, const std::string& path, int scale) {
    Canvas big(canvas.width() * scale, canvas.height() * scale);
    // The scale must be in force before the source is set, as cairo fixes a source to the
    // transformation current at that moment.
    cairo_scale(big.cr(), scale, scale);
    cairo_set_source_surface(big.cr(), canvas.surface(), 0, 0);
    // Nearest sampling turns each source pixel into a solid block; a smoothing filter would blur
    // the pixels being checked.
    cairo_pattern_set_filter(cairo_get_source(big.cr()), CAIRO_FILTER_NEAREST);
    cairo_paint(big.cr());
    if (!big.writePng(path)) {
        throw std::runtime_error("cannot write " + path);
    }
}

// Frame of the knob strip for a value, as the knob picks it.
int knobOffset(double value) {
    // Expects a value from 0 to 1. With 5 frames of 10 pixels the span is 40: 0.625 gives 25, cut
    // down to offset 20, and only 1 reaches the last frame at 40.
    const int span = (KnobFrames - 1) * KnobFrame;
    const int position = int(span * value);
    return position / KnobFrame * KnobFrame;
}

// The harmonic comb the panel shows at its default settings (drive halfway, first style).
void defaultCurve(cairo_t* cr) {
    // The drawing loop reads one value per column up to the display's width minus 2, so the
    // display may be at most 186 pixels wide.
    float values[185];
    for (float& v : values) {
        v = -1.0f;
    }
    values[10] = 0.8f;
    const float d = 1.0f - 0.5f * 0.5f;
    float t = 0.6f;
    for (int k = 0; k < 34; ++k) {
        // With d = 0.75 the peaks run -0.15 at index 15, -0.9 at 20, -1.65 at 25 and on downwards;
        // the last index is 180.
        t -= d;
        values[15 + 5 * k] = t;
    }
    const int half = Display.height() / 2;
    const float k = float(half - 1);
    // The saved state keeps the clip and line settings from affecting the text drawn on the same
    // context afterwards.
    cairo_save(cr);
    cairo_rectangle(cr, Display.left, Display.top, Display.width(), Display.height());
    cairo_clip(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_line_width(cr, 1);
    for (int i = 0; i < Display.width() - 1; ++i) {
        // For a display 100 high, k is 49: the value 0.8 lands on row 12 and -1 on row 99, the
        // last one.
        const int y = Display.top + half + int(-(k * values[i]) + 0.5f);
        if (i == 0) {
            cairo_move_to(cr, Display.left + i + 0.5, y + 0.5);
        } else {
            cairo_line_to(cr, Display.left + i + 0.5, y + 0.5);
        }
    }
    cairo_set_source_rgb(cr, 145 / 255.0, 227 / 255.0, 238 / 255.0);
    cairo_stroke(cr);
    cairo_restore(cr);
}

} // namespace

void writePreview(const Artwork& art, const std::string& directory, int scale) {
    const std::string prefix = directory + "/";
    // Each bitmap on its own.
    for (const ArtFile& file : ArtFiles) {
        // A null result means the bitmap is not an indexed one, so the id must then be known to
        // rgbBitmap, whose result is dereferenced.
        const IndexedImage* indexed = indexedBitmap(art, file.id);
        const Image image = indexed ? indexed->expanded() : *rgbBitmap(art, file.id);
        std::string name = file.name;
        // Swaps the last four characters, so each name needs a three-letter extension: "a.bmp"
        // becomes "a.png".
        name.replace(name.size() - 4, 4, ".png");
        save(Canvas(image), prefix + name, scale);
    }

    // The knob's frames side by side, nine to a row, over the panel's colour.
    {
        const Image strip = art.knobStrip.expanded();
        // Adding columns - 1 rounds the row count up: 20 frames need 28 / 9 = 3 rows.
        const int columns = 9, rows = (KnobFrames + columns - 1) / columns, gap = 4;
        const std::uint32_t backdrop = art.panel.at(Knobs[0].left, Knobs[0].top);
        Image sheet(columns * (KnobFrame + gap) + gap, rows * (KnobFrame + gap) + gap, backdrop);
        for (int i = 0; i < KnobFrames; ++i) {
            const int x = gap + i % columns * (KnobFrame + gap);
            const int y = gap + i / columns * (KnobFrame + gap);
            blit(sheet, strip, {x, y, x + KnobFrame, y + KnobFrame}, 0, i * KnobFrame, true);
        }
        save(Canvas(sheet), prefix + "knob-frames.png", scale);
    }

    // The panel at its defaults: every control draws its bitmap into its rectangle.
    Image panel = art.panel.expanded();
    const Image knobs = art.knobStrip.expanded();
    for (const Box& k : Knobs) {
        // The frames are stacked in one strip, so a knob box taller than a frame would also show
        // rows of the next one.
        blit(panel, knobs, k, 0, knobOffset(0.5), true);
    }
    for (const Box& s : Sliders) {
        const int top = sliderHandleTop(0.5);
        blit(panel, art.sliderHandle, {s.left, top, s.right, top + HandleHeight}, 0, 0, true);
    }
    const Image fields[] = {art.knobField.expanded(), art.sliderField.expanded()};
    for (const Box& f : KnobFields) {
        // Copied opaque: pixels of the key colour are written too and cover the panel beneath.
        blit(panel, fields[0], f, 0, 0, false);
    }
    for (const Box& f : SliderFields) {
        blit(panel, fields[1], f, 0, 0, false);
    }
    blit(panel, art.menuField.expanded(), StyleMenu, 0, 0, false);
    blit(panel, art.speakerSwitch.expanded(), SpeakerSwitch, 0, 0, false);
    blit(panel, art.menuButton.expanded(), MenuButton, 0, 0, false);
    blit(panel, art.display.expanded(), Display, 0, 0, false);
    {
        Canvas mock(panel);
        defaultCurve(mock.cr());
        for (int i = 0; i < 4; ++i) {
            // The first three knob fields show decibels, the fourth a percentage.
            text(mock.cr(), i == 3 ? "50%" : "0.0dB", KnobFields[i], 9, Align::Centre);
        }
        for (const Box& f : SliderFields) {
            text(mock.cr(), "0.0dB", f, 9, Align::Centre);
        }
        text(mock.cr(), "warm", StyleMenu, 11, Align::Centre);
        save(mock, prefix + "panel-mock.png", scale);
    }

    // The open about box with its version line.
    Canvas about(art.about.expanded());
    text(about.cr(), "Version: 1.0.0", VersionArea, 10, Align::Left);
    save(about, prefix + "about-mock.png", scale);
}

} // namespace gravelmor::art
