#pragma once

#include "gui/Geometry.h"

namespace gravelmor::layout {

// The control factory's text rules, shared with whoever reads control records.

// Kinds and style words are compared whole, without regard to (ASCII) letter case.
bool sameWord(const char* a, const char* b);

// A colour text "red,green,blue,fourth", each number taken modulo 256; numbers that are missing
// count as 0. An empty text gives the fallback.
gui::Color colorFromText(const char* text, gui::Color fallback);

} // namespace gravelmor::layout
