#pragma once

#include "Render.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kyxrender {

// One instance of a Kyx module, driven through its record as a host application drives it.
// Every failure throws RenderError with one line that names the module file.
class ModuleSession {
public:
    explicit ModuleSession(const std::string& path);
    ~ModuleSession();
    ModuleSession(const ModuleSession&) = delete;
    ModuleSession& operator=(const ModuleSession&) = delete;

    int inputPins() const;
    int outputPins() const;
    int programCount() const;
    int parameterCount() const;

    std::string vendor();
    int currentProgram();
    std::string programName();
    // Program names by number; leaves the programs, their bytes and the current one as they were.
    std::vector<std::string> programNames();
    void selectProgram(int number);

    std::string parameterName(int index);
    std::string parameterLabel(int index);
    std::string parameterDisplay(int index);
    // -1 when no parameter has the name; an exact match wins over one that ignores case.
    int findParameter(const std::string& name);
    void setParameterFromText(int index, const std::string& text);
    void setParameterNormalised(int index, float value);

    std::vector<unsigned char> chunk(bool currentProgramOnly);
    void setChunk(const std::vector<unsigned char>& bytes, bool currentProgramOnly);

    // Sample rate, block size and the pins the host connects (the rest answer "not connected").
    void configure(double sampleRate, int blockSize, int connectedInputs, int connectedOutputs);
    void activate();
    void deactivate();

    // A processor that hands blocks to the module: replacing, or accumulating on zeroed outputs.
    std::unique_ptr<BlockProcessor> processor(bool accumulate);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

} // namespace kyxrender
