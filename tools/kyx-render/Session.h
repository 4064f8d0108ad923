#pragma once

#include "Render.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kyxhost {
class HostCallbackRecorder;
class Instance;
} // namespace kyxhost

namespace kyxrender {

// One instance of a Kyx module, driven through its record as a host application drives it.
// Every failure throws RenderError with one line that names the module file.
class ModuleSession {
public:
    // Without a host the session answers with a recording one; a long-running host passes one
    // that keeps no record of the calls.
    explicit ModuleSession(const std::string& path,
                           std::shared_ptr<kyxhost::HostCallbackRecorder> host = nullptr);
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
    float parameterNormalised(int index);

    std::vector<unsigned char> chunk(bool currentProgramOnly);
    void setChunk(const std::vector<unsigned char>& bytes, bool currentProgramOnly);

    // Sample rate, block size and the pins the host connects (the rest answer "not connected").
    void configure(double sampleRate, int blockSize, int connectedInputs, int connectedOutputs);
    void activate();
    void deactivate();

    // A processor that hands blocks to the module: replacing, or accumulating on zeroed outputs.
    std::unique_ptr<BlockProcessor> processor(bool accumulate);

    // The instance itself, for the calls the session has no word for (the editor's opcodes).
    kyxhost::Instance& instance();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The program a command line names: a number from 0, or a name among `names` (exactly, else
// ignoring case). Throws RenderError naming the choices.
int findProgram(const std::vector<std::string>& names, const std::string& wanted);
// The parameter with that name (exactly, else ignoring case); throws RenderError naming them all.
int resolveParameter(ModuleSession& session, const std::string& name);

} // namespace kyxrender
