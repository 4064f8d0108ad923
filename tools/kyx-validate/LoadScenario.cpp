// load: the module file loads, its main answers a sound record, instances are independent and
// can be made and closed many times over.

#include "Context.h"
#include "Scenarios.h"

#include <vector>

namespace kyxvalidate {

using namespace gravelmor::host;

namespace {

// Goes through the whole record without stopping at the first defect, so one run reports them all;
// the result is false if there was any.
bool checkRecord(Context& c, Effect& e) {
    EffectRecord& r = e.record();
    bool ok = true;
    auto need = [&](bool present, const char* what) {
        if (!present) {
            c.fail("the record has no %s function", what);
            ok = false;
        }
    };
    need(r.dispatcher != nullptr, "dispatcher");
    // A missing replacing function is a failure only if the flags promise one; the accumulating
    // one is required regardless.
    need(r.processReplace != nullptr || (r.flags & FlagReplacing) == 0, "replacing process");
    need(r.processAccumulate != nullptr, "accumulating process");
    need(r.setParameter != nullptr, "setParameter");
    need(r.getParameter != nullptr, "getParameter");
    if (r.programCount < 0 || r.parameterCount < 0) {
        c.fail("negative counts in the record: %d programs, %d parameters", r.programCount,
               r.parameterCount);
        ok = false;
    }
    if (r.inputCount < 0 || r.outputCount < 0 || r.inputCount > 64 || r.outputCount > 64) {
        c.fail("implausible channel counts in the record: %d in, %d out", r.inputCount,
               r.outputCount);
        ok = false;
    }
    if (r.latency < 0) {
        c.fail("negative latency %d in the record", r.latency);
        ok = false;
    }
    c.addCases();
    return ok;
}

} // namespace

void runLoad(Context& c) {
    auto first = c.instantiate();
    // Nothing is dispatched to a module whose first record failed, as its dispatcher may be null.
    if (!checkRecord(c, *first)) {
        return;
    }
    if ((first->record().flags & FlagReplacing) == 0) {
        c.warn("the record does not announce a replacing process function (flag 0x10)");
    }
    first->dispatch(OpOpen);

    auto second = c.instantiate();
    checkRecord(c, *second);
    // Separate records are not enough: two of them pointing at one effect object would still share
    // state.
    if (&first->record() == &second->record() ||
        first->record().effectObject == second->record().effectObject) {
        c.fail("two instances share one record or effect object");
    }
    c.addCases();
    second->close();
    // The first instance must not have been touched by the second one's end.
    if (first->dispatch(OpGetProgram) < 0 && first->programs() > 0) {
        c.fail("the current program reads negative after another instance was closed");
    }
    c.addCases();
    first->close();

    // Many instances made and closed, some alive together.
    const int rounds = c.scaled(60, 6);
    std::vector<std::unique_ptr<Effect>> alive;
    for (int i = 0; i < rounds; ++i) {
        alive.push_back(c.instantiate());
        alive.back()->dispatch(OpOpen);
        // The fifth instance triggers the removal of a random one, bringing the number back to
        // four. Instances thus end in a different order from the one they were made in, while
        // others live on.
        if (alive.size() > 4) {
            alive.erase(alive.begin() + c.uniformInt(0, static_cast<int>(alive.size()) - 1));
        }
        c.addCases();
    }
    alive.clear();
    // The 2 stands for first and second, made before the rounds.
    c.setSummary(std::to_string(rounds + 2) + " instances made and closed");
}

} // namespace kyxvalidate
