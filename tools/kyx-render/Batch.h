#pragma once

// Batch rendering: every INPUT of the command line into --output-dir, through one or several
// programs, each file by a module instance of its own, several files at once.

#include "Options.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kyxrender {

// One output file: its input, where it goes, and the program it is rendered through (none:
// the program the settings leave).
struct BatchJob {
    std::string input;
    std::string output;
    std::optional<int> program;
    std::string programName;
};

// A program's name as part of a file name: letters, digits, '-' and '_' kept, every other
// byte written as '_'.
std::string programFileName(const std::string& name);

// The jobs of a run, inputs in their order and each through the programs in theirs (numbers
// with their names; none for one output per input). Throws UsageError for an input that names
// no extension when --ext is not given, for two jobs that would write the same file and for
// an output that is one of the inputs.
std::vector<BatchJob> planBatch(const Options& o,
                                const std::vector<std::pair<int, std::string>>& programs);

// Renders every job; answers the exit status (1 when any file failed). `besideTool` is the
// default module's path relative to the tool.
int runBatch(const Options& o, const std::string& besideTool);

} // namespace kyxrender
