#include "ModuleDescription.h"

#include "Turtle.h"
#include "kyxhost/Arguments.h"
#include "kyxhost/Instance.h"
#include "kyxhost/Programs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

namespace kyxlv2 {

using gravelmor::host::FlagHasEditor;

namespace {

// Enough probes to see every step of a parameter with up to SteppedLimit steps, a few probes
// per step.
constexpr int Probes = 8192;
constexpr int SteppedLimit = Probes / 4;
// Points at which a range read from the displays is checked against them.
constexpr int LinearityChecks = 64;

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// The display text without the padding of its number format, and the unit after it.
std::string withUnit(const std::string& display, const std::string& unit) {
    const std::string text = trimmed(display);
    return unit.empty() ? text : text + " " + unit;
}

// A display text read whole as a decimal number, and half of its last digit's place: how far
// the value it shows may be from it.
struct DisplayNumber {
    double value = 0.0;
    double precision = 0.0;
};

std::optional<DisplayNumber> displayNumber(const std::string& display) {
    const std::string text = trimmed(display);
    double value = 0.0;
    if (text.find_first_not_of("+-.0123456789") != std::string::npos ||
        !kyxhost::parseDecimal(text, value)) {
        return std::nullopt; // also keeps out exponents, "inf", "nan" and hexadecimal forms
    }
    const auto point = text.find('.');
    const int decimals = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
    return DisplayNumber{value, 0.5 * std::pow(10.0, -decimals)};
}

std::optional<DisplayNumber> displayNumberAt(kyxhost::Instance& instance, int index, float x) {
    instance.setParameter(index, x);
    return displayNumber(instance.getParameterDisplay(index));
}

// Leaves the parameter at the value shown; the caller has to put the old one back.
std::string displayAt(kyxhost::Instance& instance, int index, float value,
                      const std::string& unit) {
    instance.setParameter(index, value);
    return withUnit(instance.getParameterDisplay(index), unit);
}

// The number of steps of a parameter whose module keeps the values n / steps, n = 0 … steps;
// 0 for one that keeps more values than SteppedLimit + 1, or values of another kind.
int stepsOf(kyxhost::Instance& instance, int index) {
    std::set<float> seen;
    for (int k = 0; k <= Probes; ++k) {
        instance.setParameter(index, static_cast<float>(double(k) / Probes));
        seen.insert(std::clamp(instance.getParameter(index), 0.0f, 1.0f));
        if (static_cast<int>(seen.size()) > SteppedLimit + 1) {
            return 0;
        }
    }
    const int steps = static_cast<int>(seen.size()) - 1;
    if (steps < 1) {
        return 0;
    }
    int n = 0;
    for (const float kept : seen) {
        if (std::fabs(double(kept) - double(n) / steps) > 0.25 / steps) {
            return 0;
        }
        ++n;
    }
    return steps;
}

// The range the displays show at 0 and at 1, when the displays between follow it: every
// checked value's display is the scale's value to the display's precision.
std::optional<PortScale> plainScale(kyxhost::Instance& instance, int index, int steps) {
    const auto low = displayNumberAt(instance, index, 0.0f);
    const auto high = displayNumberAt(instance, index, 1.0f);
    if (!low || !high || !(low->value < high->value)) {
        return std::nullopt;
    }
    const PortScale scale{static_cast<float>(low->value), static_cast<float>(high->value), steps};
    if (!(scale.minimum < scale.maximum)) {
        return std::nullopt;
    }
    const int checks = steps > 0 ? std::min(steps, LinearityChecks) : LinearityChecks;
    for (int k = 0; k <= checks; ++k) {
        // Whole steps of a stepped parameter, evenly spread points of a continuous one.
        const double at =
            steps > 0 ? std::round(double(k) * steps / checks) / steps : double(k) / checks;
        const auto x = static_cast<float>(at);
        const auto shown = displayNumberAt(instance, index, x);
        if (!shown) {
            return std::nullopt;
        }
        const double expected = scale.plain(x);
        const double slack = shown->precision + 1e-6 * std::max(1.0, std::fabs(expected));
        if (std::fabs(shown->value - expected) > slack) {
            return std::nullopt;
        }
    }
    return scale;
}

bool wholeNumbers(const PortScale& scale) {
    if (scale.steps == 0) {
        return false;
    }
    const double step = (double(scale.maximum) - double(scale.minimum)) / scale.steps;
    return std::floor(double(scale.minimum)) == double(scale.minimum) && step >= 1.0 &&
           std::floor(step) == step;
}

void describeValues(kyxhost::Instance& instance, int index, ParameterDescription& p) {
    const int steps = stepsOf(instance, index);
    if (const auto scale = plainScale(instance, index, steps)) {
        p.values = PortValues::Plain;
        p.scale = *scale;
        p.integer = wholeNumbers(p.scale);
        p.unit = unitName(p.label);
    } else if (steps > 0 && steps <= MaxSteps) {
        p.values = PortValues::StepNumbers;
        p.scale = {0.0f, static_cast<float>(steps), steps};
        p.integer = true;
    } else {
        p.values = PortValues::Normalised;
        p.scale = {};
    }
    if (steps > 0 && steps <= MaxSteps) {
        for (int n = 0; n <= steps; ++n) {
            const auto x = static_cast<float>(double(n) / steps);
            p.points.push_back({p.scale.plain(x), displayAt(instance, index, x, p.label)});
        }
    }
    p.lowest = displayAt(instance, index, 0.0f, p.label);
    p.highest = displayAt(instance, index, 1.0f, p.label);
}

// Audio symbols are reserved first, so a parameter called "In 1" becomes in_1_2 beside the port
// in_1. Numbers go on the base, not on the last attempt: gain, gain_2, gain_3.
void makeSymbolsUnique(ModuleDescription& d) {
    std::set<std::string> taken(d.audioSymbols.begin(), d.audioSymbols.end());
    for (std::size_t i = 0; i < d.parameters.size(); ++i) {
        std::string& s = d.parameters[i].symbol;
        if (taken.count(s) != 0) {
            const std::string base = s;
            for (int n = 2; taken.count(s) != 0; ++n) {
                s = base + "_" + std::to_string(n);
            }
        }
        taken.insert(s);
    }
}

} // namespace

bool ParameterDescription::toggled() const {
    return points.size() == 2 && points[0].value == 0.0f && points[1].value == 1.0f;
}

std::string unitName(const std::string& label) {
    // The labels modules give for units of sound, as the vocabulary names them; letter case
    // matters ("ms", "MHz").
    static const std::map<std::string, std::string> units = {
        {"dB", "db"},
        {"%", "pc"},
        {"Hz", "hz"},
        {"kHz", "khz"},
        {"MHz", "mhz"},
        {"ms", "ms"},
        {"s", "s"},
        {"sec", "s"},
        {"min", "min"},
        {"cent", "cent"},
        {"cents", "cent"},
        {"st", "semitone12TET"},
        {"semi", "semitone12TET"},
        {"bpm", "bpm"},
        {"BPM", "bpm"},
        {"oct", "oct"},
        {"deg", "degree"},
        {"\xC2\xB0", "degree"},
    };
    const auto found = units.find(trimmed(label));
    return found == units.end() ? std::string() : found->second;
}

// Needs no parameter or program change, so both libraries can check the identity before they open
// the instance.
std::string moduleUri(kyxhost::Instance& instance) {
    return pluginUri(instance.getVendorText().value_or(""), instance.record().effectId);
}

ModuleDescription describeModule(kyxhost::Instance& instance) {
    ModuleDescription d;
    const auto& record = instance.record();
    d.vendor = instance.getVendorText().value_or("");
    d.effectId = record.effectId;
    d.version = std::max(0, record.effectVersion);
    d.ports.inputs = std::max(0, record.inputCount);
    d.ports.outputs = std::max(0, record.outputCount);
    d.ports.parameters = std::max(0, record.parameterCount);
    d.hasEditor = (record.flags & FlagHasEditor) != 0;
    for (int i = 0; i < d.ports.inputs; ++i) {
        d.audioSymbols.push_back("in_" + std::to_string(i + 1));
        d.audioNames.push_back("In " + std::to_string(i + 1));
    }
    for (int i = 0; i < d.ports.outputs; ++i) {
        d.audioSymbols.push_back("out_" + std::to_string(i + 1));
        d.audioNames.push_back("Out " + std::to_string(i + 1));
    }

    // Probing the parameters and selecting the programs change the bank; it is put back.
    kyxhost::ProgramState before(instance);
    for (int i = 0; i < d.ports.parameters; ++i) {
        ParameterDescription p;
        p.name = instance.getParameterName(i);
        p.label = instance.getParameterLabel(i);
        p.symbol = portSymbol(p.name);
        const float start = std::clamp(instance.getParameter(i), 0.0f, 1.0f);
        if (p.name.empty()) {
            p.name = "Parameter " + std::to_string(i + 1);
        }
        describeValues(instance, i, p);
        p.defaultValue = p.scale.plain(start);
        instance.setParameter(i, start);
        d.parameters.push_back(std::move(p));
    }
    makeSymbolsUnique(d);

    const int programs = std::max(0, record.programCount);
    for (int n = 0; n < programs; ++n) {
        instance.setProgram(n);
        ProgramDescription program;
        program.name = instance.getProgramName();
        if (program.name.empty()) {
            program.name = "Program " + std::to_string(n + 1);
        }
        for (int i = 0; i < d.ports.parameters; ++i) {
            program.values.push_back(
                d.parameters[static_cast<std::size_t>(i)].scale.plain(instance.getParameter(i)));
        }
        d.programs.push_back(std::move(program));
    }
    before.restore();
    return d;
}

} // namespace kyxlv2
