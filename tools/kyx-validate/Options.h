#pragma once

#include "kyxhost/Errors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kyxvalidate {

using kyxhost::UsageError;

struct Options {
    std::uint64_t seed = 1;
    int strictness = 5;
    std::vector<std::string> only;
    std::string reportPath;
    std::vector<std::string> fuzzLogs;
    // Seconds without a call into the module after which a scenario counts as hung.
    double hangSeconds = 10.0;
    // How far below the output's peak differences between block splits may reach, in dB;
    // unset, the output must be exact. The default passes designed block-wise behaviour such as
    // flushing tiny filter states at the end of each block (which stays some 50 dB below the
    // peak and more), and fails a state reset or lost samples at a boundary (which come within
    // a few dB of it).
    static constexpr double DefaultSplitToleranceDb = -40.0;
    std::optional<double> splitToleranceDb = DefaultSplitToleranceDb;
    std::string modulePath;
    bool help = false;

    // Set for a child process: the scenario to run and the shared status page it writes.
    std::string childScenario;
    // The inherited status page: a file descriptor, or a handle on Windows.
    std::uintptr_t statusToken = 0;
};

// Throws UsageError with the reason.
Options parseOptions(int argc, const char* const* argv);
// The arguments that make a child run one scenario with the same settings.
std::vector<std::string> childArguments(const Options& options, const std::string& scenario,
                                        std::uintptr_t statusToken);
const char* usageText();

} // namespace kyxvalidate
