#pragma once

#include <string>
#include <vector>

namespace kyxvalidate {

class Context;

struct Scenario {
    const char* name;
    void (*run)(Context&);
    // Runs with the real-time interposer preloaded into its process.
    bool preloadInterposer;
};

// In the order they run.
const std::vector<Scenario>& scenarios();
const Scenario* findScenario(const std::string& name);

void runLoad(Context&);
void runFormatMatrix(Context&);
void runSilenceDenormals(Context&);
void runBlockSplit(Context&);
void runState(Context&);
void runStrings(Context&);
void runConcurrency(Context&);
void runRealTime(Context&);
void runEditor(Context&);
void runDeterminism(Context&);

} // namespace kyxvalidate
