#pragma once

#include "kyxhost/AudioFiles.h"
#include "kyxhost/Errors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kyxrender {

using kyxhost::SampleFormat;
using kyxhost::ToolError;
using kyxhost::UsageError;

struct Setting {
    enum class Kind { Text, Normalised };
    Kind kind = Kind::Text;
    std::string name;
    std::string text;   // Kind::Text: handed to the module's text entry as it is
    float value = 0.0f; // Kind::Normalised: 0..1
};

struct Options {
    bool help = false;
    bool demo = false;
    bool dry = false;
    bool list = false;
    bool quiet = false;
    bool accumulate = false;
    bool monoOut = false;
    std::string input;
    std::string output;
    std::string module;
    int blockSize = 512;
    std::optional<std::uint32_t> randomSeed;
    std::optional<std::string> program;
    std::vector<Setting> settings;
    std::string loadProgram;
    std::string loadBank;
    std::string saveProgram;
    std::string saveBank;
    std::string snapshot; // a PNG picture of the editor
    SampleFormat format = SampleFormat::Default;

    bool renders() const { return !output.empty(); }
};

// Parses argv (without judging files or names, which need the module); throws UsageError.
Options parseOptions(int argc, const char* const* argv);

const char* helpText();

} // namespace kyxrender
