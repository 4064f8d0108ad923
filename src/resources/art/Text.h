#pragma once

#include "Canvas.h"

#include <string>

namespace gravelmor::art {

enum class Face { Sans, SansBold, SansNarrow, SansNarrowBold, SansBoldItalic, SerifBoldItalic };

// Selects one of the Liberation faces at a pixel size, grey anti-aliasing and light hinting.
// Throws when fontconfig cannot find the Liberation family (the art would silently change).
void setFont(cairo_t* cr, Face face, double pixelSize);

// Advance width of the text with `spacing` extra pixels between letters.
double textWidth(cairo_t* cr, const std::string& text, double spacing = 0);
// Height of a capital letter in the current font.
double capHeight(cairo_t* cr);

enum class Align { Left, Centre, Right };

// Starts a text path at a baseline point, letter by letter when spaced.
void textPath(cairo_t* cr, const std::string& text, double x, double baseline, Align align,
              double spacing = 0);

// Renders the text's glyphs in the current source (crisper than a filled path at small sizes).
void showText(cairo_t* cr, const std::string& text, double x, double baseline, Align align,
              double spacing = 0);

// A printed panel label: light letters with a soft shadow to the lower right (the light comes
// from the upper left), centred vertically on `middle` by its capital height.
void label(cairo_t* cr, const std::string& text, double x, double middle, Align align,
           double spacing, Rgb colour, double shadowAlpha = 0.4);

} // namespace gravelmor::art
