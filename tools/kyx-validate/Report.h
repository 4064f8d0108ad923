#pragma once

#include "Child.h"
#include "Options.h"

#include <optional>
#include <string>
#include <vector>

namespace kyxvalidate {

struct ScenarioOutcome {
    std::string name;
    ChildResult result;
};

// Executions counted in fuzzer logs: the sum of their final "Done N runs" lines. Nothing when
// no log names a count.
std::optional<std::uint64_t> fuzzExecutions(const std::vector<std::string>& logs);

// The run as JSON.
std::string reportJson(const Options& options, const std::vector<ScenarioOutcome>& outcomes,
                       std::optional<std::uint64_t> fuzzRuns);

} // namespace kyxvalidate
