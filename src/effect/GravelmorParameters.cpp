#include "effect/GravelmorParameters.h"

#include "engine/StyleTable.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale>
#include <sstream>
#include <string>

namespace gravelmor {

namespace {

constexpr int32_t PlainSize = 4;
constexpr int32_t AutomatedStyle = 1;

// A decimal number at the start of text, after blanks and an optional '+'; false when there is
// none.
bool readNumber(const char* text, double& out) {
    while (*text == ' ' || *text == '\t') {
        ++text;
    }
    if (*text == '+') {
        ++text;
    }
    const char* end = text + std::strlen(text);
    const auto [ptr, ec] = std::from_chars(text, end, out);
    if (ptr == text || std::isnan(out)) {
        return false;
    }
    if (ec == std::errc::result_out_of_range) {
        // Beyond a double either way. Read again by a reader that tells the two apart: a number
        // too small for a double comes back as (nearly) zero; one too large fails, and its sign
        // still says which end of the range it means.
        std::istringstream again(std::string(text, ptr));
        again.imbue(std::locale::classic());
        double tiny = 0.0;
        again >> tiny;
        out = !again.fail() ? tiny : *text == '-' ? -HUGE_VAL : HUGE_VAL;
    }
    return true;
}

} // namespace

GravelmorParameters::GravelmorParameters() : ParameterStore(ParameterCount) {
    defineParameter(Bass, 0.0f, -15.0f, 15.0f, 0.1f, "dB", "Bass", AutomatedStyle, 1, PlainSize);
    defineParameter(Mid, 0.0f, -15.0f, 15.0f, 0.1f, "dB", "Mid", AutomatedStyle, 1, PlainSize);
    defineParameter(Hi, 0.0f, -15.0f, 15.0f, 0.1f, "dB", "Hi", AutomatedStyle, 1, PlainSize);
    defineParameter(Drive, 50.0f, 0.0f, 100.0f, 0.1f, "%", "Drive", AutomatedStyle, 1, PlainSize);
    defineParameter(Input, 0.0f, -15.0f, 15.0f, 0.1f, "dB", "Input", AutomatedStyle, 1, PlainSize);
    defineParameter(Output, 0.0f, -15.0f, 15.0f, 0.1f, "dB", "Output", AutomatedStyle, 1,
                    PlainSize);
    defineParameter(Speaker, 0.0f, 0.0f, 1.0f, 1.0f, "", "Speaker", AutomatedStyle, 1, PlainSize);
    defineParameter(Style, 0.0f, 0.0f, 5.0f, 1.0f, "", "Style", AutomatedStyle, 1, PlainSize);
}

const char* GravelmorParameters::styleName(float value) {
    using engine::StyleTable;
    if (!(value >= 0.0f)) { // negative or not a number
        return StyleTable::name(0);
    }
    if (value >= float(StyleTable::count - 1)) {
        return StyleTable::name(StyleTable::count - 1);
    }
    return StyleTable::name(static_cast<int>(value));
}

void GravelmorParameters::formatDisplay(int32_t index, char* out) const {
    if (out == nullptr) {
        return;
    }
    // The value as the chain plays it.
    const double v = heardValue(index);
    switch (index) {
    case Bass:
    case Mid:
    case Hi:
    case Input:
    case Output:
        std::snprintf(out, DisplaySize, "%2.1f", v);
        break;
    case Drive:
        std::snprintf(out, DisplaySize, "%2.0f", v);
        break;
    case Speaker:
        std::snprintf(out, DisplaySize, "%s", v == 0.0 ? "off" : "on");
        break;
    case Style:
        std::snprintf(out, DisplaySize, "%s", styleName(static_cast<float>(v)));
        break;
    default:
        std::snprintf(out, DisplaySize, "%2.2f", v);
        break;
    }
}

bool GravelmorParameters::setFromText(int32_t index, char* text) {
    if (text == nullptr) {
        return true;
    }
    for (char* c = text; *c != '\0'; ++c) {
        if (*c == ',') {
            *c = '.';
        }
    }
    double v = 0.0;
    bool found = false;
    if (index == Speaker) {
        v = std::strcmp(text, "off") == 0 ? 0.0 : 1.0;
        found = true;
    } else if (index == Style) {
        const int style = engine::StyleTable::find(text);
        if (style >= 0) {
            v = style;
            found = true;
        }
    }
    if (!found && !readNumber(text, v)) {
        return false;
    }
    v = std::clamp(v, double(minimum(index)), double(maximum(index)));
    setValue(index, static_cast<float>(v));
    return true;
}

} // namespace gravelmor
