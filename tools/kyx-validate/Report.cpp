/*
 * Builds the JSON report of a run and counts the executions recorded in fuzzer logs.
 * fuzzExecutions reads the logs and gives an optional sum, which reportJson takes as a parameter
 * and leaves out of the report when unset. reportJson first totals the outcomes in one pass, then
 * writes the text by hand in a fixed order. Strings go through quoted and floating-point values
 * through number, which keeps the output valid JSON.
 */
#include "Report.h"

#include "kyxhost/Quoted.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace kyxvalidate {

namespace {

using kyxhost::quoted;

// JSON has no literal for infinity or NaN, so these become null. Other values keep six significant
// digits: 1451.2472 is written as 1451.25.
std::string number(double v) {
    if (!std::isfinite(v)) {
        return "null";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

} // namespace

// Unset means that no log held a count, which differs from a sum of 0. A log that cannot be opened
// throws instead of being left out of the sum unnoticed.
std::optional<std::uint64_t> fuzzExecutions(const std::vector<std::string>& logs) {
    std::optional<std::uint64_t> sum;
    // libFuzzer ends a run with "Done 123456 runs in 10 second(s)". With -fork=N it prints no
    // such line: there the count of the last "#123456: cov: ..." line is the run's total.
    const std::regex done(R"(Done\s+([0-9]+)\s+runs)");
    // Anchored to the start of the line, unlike the pattern above, which may match anywhere in it.
    const std::regex forked(R"(^#([0-9]+): cov:)");
    for (const auto& path : logs) {
        std::ifstream in(path);
        if (!in) {
            throw std::runtime_error("cannot read the fuzz log " + path);
        }
        // Both counts start afresh for each log, and a later match replaces an earlier one,
        // because the progress lines carry running totals: #100 followed by #250 counts as 250,
        // not 350.
        std::optional<std::uint64_t> last;
        std::optional<std::uint64_t> lastForked;
        std::string line;
        while (std::getline(in, line)) {
            std::smatch m;
            if (std::regex_search(line, m, done)) {
                last = std::stoull(m[1].str());
            } else if (std::regex_search(line, m, forked)) {
                lastForked = std::stoull(m[1].str());
            }
        }
        // The progress count is used only when the log has no "Done" line, so a log with both is
        // not counted twice.
        if (!last) {
            last = lastForked;
        }
        // A log without a count adds nothing. The first one that has a count turns the unset sum
        // into a number.
        if (last) {
            sum = sum.value_or(0) + *last;
        }
    }
    return sum;
}

std::string reportJson(const Options& options, const std::vector<ScenarioOutcome>& outcomes,
                       std::optional<std::uint64_t> fuzzRuns) {
    std::ostringstream j;
    std::uint64_t cases = 0;
    std::uint64_t failures = 0;
    std::uint64_t warnings = 0;
    int failed = 0;
    int warned = 0;
    int skipped = 0;
    const Figures* timing = nullptr;
    // Negative means not measured; the key is then left out of the report.
    double denormalRatio = -1.0;
    for (const auto& o : outcomes) {
        cases += o.result.cases;
        // Failures and warnings add up single findings, while the counters below count scenarios
        // by verdict: a scenario that fails with three failures and a warning adds 3, 1 and one
        // failed scenario, but no warned one.
        failures += o.result.failures;
        warnings += o.result.warnings;
        failed += o.result.verdict == Verdict::Fail ? 1 : 0;
        warned += o.result.verdict == Verdict::Warn ? 1 : 0;
        skipped += o.result.verdict == Verdict::Skip ? 1 : 0;
        // A negative time marks a scenario that measured no blocks. If several did, the last one
        // is reported. The pointer refers into outcomes, so nothing is copied.
        if (o.result.figures.worstBlockSeconds >= 0.0) {
            timing = &o.result.figures;
        }
        if (o.result.figures.denormalCostRatio >= 0.0) {
            denormalRatio = o.result.figures.denormalCostRatio;
        }
    }
    j << "{\n";
    j << "  \"module\": " << quoted(options.modulePath) << ",\n";
    j << "  \"seed\": " << options.seed << ",\n";
    j << "  \"strictness\": " << options.strictness << ",\n";
    j << "  \"scenarioCount\": " << outcomes.size() << ",\n";
    j << "  \"failedScenarios\": " << failed << ",\n";
    j << "  \"warnedScenarios\": " << warned << ",\n";
    j << "  \"skippedScenarios\": " << skipped << ",\n";
    j << "  \"cases\": " << cases << ",\n";
    j << "  \"failures\": " << failures << ",\n";
    j << "  \"warnings\": " << warnings << ",\n";
    if (timing != nullptr) {
        j << "  \"worstBlock\": {\n";
        j << "    \"sampleRate\": " << number(timing->blockSampleRate) << ",\n";
        j << "    \"frames\": " << timing->blockFrames << ",\n";
        j << "    \"blockMicroseconds\": " << number(timing->blockDurationSeconds * 1e6) << ",\n";
        j << "    \"passes\": " << timing->blockPasses << ",\n";
        j << "    \"worstMicroseconds\": " << number(timing->worstBlockSeconds * 1e6) << ",\n";
        j << "    \"medianMicroseconds\": " << number(timing->medianBlockSeconds * 1e6) << ",\n";
        // A worst time of 290.25 us in a block of 1451.25 us gives 20. A zero block duration would
        // make the quotient non-finite, which number writes as null.
        j << "    \"worstPercentOfBlock\": "
          << number(100.0 * timing->worstBlockSeconds / timing->blockDurationSeconds) << ",\n";
        j << "    \"medianPercentOfBlock\": "
          << number(100.0 * timing->medianBlockSeconds / timing->blockDurationSeconds) << ",\n";
        j << "    \"rawWorstMicroseconds\": " << number(timing->rawWorstBlockSeconds * 1e6)
          << ",\n";
        j << "    \"rawWorstPercentOfBlock\": "
          << number(100.0 * timing->rawWorstBlockSeconds / timing->blockDurationSeconds) << "\n";
        // The optional sections can end with a comma because the scenarios array always follows
        // them.
        j << "  },\n";
    }
    if (denormalRatio >= 0.0) {
        j << "  \"denormalCostRatio\": " << number(denormalRatio) << ",\n";
    }
    if (fuzzRuns) {
        j << "  \"fuzzExecutions\": " << *fuzzRuns << ",\n";
    }
    j << "  \"scenarios\": [\n";
    // The index is needed to leave the comma off the last entry; with no outcomes the array stays
    // empty and is still valid.
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const auto& o = outcomes[i];
        j << "    {\"name\": " << quoted(o.name)
          << ", \"status\": " << quoted(verdictName(o.result.verdict))
          << ", \"reason\": " << quoted(o.result.reason) << ", \"cases\": " << o.result.cases
          << ", \"failures\": " << o.result.failures << ", \"warnings\": " << o.result.warnings
          << ", \"seconds\": " << number(o.result.seconds) << "}"
          << (i + 1 < outcomes.size() ? "," : "") << "\n";
    }
    j << "  ]\n";
    j << "}\n";
    return j.str();
}

} // namespace kyxvalidate
