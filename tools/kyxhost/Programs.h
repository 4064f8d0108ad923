#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace kyxhost {

class Instance;

// The bank's bytes and the current program as they were when this was made; restore() puts
// them back. Selecting a program stores the one left, which may re-round its values: a host
// that looks at the programs keeps this beside it, so that looking changes nothing.
class ProgramState {
public:
    explicit ProgramState(Instance& instance);
    void restore();

private:
    Instance& instance_;
    int current_;
    std::vector<std::uint8_t> bank_; // empty for a module without chunks
};

// Selects every program in turn, calling visit(number) with it current, and restores the
// state of before.
void visitPrograms(Instance& instance, const std::function<void(int program)>& visit);

} // namespace kyxhost
