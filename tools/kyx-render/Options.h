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
    double scale = 1.0;   // the editor's scale for the snapshot
    SampleFormat format = SampleFormat::Default;

    // Batch rendering (--output-dir): every input into the folder, on `jobs` threads.
    std::vector<std::string> inputs;
    std::string outputDir;
    std::optional<int> jobs;           // default: one per core
    std::vector<std::string> programs; // --programs A,B,...: numbers or names
    bool allPrograms = false;          // --programs all
    std::string extension;             // --ext: the outputs' extension; default each input's

    bool renders() const { return !output.empty(); }
    bool batch() const { return !outputDir.empty(); }
};

// Jobs at most: each holds a module instance and a file being written.
constexpr int MaxJobs = 1024;

// Parses argv (without judging files or names, which need the module); throws UsageError.
Options parseOptions(int argc, const char* const* argv);

const char* helpText();

} // namespace kyxrender
