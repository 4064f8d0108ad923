#pragma once

// One scenario in a process of its own. The parent maps a status page that the child writes;
// the child is this program again, started with --child. A child that dies, or makes no call
// into the module for the hang time, is reported as that scenario's failure with the signal and
// the call it was in.

#include "Options.h"
#include "Status.h"

#include <string>

namespace kyxvalidate {

struct ChildResult {
    Verdict verdict = Verdict::Fail;
    std::string reason;
    std::string detail;
    std::uint64_t cases = 0;
    std::uint64_t failures = 0;
    std::uint64_t warnings = 0;
    bool moduleUnusable = false;
    Figures figures;
    double seconds = 0.0;
};

// Runs the named scenario in a child process and waits for it.
ChildResult runInChild(const Options& options, const std::string& scenario, bool preload);

// The child's side: maps the inherited page, runs the scenario, answers the exit status.
int childMain(const Options& options);

} // namespace kyxvalidate
