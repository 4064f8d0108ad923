/*
 * Gives modules one plain callback function and finds the recorder object that takes each call. A
 * call is routed by its record through a process-wide map, and falls back to a per-thread pending
 * recorder when the record is null or not bound. The chosen recorder logs the call first and then
 * works out the answer from its settings, taking its own mutex_ for both steps. The expected order
 * is setPending around main, bind once the record is known, and unbind after closing.
 */
#include "kyxhost/HostCallbackRecorder.h"

#include <algorithm>
#include <unordered_map>

namespace kyxhost {

namespace {

using namespace gravelmor::host;

// Guards the map returned by routes(); hold it for every access to that map.
std::mutex routesMutex;
std::unordered_map<EffectRecord*, HostCallbackRecorder*>& routes() {
    static std::unordered_map<EffectRecord*, HostCallbackRecorder*> map;
    return map;
}
thread_local HostCallbackRecorder* pending = nullptr;

HostCallbackRecorder* route(EffectRecord* record) {
    if (record != nullptr) {
        std::lock_guard<std::mutex> lock(routesMutex);
        auto found = routes().find(record);
        if (found != routes().end()) {
            return found->second;
        }
    }
    // Also reached by a record that is not bound yet, for example when main passes its new record
    // before returning. The result is null on a thread without a pending recorder.
    return pending;
}

std::intptr_t dispatchToRecorder(EffectRecord* record, std::int32_t opcode, std::int32_t index,
                                 std::intptr_t value, void* ptr, float opt) {
    HostCallbackRecorder* recorder = route(record);
    if (recorder == nullptr) {
        // A module calling with a record nobody hosts: answer like an empty host.
        return opcode == HostOpVersion ? HostCallbackRecorder::DefaultVersion : 0;
    }
    // routesMutex is already released here, so a handle() override may bind or unbind without
    // deadlocking.
    return recorder->handle(HostCall{record, opcode, index, value, ptr, opt});
}

} // namespace

// Drops the routes still pointing here, so later calls with those records cannot resolve to a
// destroyed recorder.
HostCallbackRecorder::~HostCallbackRecorder() {
    std::lock_guard<std::mutex> lock(routesMutex);
    for (auto it = routes().begin(); it != routes().end();) {
        it = it->second == this ? routes().erase(it) : std::next(it);
    }
    if (pending == this) {
        pending = nullptr;
    }
}

void HostCallbackRecorder::setVersionAnswer(std::intptr_t answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    versionAnswer_ = answer;
}

void HostCallbackRecorder::setInputConnected(std::int32_t pin, bool connected) {
    std::lock_guard<std::mutex> lock(mutex_);
    inputConnected_[pin] = connected;
}

void HostCallbackRecorder::setOutputConnected(std::int32_t pin, bool connected) {
    std::lock_guard<std::mutex> lock(mutex_);
    outputConnected_[pin] = connected;
}

// Has no effect for HostOpVersion and HostOpPinStatus, because defaultAnswer() settles those
// before it looks in answers_.
void HostCallbackRecorder::setAnswer(std::int32_t opcode, std::intptr_t answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[opcode] = answer;
}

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

void HostCallbackRecorder::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
}

std::intptr_t HostCallbackRecorder::handle(const HostCall& call) {
    {
        // The lock must end with this block: defaultAnswer() takes the same non-recursive mutex
        // and would deadlock otherwise.
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(call);
    }
    return defaultAnswer(call);
}

std::intptr_t HostCallbackRecorder::defaultAnswer(const HostCall& call) const {
    std::lock_guard<std::mutex> lock(mutex_);
    switch (call.opcode) {
    case HostOpVersion:
        return versionAnswer_;
    case HostOpPinStatus: {
        const auto& pins = call.value == PinOutput ? outputConnected_ : inputConnected_;
        auto found = pins.find(call.index);
        // After setInputConnected(1, false), a query for input pin 1 answers 1, while pin 2,
        // having no entry, answers 0.
        const bool connected = found == pins.end() || found->second;
        return connected ? 0 : 1;
    }
    default: {
        auto found = answers_.find(call.opcode);
        return found == answers_.end() ? 0 : found->second;
    }
    }
}

HostCallback HostCallbackRecorder::callback() {
    return &dispatchToRecorder;
}

void HostCallbackRecorder::setPending(HostCallbackRecorder* recorder) {
    pending = recorder;
}

void HostCallbackRecorder::bind(EffectRecord* record, HostCallbackRecorder* recorder) {
    std::lock_guard<std::mutex> lock(routesMutex);
    // Assignment replaces an existing route, so a record address that is used again gets the new
    // recorder.
    routes()[record] = recorder;
}

void HostCallbackRecorder::unbind(EffectRecord* record) {
    std::lock_guard<std::mutex> lock(routesMutex);
    routes().erase(record);
}

} // namespace kyxhost
