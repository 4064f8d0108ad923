#include "ModuleDescription.h"

#include "Turtle.h"
#include "kyxhost/Instance.h"
#include "kyxhost/Programs.h"

#include <algorithm>
#include <set>

namespace kyxlv2 {

using gravelmor::host::FlagHasEditor;

namespace {

// Enough probes to see every step of a parameter with up to MaxSteps + 1 values.
constexpr int Probes = 1024;

// The display text without the padding of its number format, and the unit after it.
std::string withUnit(const std::string& display, const std::string& unit) {
    const auto first = display.find_first_not_of(' ');
    const auto last = display.find_last_not_of(' ');
    const std::string text =
        first == std::string::npos ? std::string() : display.substr(first, last - first + 1);
    return unit.empty() ? text : text + " " + unit;
}

std::string displayAt(kyxhost::Instance& instance, int index, float value,
                      const std::string& unit) {
    instance.setParameter(index, value);
    return withUnit(instance.getParameterDisplay(index), unit);
}

// The distinct values the module keeps when it is handed values from 0 to 1; empty when there
// are more than MaxSteps of them.
std::vector<float> stepsOf(kyxhost::Instance& instance, int index) {
    std::set<float> seen;
    for (int k = 0; k <= Probes; ++k) {
        instance.setParameter(index, static_cast<float>(double(k) / Probes));
        seen.insert(instance.getParameter(index));
        if (static_cast<int>(seen.size()) > MaxSteps) {
            return {};
        }
    }
    return {seen.begin(), seen.end()};
}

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
    return steps.size() == 2 && steps[0].value == 0.0f && steps[1].value == 1.0f;
}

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
        p.defaultValue = std::clamp(instance.getParameter(i), 0.0f, 1.0f);
        if (p.name.empty()) {
            p.name = "Parameter " + std::to_string(i + 1);
        }
        for (const float v : stepsOf(instance, i)) {
            p.steps.push_back({v, displayAt(instance, i, v, p.label)});
        }
        p.lowest = displayAt(instance, i, 0.0f, p.label);
        p.highest = displayAt(instance, i, 1.0f, p.label);
        instance.setParameter(i, p.defaultValue);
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
            program.values.push_back(std::clamp(instance.getParameter(i), 0.0f, 1.0f));
        }
        d.programs.push_back(std::move(program));
    }
    before.restore();
    return d;
}

} // namespace kyxlv2
