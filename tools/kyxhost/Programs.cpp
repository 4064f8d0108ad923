/*
 * Saves an instance's bank and current program, and walks through its programs between saving and
 * restoring.
 */
#include "kyxhost/Programs.h"

#include "kyxhost/Instance.h"

#include <algorithm>

namespace kyxhost {

using gravelmor::host::FlagChunkState;

ProgramState::ProgramState(Instance& instance)
    : instance_(instance), current_(instance.getProgram()),
      bank_((instance.record().flags & FlagChunkState) != 0 ? instance.getChunk(false)
                                                            : std::vector<std::uint8_t>{}) {}

void ProgramState::restore() {
    // The bank is written after the selection, because selecting stores the program being left and
    // would otherwise alter the restored bytes.
    instance_.setProgram(current_);
    if (!bank_.empty()) {
        instance_.setChunk(bank_, false);
    }
}

void visitPrograms(Instance& instance, const std::function<void(int program)>& visit) {
    ProgramState before(instance);
    // A negative count is treated as no programs.
    const int programs = std::max(0, instance.record().programCount);
    for (int p = 0; p < programs; ++p) {
        instance.setProgram(p);
        visit(p);
    }
    before.restore();
}

} // namespace kyxhost
