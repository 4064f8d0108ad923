#pragma once

// Everything the bundle says about a module, asked of it through the record protocol as a host
// would ask: counts, vendor and id, each parameter's name, unit label, default and steps, and
// the factory programs with their values.

#include "Identity.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kyxhost {
class Instance;
}

namespace kyxlv2 {

struct ScalePoint {
    float value = 0.0f; // normalised
    std::string label;  // the module's display text, with its unit label
};

struct ParameterDescription {
    std::string name;
    std::string label;  // unit label, as the module gives it
    std::string symbol; // unique port symbol
    float defaultValue = 0.0f;
    std::string lowest; // display text at 0 and at 1, with the unit
    std::string highest;
    // Every value a stepped parameter can take, in order; empty for a continuous one.
    std::vector<ScalePoint> steps;
    bool toggled() const;
};

struct ProgramDescription {
    std::string name;
    std::vector<float> values; // normalised, one per parameter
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

// A parameter with at most this many distinct values is described as stepped.
constexpr int MaxSteps = 32;

// Asks the instance; leaves it with its programs and values as they were (the bank chunk is
// put back), except that the current program ends as it started.
ModuleDescription describeModule(kyxhost::Instance& instance);

// Only the identity, for the plug-in library: vendor and effect id.
std::string moduleUri(kyxhost::Instance& instance);

} // namespace kyxlv2
