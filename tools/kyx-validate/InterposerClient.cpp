/*
 * Looks up the preloaded library's two functions by name at run time and turns the raw events they
 * deliver into strings. The lookup happens once, on first use, and its result is shared by the
 * rest. Without the library, and on Windows, arming does nothing and take returns no events and a
 * total of 0.
 */
#include "Interposer.h"

#include <cstdlib>

#if defined(_WIN32)

// No preloading on Windows: nothing is watched there.
namespace kyxvalidate::interposer {
bool present() {
    return false;
}
void arm(bool) {}
Pause::Pause() : wasArmed_(false) {}
Pause::~Pause() {}
std::vector<Event> take(std::uint64_t& total) {
    total = 0;
    return {};
}
} // namespace kyxvalidate::interposer

#else

#include <dlfcn.h>
#include <execinfo.h>

namespace kyxvalidate::interposer {

namespace {

struct Api {
    int (*arm)(int) = nullptr;
    int (*take)(KyxRtEvent*, int, unsigned long long*) = nullptr;
};

const Api& api() {
    static const Api a = [] {
        Api r;
        r.arm = reinterpret_cast<int (*)(int)>(dlsym(RTLD_DEFAULT, "kyxrt_arm"));
        r.take = reinterpret_cast<int (*)(KyxRtEvent*, int, unsigned long long*)>(
            dlsym(RTLD_DEFAULT, "kyxrt_take"));
        // Both or neither: present() tests arm alone, yet its answer then holds for take too.
        if (r.arm == nullptr || r.take == nullptr) {
            r = Api{};
        }
        return r;
    }();
    return a;
}

} // namespace

bool present() {
    return api().arm != nullptr;
}

void arm(bool on) {
    if (api().arm != nullptr) {
        api().arm(on ? 1 : 0);
    }
}

// The library's arm answers the previous state. A nested Pause therefore reads 0 and leaves
// rearming to the outer one.
Pause::Pause() : wasArmed_(api().arm != nullptr && api().arm(0) != 0) {}

Pause::~Pause() {
    if (wasArmed_) {
        api().arm(1);
    }
}

std::vector<Event> take(std::uint64_t& total) {
    total = 0;
    std::vector<Event> events;
    if (api().take == nullptr) {
        return events;
    }
    KyxRtEvent raw[16];
    unsigned long long count = 0;
    const int kept = api().take(raw, 16, &count);
    total = count;
    for (int i = 0; i < kept; ++i) {
        Event e;
        e.function = raw[i].function;
        // The names share one allocated block, freed once below; if it could not be made, each
        // frame becomes "?".
        char** names = backtrace_symbols(raw[i].frames, raw[i].depth);
        for (int f = 0; f < raw[i].depth; ++f) {
            e.backtrace.push_back(names != nullptr ? names[f] : "?");
        }
        std::free(names);
        events.push_back(std::move(e));
    }
    return events;
}

} // namespace kyxvalidate::interposer

#endif
