#pragma once

// The host side of HostCallback: answers the version handshake and the pin status, and records
// every call a module makes, in order. One recorder serves one instance; calls reach it through
// the record pointer they carry (and, for the handshake before any record exists, through the
// thread that is inside the module's main).

#include "host/EffectRecord.h"
#include "host/Opcodes.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace kyxhost {

using gravelmor::host::EffectRecord;
using gravelmor::host::HostCallback;

struct HostCall {
    EffectRecord* record; // null for the handshake
    std::int32_t opcode;
    std::int32_t index;
    std::intptr_t value;
    void* ptr;
    float opt;
};

class HostCallbackRecorder {
public:
    static constexpr std::intptr_t DefaultVersion = 2400;

    HostCallbackRecorder() = default;
    HostCallbackRecorder(const HostCallbackRecorder&) = delete;
    HostCallbackRecorder& operator=(const HostCallbackRecorder&) = delete;
    virtual ~HostCallbackRecorder();

    // The answer to HostOpVersion; 0 makes a module's main refuse.
    void setVersionAnswer(std::intptr_t answer);
    // HostOpPinStatus: connected pins are answered 0, others 1. Every pin starts connected.
    void setInputConnected(std::int32_t pin, bool connected);
    void setOutputConnected(std::int32_t pin, bool connected);
    // A fixed answer for any other opcode (0 unless set).
    void setAnswer(std::int32_t opcode, std::intptr_t answer);

    std::vector<HostCall> calls() const;
    std::vector<HostCall> callsOf(std::int32_t opcode) const;
    std::size_t count(std::int32_t opcode) const;
    void clear();

    // Records the call and answers it. Runs on whatever thread the module calls from.
    virtual std::intptr_t handle(const HostCall& call);

    // The plain function a module receives.
    static HostCallback callback();

    // Routing, used by Module and Instance: calls without a known record on this thread go to
    // the pending recorder while main runs; afterwards the record is bound to it.
    static void setPending(HostCallbackRecorder* recorder);
    static void bind(EffectRecord* record, HostCallbackRecorder* recorder);
    static void unbind(EffectRecord* record);

protected:
    std::intptr_t defaultAnswer(const HostCall& call) const;

private:
    mutable std::mutex mutex_;
    std::vector<HostCall> calls_;
    std::intptr_t versionAnswer_ = DefaultVersion;
    std::map<std::int32_t, bool> inputConnected_;
    std::map<std::int32_t, bool> outputConnected_;
    std::map<std::int32_t, std::intptr_t> answers_;
};

} // namespace kyxhost
