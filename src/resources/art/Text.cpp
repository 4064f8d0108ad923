/*
 * Turns text into cairo paths or glyphs in a fixed set of fonts. setFont finds a face through
 * fontconfig and caches it; measuring and drawing then use whatever font the context holds, so
 * setFont has to come first. Both step through spaced letters with the same advances and gaps,
 * which is why centred and right-aligned text lands where its measured width says.
 */
#include "Text.h"

#include <cairo-ft.h>
#include <cmath>
#include <fontconfig/fontconfig.h>
#include <map>
#include <stdexcept>
#include <string_view>

namespace gravelmor::art {

namespace {

struct FaceQuery {
    const char* family;
    int weight;
    int slant;
};

FaceQuery query(Face face) {
    switch (face) {
    case Face::Sans:
        return {"Liberation Sans", FC_WEIGHT_REGULAR, FC_SLANT_ROMAN};
    case Face::SansBold:
        return {"Liberation Sans", FC_WEIGHT_BOLD, FC_SLANT_ROMAN};
    case Face::SansNarrow:
        return {"Liberation Sans Narrow", FC_WEIGHT_REGULAR, FC_SLANT_ROMAN};
    case Face::SansNarrowBold:
        return {"Liberation Sans Narrow", FC_WEIGHT_BOLD, FC_SLANT_ROMAN};
    case Face::SansBoldItalic:
        return {"Liberation Sans", FC_WEIGHT_BOLD, FC_SLANT_ITALIC};
    case Face::SerifBoldItalic:
        return {"Liberation Serif", FC_WEIGHT_BOLD, FC_SLANT_ITALIC};
    }
    // Reached only by a value outside the enumerators, which then gets the regular sans face.
    return {"Liberation Sans", FC_WEIGHT_REGULAR, FC_SLANT_ROMAN};
}

cairo_font_face_t* fontFace(Face face) {
    // The cache keeps its reference to a face until the program ends, so callers must not destroy
    // the result. It has no lock: calls have to come from one thread at a time.
    static std::map<Face, cairo_font_face_t*> faces;
    if (auto it = faces.find(face); it != faces.end()) {
        return it->second;
    }
    const FaceQuery s = query(face);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(s.family));
    FcPatternAddInteger(pattern, FC_WEIGHT, s.weight);
    FcPatternAddInteger(pattern, FC_SLANT, s.slant);
    // FcFontMatch expects both substitutions to have been applied to the pattern first.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8* family = nullptr;
    // fontconfig answers with its nearest font even when the family is missing, so the name is
    // compared; weight and slant are not. `family` points into `match`, which must live until the
    // comparison is done. A failed lookup is not cached, so the next call tries again.
    if (!match || FcPatternGetString(match, FC_FAMILY, 0, &family) != FcResultMatch ||
        std::string_view(reinterpret_cast<const char*>(family)) != s.family) {
        if (match) {
            FcPatternDestroy(match);
        }
        throw std::runtime_error(std::string("font not found: ") + s.family +
                                 " (install fonts-liberation)");
    }
    cairo_font_face_t* created = cairo_ft_font_face_create_for_pattern(match);
    FcPatternDestroy(match);
    faces.emplace(face, created);
    return created;
}

} // namespace

void setFont(cairo_t* cr, Face face, double pixelSize) {
    cairo_set_font_face(cr, fontFace(face));
    cairo_set_font_size(cr, pixelSize);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    // Without metric hinting, advances stay fractional instead of being rounded to whole pixels
    // letter by letter.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

namespace {
double advance(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    return e.x_advance;
}

// The text as single UTF-8 characters.
std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        const auto c = static_cast<unsigned char>(text[i]);
        // The lead byte tells the length: 0xC3 starts two bytes, 0xE2 three. A sequence cut off by
        // the end of the text gives a shorter last piece, as substr stops there.
        if (c >= 0xF0) {
            n = 4;
        } else if (c >= 0xE0) {
            n = 3;
        } else if (c >= 0xC0) {
            n = 2;
        }
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}
} // namespace

double textWidth(cairo_t* cr, const std::string& text, double spacing) {
    if (spacing == 0) {
        return advance(cr, text);
    }
    const auto chars = characters(text);
    double w = 0;
    for (const auto& c : chars) {
        w += advance(cr, c);
    }
    // Spacing falls between letters: three letters with spacing 2 add 4. The test for empty text
    // keeps the unsigned size - 1 from wrapping.
    return w + spacing * double(chars.size() > 0 ? chars.size() - 1 : 0);
}

double capHeight(cairo_t* cr) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, "H", &e);
    // cairo's y axis points down, so the top of the H has a negative bearing.
    return -e.y_bearing;
}

namespace {
// Lays the text out from a baseline point, letter by letter when spaced, as a path or as glyphs
// rendered in the current source.
void run(cairo_t* cr, const std::string& text, double x, double baseline, Align align,
         double spacing, bool path) {
    const double w = textWidth(cr, text, spacing);
    if (align == Align::Centre) {
        x -= w / 2;
    } else if (align == Align::Right) {
        x -= w;
    }
    // Takes x by reference, so a call starts at the pen position the loop below has reached.
    auto put = [&](const std::string& s) {
        cairo_move_to(cr, x, baseline);
        if (path) {
            cairo_text_path(cr, s.c_str());
        } else {
            cairo_show_text(cr, s.c_str());
        }
    };
    if (spacing == 0) {
        put(text);
        return;
    }
    for (const auto& c : characters(text)) {
        put(c);
        x += advance(cr, c) + spacing;
    }
}
} // namespace

void textPath(cairo_t* cr, const std::string& text, double x, double baseline, Align align,
              double spacing) {
    run(cr, text, x, baseline, align, spacing, true);
}

void showText(cairo_t* cr, const std::string& text, double x, double baseline, Align align,
              double spacing) {
    run(cr, text, x, baseline, align, spacing, false);
}

void label(cairo_t* cr, const std::string& text, double x, double middle, Align align,
           double spacing, Rgb colour, double shadowAlpha) {
    // Half a capital below the middle: middle 100 and capital height 7 give 103.5, rounded to 104.
    const double baseline = std::round(middle + capHeight(cr) / 2);
    cairo_save(cr);
    if (shadowAlpha > 0) {
        // The shadow goes first so that the letters cover it where they overlap.
        cairo_set_source_rgba(cr, 0.06, 0.08, 0.12, shadowAlpha);
        showText(cr, text, x + 1, baseline + 1, align, spacing);
    }
    setSource(cr, colour);
    showText(cr, text, x, baseline, align, spacing);
    cairo_restore(cr);
}

} // namespace gravelmor::art
