#pragma once

#include "framework/ParameterStore.h"

#include <cstddef>
#include <cstdint>

namespace gravelmor {

// The effect's eight parameters.
class GravelmorParameters : public ParameterStore {
public:
    enum Index : int32_t { Bass, Mid, Hi, Drive, Input, Output, Speaker, Style, ParameterCount };

    // Room that a display text may take in the caller's buffer, terminator included.
    static constexpr std::size_t DisplaySize = 64;

    GravelmorParameters();

    // The name of the style nearest to a Style value; values beyond the table (from a host value
    // outside 0..1 or a chunk) get the style at that end.
    static const char* styleName(float value);

    // The text that shows parameter index's plain value.
    void formatDisplay(int32_t index, char* out) const;
    // Typed entry: ',' counts as the decimal point (the caller's text is changed accordingly),
    // Speaker reads "off" and anything else, Style reads its names or a number; the value is
    // clamped to the range. Answers false, changing nothing, when the text holds no number.
    bool setFromText(int32_t index, char* text);
};

} // namespace gravelmor
