/*
 * Logs each call a module makes and lets preset answers stand in for the default ones. One mutex
 * guards both the log and the answers, so they can be used while a module calls from other
 * threads; unlike the plain Host, handle() may therefore block or allocate.
 */
#include "kyxhost/HostCallbackRecorder.h"

#include <algorithm>
#include <iterator>

namespace kyxhost {

using namespace gravelmor::host;

void HostCallbackRecorder::setAnswer(std::int32_t opcode, std::intptr_t answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[opcode] = answer;
}

// Returns a copy, but the record and ptr members are copied as bare pointers, so their targets may
// have changed since the call.
std::vector<HostCall> HostCallbackRecorder::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<HostCall> HostCallbackRecorder::callsOf(std::int32_t opcode) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<HostCall> result;
    std::copy_if(calls_.begin(), calls_.end(), std::back_inserter(result),
                 [opcode](const HostCall& call) { return call.opcode == opcode; });
    return result;
}

std::size_t HostCallbackRecorder::count(std::int32_t opcode) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(calls_.begin(), calls_.end(),
                      [opcode](const HostCall& call) { return call.opcode == opcode; }));
}

// Empties only the log; preset answers stay in force.
void HostCallbackRecorder::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

std::intptr_t HostCallbackRecorder::handle(const HostCall& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(call);
    // Version and pin status come from the Host's own settings, even if setAnswer() was given
    // their opcodes.
    if (call.opcode != HostOpVersion && call.opcode != HostOpPinStatus) {
        const auto found = answers_.find(call.opcode);
        if (found != answers_.end()) {
            return found->second;
        }
    }
    return answer(call);
}

} // namespace kyxhost
