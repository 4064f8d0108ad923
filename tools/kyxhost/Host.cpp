/*
 * Brings a module's plain callback to the Host object that answers it. dispatchToHost looks the
 * record up in a process-wide table of atomic slots, falls back on the host pending on the calling
 * thread, and hands the call to that host's virtual handle(), which by default is answer(). A
 * record has to be bound before its calls can reach a host from threads where none is pending.
 * Destroying a Host drops its table entries.
 */
#include "kyxhost/Host.h"

#include <array>
#include <mutex>
#include <stdexcept>

namespace kyxhost {

namespace {

using namespace gravelmor::host;

// Which host each live record belongs to. A module calls back on any of its threads, the
// audio thread among them, so finding a host is a scan of atomics up to the highest slot ever
// used; only binding and unbinding, which happen beside main and OpClose, take the lock.
class Routes {
public:
    static constexpr std::size_t Slots = 4096;

    Host* find(EffectRecord* record) const {
        // A high-water mark that unbinding never lowers, so the scan may cross empty slots: with
        // three records bound and the second unbound, it still covers three.
        const std::size_t used = used_.load(std::memory_order_acquire);
        for (std::size_t i = 0; i < used; ++i) {
            const Slot& slot = slots_[i];
            if (slot.record.load(std::memory_order_acquire) == record) {
                Host* host = slot.host.load(std::memory_order_acquire);
                // The slot may have been handed to another record meanwhile.
                if (slot.record.load(std::memory_order_acquire) == record) {
                    return host;
                }
            }
        }
        return nullptr;
    }

    // Binding a known record again only swaps its host. The whole table is searched before a free
    // slot is taken, because the record may sit behind a hole left by unbind(). Throws when every
    // slot is occupied.
    void bind(EffectRecord* record, Host* host) {
        std::lock_guard<std::mutex> lock(mutex_);
        Slot* free = nullptr;
        for (Slot& slot : slots_) {
            EffectRecord* bound = slot.record.load(std::memory_order_relaxed);
            if (bound == record) {
                slot.host.store(host, std::memory_order_release);
                return;
            }
            if (bound == nullptr && free == nullptr) {
                free = &slot;
            }
        }
        if (free == nullptr) {
            throw std::runtime_error("kyxhost: more than 4096 instances at once");
        }
        // The host goes in before the record, so a reader that matches the record also sees its
        // host.
        free->host.store(host, std::memory_order_release);
        free->record.store(record, std::memory_order_release);
        // One past the slot's position, because find() takes used_ as an exclusive bound: filling
        // slot 0 gives 1.
        const std::size_t index = static_cast<std::size_t>(free - slots_.data()) + 1;
        if (index > used_.load(std::memory_order_relaxed)) {
            used_.store(index, std::memory_order_release);
        }
    }

    void unbind(EffectRecord* record) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Slot& slot : slots_) {
            if (slot.record.load(std::memory_order_relaxed) == record) {
                slot.record.store(nullptr, std::memory_order_release);
                slot.host.store(nullptr, std::memory_order_release);
            }
        }
    }

    // Matches by host, so a single call frees the slots of every record still bound to it.
    void forget(const Host* host) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (Slot& slot : slots_) {
            if (slot.host.load(std::memory_order_relaxed) == host) {
                slot.record.store(nullptr, std::memory_order_release);
                slot.host.store(nullptr, std::memory_order_release);
            }
        }
    }

private:
    struct Slot {
        std::atomic<EffectRecord*> record{nullptr};
        std::atomic<Host*> host{nullptr};
    };

    std::mutex mutex_;
    std::atomic<std::size_t> used_{0};
    std::array<Slot, Slots> slots_{};
};

Routes& routes() {
    static Routes table;
    return table;
}

// One per thread, so two threads running main at once each reach their own host.
thread_local Host* pending = nullptr;

std::intptr_t dispatchToHost(EffectRecord* record, std::int32_t opcode, std::int32_t index,
                             std::intptr_t value, void* ptr, float opt) {
    // A bound record is found without touching the thread-local, which a shared library
    // reaches through the loader's dynamic TLS.
    Host* host = record != nullptr ? routes().find(record) : nullptr;
    // Also covers a record that exists but is not bound yet.
    if (host == nullptr) {
        host = pending;
    }
    if (host == nullptr) {
        // A module calling with a record nobody hosts: answer like an empty host.
        return opcode == HostOpVersion ? Host::DefaultVersion : 0;
    }
    return host->handle(HostCall{record, opcode, index, value, ptr, opt});
}

} // namespace

// Only the destroying thread's pending pointer can be cleared here; a host pending on another
// thread has to be cleared there first.
Host::~Host() {
    routes().forget(this);
    if (pending == this) {
        pending = nullptr;
    }
}

void Host::setVersionAnswer(std::intptr_t answer) {
    versionAnswer_.store(answer, std::memory_order_relaxed);
}

void Host::setPin(std::atomic<std::uint64_t>& pins, std::int32_t pin, bool connected) {
    if (pin < 0 || pin >= TrackedPins) {
        return;
    }
    // The range check above keeps this shift within 64 bits. Disconnecting pin 3 sets bit value 8,
    // and the atomic update leaves simultaneous changes to other pins intact.
    const std::uint64_t bit = std::uint64_t{1} << pin;
    if (connected) {
        pins.fetch_and(~bit, std::memory_order_relaxed);
    } else {
        pins.fetch_or(bit, std::memory_order_relaxed);
    }
}

void Host::setInputConnected(std::int32_t pin, bool connected) {
    setPin(inputsOff_, pin, connected);
}

void Host::setOutputConnected(std::int32_t pin, bool connected) {
    setPin(outputsOff_, pin, connected);
}

std::intptr_t Host::handle(const HostCall& call) {
    return answer(call);
}

std::intptr_t Host::answer(const HostCall& call) const {
    switch (call.opcode) {
    case HostOpVersion:
        return versionAnswer_.load(std::memory_order_relaxed);
    case HostOpPinStatus: {
        if (call.index < 0 || call.index >= TrackedPins) {
            return 0;
        }
        // Any value other than PinOutput asks about an input.
        const auto& off = call.value == PinOutput ? outputsOff_ : inputsOff_;
        // With pins 0 and 3 disconnected the mask is 9: index 3 gives 1, index 1 gives 0.
        return (off.load(std::memory_order_relaxed) >> call.index) & 1u;
    }
    default:
        return 0;
    }
}

HostCallback Host::callback() {
    return &dispatchToHost;
}

void Host::setPending(Host* host) {
    pending = host;
}

void Host::bind(EffectRecord* record, Host* host) {
    routes().bind(record, host);
}

void Host::unbind(EffectRecord* record) {
    routes().unbind(record);
}

} // namespace kyxhost
