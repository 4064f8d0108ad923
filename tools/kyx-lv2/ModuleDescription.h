#pragma once

// Everything the bundle says about a module, asked of it through the record protocol as a host
// would ask: counts, vendor and id, each parameter's name, unit label, range, default and steps,
// and the factory programs with their values.
//
// The protocol carries normalised values only, so a parameter's own range is read from its
// display texts: a parameter whose displays are numbers that run linearly from the one at 0 to
// the one at 1 gets that range, its steps found from the values the module keeps.

#include "Identity.h"
#include "PortScale.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kyxhost {
class Instance;
}

namespace kyxlv2 {

struct ScalePoint {
    float value = 0.0f; // as the port holds it
    std::string label;  // the module's display text, with its unit label
};

// What a control port holds.
enum class PortValues {
    Plain,       // the parameter's own value, as the module displays it as a number
    StepNumbers, // the step number 0 … n of a stepped parameter whose displays are texts
    Normalised,  // the module's 0..1, for a parameter whose displays are neither
};

struct ParameterDescription {
    std::string name;
    std::string label;  // unit label, as the module gives it
    std::string symbol; // unique port symbol
    PortValues values = PortValues::Normalised;
    PortScale scale;
    float defaultValue = 0.0f; // as the port holds it
    // Every port value is a whole number.
    bool integer = false;
    // The unit's local name in the LV2 units vocabulary ("db", "pc"), or empty: a plain port
    // with a label of another kind describes its unit by the label.
    std::string unit;
    // Display texts at 0 and at 1, with the unit (said of a normalised port).
    std::string lowest;
    std::string highest;
    // Every value of a parameter with at most MaxSteps + 1 values, in order; empty otherwise.
    std::vector<ScalePoint> points;
    bool toggled() const;
};

struct ProgramDescription {
    std::string name;
    std::vector<float> values; // as the ports hold them, one per parameter
};

struct ModuleDescription {
    std::string vendor;
    std::int32_t effectId = 0;
    std::int32_t version = 0;
    PortLayout ports;
    std::vector<std::string> audioSymbols; // inputs, then outputs
    std::vector<std::string> audioNames;
    std::vector<ParameterDescription> parameters;
    std::vector<ProgramDescription> programs;
    // The record's editor flag: the bundle offers the module's editor as the plug-in's UI.
    bool hasEditor = false;

    std::string uri() const { return pluginUri(vendor, effectId); }
};

// A parameter with at most this many steps has its values listed as scale points.
constexpr int MaxSteps = 32;

// The LV2 units vocabulary's name for a unit label ("dB" -> "db"), or empty.
std::string unitName(const std::string& label);

// Asks the instance; leaves it with its programs and values as they were (the bank chunk is
// put back), except that the current program ends as it started.
ModuleDescription describeModule(kyxhost::Instance& instance);

// Only the identity, for the plug-in library: vendor and effect id.
std::string moduleUri(kyxhost::Instance& instance);

} // namespace kyxlv2
