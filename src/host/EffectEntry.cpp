#include "host/EffectEntry.h"

#include "host/Opcodes.h"

namespace gravelmor::host {

EffectRecord* createEffectRecord(HostCallback callback, EffectFactory factory) noexcept {
    if (callback == nullptr || factory == nullptr) {
        return nullptr;
    }
    try {
        if (callback(nullptr, HostOpVersion, 0, 0, nullptr, 0.0f) == 0) {
            return nullptr;
        }
        std::unique_ptr<AudioEffectBase> effect = factory(callback);
        if (effect == nullptr) {
            return nullptr;
        }
        // From here the host owns the effect; OpClose through the record destroys it.
        return effect.release()->record();
    } catch (...) {
        return nullptr;
    }
}

} // namespace gravelmor::host
