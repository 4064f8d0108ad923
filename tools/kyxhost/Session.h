#pragma once

#include "kyxhost/Processor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kyxhost {

class Host;
class Instance;

// One instance of a Kyx module, driven through its record as a host application drives it.
// Every failure throws ToolError with one line that names the module file.
class Session {
public:
    // Loads the module file and opens an instance. Without a host a plain Host answers; a
    // host that prints or forwards the module's calls is passed in.
    explicit Session(const std::string& path, std::shared_ptr<Host> host = nullptr);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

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
    // The program a command line names (see findProgram); the names are read only for a name.
    int findProgram(const std::string& wanted);

    std::string parameterName(int index);
    std::string parameterLabel(int index);
    std::string parameterDisplay(int index);
    // -1 when no parameter has the name; an exact match wins over one that ignores case.
    int findParameter(const std::string& name);
    void setParameterFromText(int index, const std::string& text);
    void setParameterNormalised(int index, float value);
    float parameterNormalised(int index);
    // The parameter named (see resolveParameter) set through the module's text entry.
    void setParameterFromText(const std::string& name, const std::string& text);
    // A value as a user types it on a command line (--set NAME=TEXT, kyx-view's "set"). A
    // stepped parameter (at most MaxSteps values from 0 to 1) takes one of its own display
    // texts, letter case ignored, or a step number from 0; anything else is refused with the
    // texts it takes. Every other parameter takes the text through the module's text entry.
    // Answers a note for standard error when the value landed elsewhere than typed (a number
    // beyond the range, held at its end), or nothing.
    std::string setParameterAsTyped(int index, const std::string& text);
    // The display texts of a stepped parameter in the order of its values, each with the
    // normalised value that gives it; empty for a parameter with more values. Probing leaves
    // the parameter as it was.
    struct Step {
        float value;
        std::string text;
    };
    std::vector<Step> parameterSteps(int index);
    static constexpr int MaxSteps = 32;

    std::vector<unsigned char> chunk(bool currentProgramOnly);
    void setChunk(const std::vector<unsigned char>& bytes, bool currentProgramOnly);
    // A chunk file (as saveChunk writes it) restored into the current program or the bank;
    // throws ToolError for a file that is not of the size the module's own chunks have.
    void loadChunk(const std::string& path, bool currentProgramOnly);
    // The chunk written to a file (under a temporary name, renamed at the end); throws when
    // the module keeps no chunks.
    void saveChunk(const std::string& path, bool currentProgramOnly);

    // Sample rate, block size and the pins the host connects (the rest answer "not connected").
    void configure(double sampleRate, int blockSize, int connectedInputs, int connectedOutputs);
    void activate();
    void deactivate();

    // A processor that hands blocks to the module: replacing, or accumulating on zeroed outputs.
    std::unique_ptr<BlockProcessor> processor(bool accumulate);

    // The instance itself, for the calls the session has no word for (the editor's opcodes).
    Instance& instance();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// The program a command line names: a number from 0, or a name among `names` (exactly, else
// ignoring case). Throws ToolError naming the choices.
int findProgram(const std::vector<std::string>& names, const std::string& wanted);
// The parameter with that name (exactly, else ignoring case); throws ToolError naming them all.
int resolveParameter(Session& session, const std::string& name);

// The module a tool loads: the one named, or else the one built beside the tool (`besideTool`,
// relative to the executable's folder), which must exist.
std::string modulePath(const std::string& named, const std::string& besideTool);

} // namespace kyxhost
