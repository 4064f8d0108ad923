/*
 * Defines the range of each effect parameter and converts between parameter values and text. The
 * values themselves live in the base store; the code here keeps no state of its own. For display,
 * a value is read from the store and formatted by parameter, with Style going through the style
 * table. Typed text takes the opposite path: it is matched as a word or read as a number, clamped
 * to the parameter's range and only then stored.
 */
#include "effect/GravelmorParameters.h"

#include "engine/StyleTable.h"
#include "platform/Numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace gravelmor {

namespace {

constexpr int32_t PlainSize = 4;
constexpr int32_t AutomatedStyle = 1;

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
    // The upper end 5 is the highest style that DriveChain::runStages branches on, so a further
    // style needs this range, the style table and those branches changed together.
    defineParameter(Style, 0.0f, 0.0f, 5.0f, 1.0f, "", "Style", AutomatedStyle, 1, PlainSize);
}

const char* GravelmorParameters::styleName(float value) {
    using engine::StyleTable;
    if (!(value >= 0.0f)) { // negative or not a number
        return StyleTable::name(0);
    }
    // Tested before the cast below, because converting a float too large for int, such as
    // infinity, is undefined behaviour.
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
        platform::formatFixed(out, DisplaySize, v, 1, 2);
        break;
    case Drive:
        platform::formatFixed(out, DisplaySize, v, 0, 2);
        break;
    case Speaker:
        std::snprintf(out, DisplaySize, "%s", v == 0.0 ? "off" : "on");
        break;
    case Style:
        std::snprintf(out, DisplaySize, "%s", styleName(static_cast<float>(v)));
        break;
    default:
        platform::formatFixed(out, DisplaySize, v, 2, 2);
        break;
    }
}

bool GravelmorParameters::setFromText(int32_t index, char* text) {
    // A null text answers true but leaves the value as it was.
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
    // A Style text that matches no name still gets its chance as a number, so "3" selects style 3.
    // Speaker never reaches the number reader.
    if (!found && !platform::readDecimal(text, v)) {
        return false;
    }
    // Out-of-range entries are pulled to the nearest end rather than refused: "20" for Bass stores
    // 15.
    v = std::clamp(v, double(minimum(index)), double(maximum(index)));
    setValue(index, static_cast<float>(v));
    return true;
}

} // namespace gravelmor
