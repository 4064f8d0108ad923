// kyx-validate: a host that checks a Kyx module. It loads the module file and speaks only the
// record protocol to it; every scenario runs in a child process of its own, so that a crash or a
// hang is that scenario's failure and the run goes on.

#include "Child.h"
#include "Interposer.h"
#include "Options.h"
#include "Report.h"
#include "Scenarios.h"
#include "kyxhost/ToolMain.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

namespace kyxvalidate {
namespace {

void printOutcome(const ScenarioOutcome& o) {
    std::printf("%-18s %s  %s\n", o.name.c_str(), verdictName(o.result.verdict),
                o.result.reason.c_str());
    if (o.result.verdict != Verdict::Pass && !o.result.detail.empty()) {
        std::size_t start = 0;
        while (start < o.result.detail.size()) {
            std::size_t end = o.result.detail.find('\n', start);
            if (end == std::string::npos) {
                end = o.result.detail.size();
            }
            std::printf("    %s\n", o.result.detail.substr(start, end - start).c_str());
            start = end + 1;
        }
    }
    std::fflush(stdout);
}

int run(const Options& options) {
    std::vector<const Scenario*> chosen;
    for (const auto& s : scenarios()) {
        bool wanted = options.only.empty();
        for (const auto& name : options.only) {
            wanted = wanted || name == s.name;
        }
        if (wanted) {
            chosen.push_back(&s);
        }
    }
    // Read before anything runs, so that a missing log is a usage error, not a late surprise.
    const auto fuzzRuns = fuzzExecutions(options.fuzzLogs);

    std::printf("kyx-validate: %s, seed %llu, strictness %d\n", options.modulePath.c_str(),
                static_cast<unsigned long long>(options.seed), options.strictness);
    std::vector<ScenarioOutcome> outcomes;
    int failed = 0;
    int warned = 0;
    int skipped = 0;
    std::uint64_t cases = 0;
    for (const Scenario* s : chosen) {
        ScenarioOutcome o{
            s->name, runInChild(options, s->name, s->preloadInterposer && interposer::preloadable)};
        printOutcome(o);
        failed += o.result.verdict == Verdict::Fail ? 1 : 0;
        warned += o.result.verdict == Verdict::Warn ? 1 : 0;
        skipped += o.result.verdict == Verdict::Skip ? 1 : 0;
        cases += o.result.cases;
        const bool unusable = o.result.moduleUnusable;
        outcomes.push_back(std::move(o));
        if (unusable) {
            const std::size_t left = chosen.size() - outcomes.size();
            if (left > 0) {
                std::printf("the module cannot be loaded: %zu more scenario%s not run\n", left,
                            left == 1 ? " is" : "s are");
            }
            break;
        }
    }
    const int passed = static_cast<int>(outcomes.size()) - failed - warned - skipped;
    std::printf("%zu scenarios, %llu cases: %d passed, %d warned, %d skipped, %d failed\n",
                outcomes.size(), static_cast<unsigned long long>(cases), passed, warned, skipped,
                failed);
    if (!options.reportPath.empty()) {
        std::ofstream out(options.reportPath, std::ios::binary | std::ios::trunc);
        out << reportJson(options, outcomes, fuzzRuns);
        if (!out) {
            std::fprintf(stderr, "kyx-validate: cannot write the report %s\n",
                         options.reportPath.c_str());
            return 2;
        }
    }
    return failed > 0 ? 1 : 0;
}

} // namespace
} // namespace kyxvalidate

int main(int argc, char** argv) {
    using namespace kyxvalidate;
    // Whatever stops a run is the validator's own trouble, status 2; 1 is a failed scenario.
    return kyxhost::runTool({"kyx-validate", "\n\n" + std::string(usageText()), 2}, [&] {
        const Options options = parseOptions(argc, argv);
        if (options.help) {
            std::fputs(usageText(), stdout);
            return 0;
        }
        if (!options.childScenario.empty()) {
            return childMain(options);
        }
        return run(options);
    });
}
