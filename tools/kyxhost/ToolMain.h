#pragma once

// Every tool's main around its work: what the work throws becomes the tool's one line on
// standard error and its exit status.

#include "kyxhost/Errors.h"

#include <cstdio>
#include <exception>
#include <string>

namespace kyxhost {

struct ToolExits {
    const char* name;       // "kyx-render": the start of every line
    std::string afterUsage; // after a usage error's reason: a hint or the usage, with '\n'
    int failureStatus = 1;  // the status of any other failure
};

// Runs work() and answers its status; a UsageError is reported as "NAME: reason" and
// `afterUsage` and ends with status 2, any other exception as "NAME: reason" with
// `failureStatus`.
template <class Work> int runTool(const ToolExits& exits, Work&& work) {
    try {
        return work();
    } catch (const UsageError& e) {
        std::fprintf(stderr, "%s: %s%s", exits.name, e.what(), exits.afterUsage.c_str());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", exits.name, e.what());
        return exits.failureStatus;
    }
}

} // namespace kyxhost
