#pragma once

// The host side of HostCallback. A Host answers a module as a host application does: the
// version handshake, and each pin's status from what the host has connected. It takes no lock
// and allocates nothing, so a module may call it from its audio thread; hosts that want more
// (print, forward, record) override handle() and fall back on answer().
//
// Calls reach a host through the record pointer they carry: Module binds each record to the
// host it was created with. The handshake inside main comes before any record exists and goes
// to the host pending on the thread that calls main.

#include "host/EffectRecord.h"
#include "host/Opcodes.h"

#include <atomic>
#include <cstdint>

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

class Host {
public:
    static constexpr std::intptr_t DefaultVersion = 2400;
    // Pins whose connection can be told; any pin beyond them counts as connected.
    static constexpr std::int32_t TrackedPins = 64;

    Host() = default;
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    virtual ~Host();

    // The answer to HostOpVersion; 0 makes a module's main refuse.
    void setVersionAnswer(std::intptr_t answer);
    // HostOpPinStatus: connected pins are answered 0, others 1. Every pin starts connected.
    void setInputConnected(std::int32_t pin, bool connected);
    void setOutputConnected(std::int32_t pin, bool connected);

    // Runs on whatever thread the module calls from.
    virtual std::intptr_t handle(const HostCall& call);

    // What a host application answers: the version, the pin status, 0 for anything else.
    std::intptr_t answer(const HostCall& call) const;

    // The plain function a module receives.
    static HostCallback callback();

    // Routing, used by Module and Instance: calls without a known record go to the host
    // pending on the calling thread while main runs; afterwards the record is bound to its
    // host. Binding takes a lock; finding a record's host does not.
    static void setPending(Host* host);
    static void bind(EffectRecord* record, Host* host);
    static void unbind(EffectRecord* record);

private:
    static void setPin(std::atomic<std::uint64_t>& pins, std::int32_t pin, bool connected);

    std::atomic<std::intptr_t> versionAnswer_{DefaultVersion};
    // One bit per pin, set while the pin is not connected.
    std::atomic<std::uint64_t> inputsOff_{0};
    std::atomic<std::uint64_t> outputsOff_{0};
};

} // namespace kyxhost
