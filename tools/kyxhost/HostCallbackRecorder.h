#pragma once

// A Host that records every call a module makes, in order, and can be told fixed answers: the
// host of tests. Recording takes a lock and allocates, so a host for a module's audio thread (the
// tools' among them) is a plain Host.

#include "kyxhost/Host.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <vector>

namespace kyxhost {

class HostCallbackRecorder : public Host {
public:
    // A fixed answer for an opcode other than the version and the pin status (0 unless set).
    void setAnswer(std::int32_t opcode, std::intptr_t answer);

    std::vector<HostCall> calls() const;
    std::vector<HostCall> callsOf(std::int32_t opcode) const;
    std::size_t count(std::int32_t opcode) const;
    void clear();

    // Records the call and answers it.
    std::intptr_t handle(const HostCall& call) override;

private:
    mutable std::mutex mutex_;
    std::vector<HostCall> calls_;
    std::map<std::int32_t, std::intptr_t> answers_;
};

} // namespace kyxhost
