#pragma once

// What the module's exported `main` does: ask the host's version, build one effect, answer its
// record. A module defines its entry with one line at namespace scope:
//
//     GRAVELMOR_DEFINE_ENTRY(gravelmor::GravelmorEffect)
//
// where the effect is constructible from a HostCallback and has `bool initialise()`. C++ does
// not let a function called `main` return a pointer, so the entry is a C function
// `gravelmorModuleEntry` whose symbol is named `main`: on ELF through an assembler name, on
// Windows through the module-definition file (`EXPORTS main=gravelmorModuleEntry`).

#include "host/AudioEffectBase.h"
#include "host/EffectRecord.h"

#include <memory>

namespace gravelmor::host {

// Builds a constructed and initialised effect, or answers null when that fails.
using EffectFactory = std::unique_ptr<AudioEffectBase> (*)(HostCallback callback);

// 1. HostOpVersion with a null record; an answer of 0 (or no callback) creates nothing: null.
// 2. factory(callback); null or an exception: null, and whatever was built is destroyed.
// 3. The record of the new effect, which the host owns until it dispatches OpClose.
// Nothing is thrown and no message is shown on any path.
EffectRecord* createEffectRecord(HostCallback callback, EffectFactory factory) noexcept;

// The factory for an effect type: construct with the callback, then `initialise()`; an effect
// that reports failure is destroyed.
template <class Effect>
std::unique_ptr<AudioEffectBase> makeInitialisedEffect(HostCallback callback) {
    auto effect = std::make_unique<Effect>(callback);
    if (!effect->initialise()) {
        return nullptr;
    }
    return effect;
}

template <class Effect> EffectRecord* createEffectRecord(HostCallback callback) noexcept {
    return createEffectRecord(callback, &makeInitialisedEffect<Effect>);
}

} // namespace gravelmor::host

#if defined(_WIN32)
#define GRAVELMOR_ENTRY_ATTRIBUTES
#define GRAVELMOR_ENTRY_SYMBOL
#else
#define GRAVELMOR_ENTRY_ATTRIBUTES __attribute__((visibility("default")))
#define GRAVELMOR_ENTRY_SYMBOL __asm__("main")
#endif

#define GRAVELMOR_DEFINE_ENTRY(Effect)                                                             \
    extern "C" GRAVELMOR_ENTRY_ATTRIBUTES ::gravelmor::host::EffectRecord* gravelmorModuleEntry(   \
        ::gravelmor::host::HostCallback callback) GRAVELMOR_ENTRY_SYMBOL;                          \
    extern "C" ::gravelmor::host::EffectRecord* gravelmorModuleEntry(                              \
        ::gravelmor::host::HostCallback callback) {                                                \
        return ::gravelmor::host::createEffectRecord<Effect>(callback);                            \
    }
