/*
 * Pairs scenario names with the functions that run them in one table, built on first use and
 * shared from then on, and finds an entry by a linear, case-sensitive scan of it.
 */
#include "Scenarios.h"

namespace kyxvalidate {

const std::vector<Scenario>& scenarios() {
    static const std::vector<Scenario> all = {
        {"load", &runLoad, false},
        {"format-matrix", &runFormatMatrix, false},
        {"silence-denormals", &runSilenceDenormals, false},
        {"block-split", &runBlockSplit, false},
        {"state", &runState, false},
        {"strings", &runStrings, false},
        {"concurrency", &runConcurrency, false},
        {"realtime", &runRealTime, true},
        {"editor", &runEditor, false},
        {"determinism", &runDeterminism, false},
    };
    return all;
}

// The result points into the static table, so the caller must not free it; an unknown name gives
// null.
const Scenario* findScenario(const std::string& name) {
    for (const auto& s : scenarios()) {
        if (name == s.name) {
            return &s;
        }
    }
    return nullptr;
}

} // namespace kyxvalidate
