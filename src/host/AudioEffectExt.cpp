/*
 * Turns the host's extended opcodes into virtual calls and supplies the answers an effect gives
 * when it overrides nothing. Control enters at dispatch, which casts or narrows the raw arguments,
 * calls one operation and turns a bool result into 1 or 0; an opcode it does not list goes on to
 * the base class. Key, knob-mode, wheel and scale requests are passed to the editor held by the
 * base class and answer 0 while there is none. The edit notifications run the other way, from the
 * effect to the host through callHost.
 */
#include "host/AudioEffectExt.h"

#include "host/Text.h"

#include <cmath>

namespace gravelmor::host {

// Starts from a zeroed record, so a rejected opt leaves the modifiers at 0. For example, index 65,
// value 0x141 and opt 2.9 give character 65, virtual key 0x41 and modifiers 2.
KeyRecord makeKeyRecord(std::int32_t index, std::intptr_t value, float opt) {
    KeyRecord key{};
    key.character = index;
    key.virtualKey = static_cast<std::uint8_t>(static_cast<std::uintptr_t>(value) & 0xFFu);
    // A float without an int32 value (NaN, infinity, huge) carries no modifiers.
    const double truncated = std::trunc(static_cast<double>(opt));
    // The range test has to come before the cast, because converting a float outside the int32
    // range is undefined behaviour in C++. It also turns away exactly -2147483648, which changes
    // nothing since the low byte of that number is 0.
    if (std::isfinite(truncated) && std::fabs(truncated) < 2147483648.0) {
        const auto asInt = static_cast<std::int32_t>(truncated);
        key.modifiers = static_cast<std::uint8_t>(static_cast<std::uint32_t>(asInt) & 0xFFu);
    }
    return key;
}

std::intptr_t AudioEffectExt::dispatch(std::int32_t opcode, std::int32_t index, std::intptr_t value,
                                       void* ptr, float opt) {
    // As an unsigned number a negative opcode becomes a very large one, matches no case and ends
    // in the default branch.
    switch (static_cast<std::uint32_t>(opcode)) {
    case OpExtended25:
        return extended25(ptr);
    case OpExtended26:
        return extended26(index);
    case OpSetParameterFromText:
        return setParameterFromText(index, static_cast<char*>(ptr)) ? 1 : 0;
    case OpExtended28:
        return extended28();
    case OpExtended29:
        // The operation takes value before index, the reverse of the order in which dispatch
        // receives them.
        return extended29(value, index, ptr);
    case OpExtended30:
        return extended30(index);
    case OpExtended31:
        return extended31(index, value != 0);
    case OpExtended32:
        return extended32(index, value != 0);
    case OpExtended33:
        return extended33(index, ptr);
    case OpExtended34:
        return extended34(index, ptr);
    case OpGetCategory:
        return getCategory();
    case OpExtended36:
        return extended36();
    case OpExtended37:
        return extended37();
    case OpExtended38:
        // Here index carries the on/off flag, not a position.
        return extended38(ptr, value, index != 0);
    case OpExtended39:
        return extended39(ptr, value);
    case OpExtended40:
        return extended40(ptr, value);
    case OpExtended41:
        return extended41(ptr);
    case OpSetArrangement:
        return setArrangement(value, ptr) ? 1 : 0;
    case OpSetBlockSizeAndSampleRate:
        // Clamping keeps an oversized count from wrapping into a plausible one: with 64-bit
        // pointers, 4294967808 would wrap to 512 but saturates to 2147483647.
        return setBlockSizeAndSampleRate(clampToInt32(value), opt) ? 1 : 0;
    case OpExtended44:
        return extended44(value != 0);
    case OpExtended45:
        return extended45(ptr);
    case OpExtended46:
        return extended46(ptr);
    case OpGetVendorText:
        return getVendorText(static_cast<char*>(ptr)) ? 1 : 0;
    case OpExtended48:
        return extended48(ptr);
    case OpExtended49:
        return extended49();
    case OpVendorMessage:
        return vendorMessage(index, value, ptr, opt);
    case OpQueryCapability:
        return queryCapability(static_cast<char*>(ptr));
    case OpExtended52:
        return extended52();
    case OpExtended53:
        return extended53();
    case OpExtended54:
        return extended54();
    case OpExtended55:
        return extended55(index, value);
    case OpExtended56:
        return extended56(index, ptr);
    case OpExtended57:
        // The answer is inverted, so the default false reaches the host as 1. An override has to
        // return true to answer 0.
        return extended57() ? 0 : 1;
    case OpGetInterfaceVersion:
        return getInterfaceVersion();
    case OpEditorKeyDown:
    case OpEditorKeyUp: {
        // Both key opcodes share this body. The editor is tested first because either call below
        // goes straight through the pointer.
        if (editor_ == nullptr) {
            return 0;
        }
        KeyRecord key = makeKeyRecord(index, value, opt);
        return opcode == OpEditorKeyDown ? editor_->keyDown(key) : editor_->keyUp(key);
    }
    case OpEditorSetKnobMode:
        return editor_ != nullptr ? editor_->setKnobMode(clampToInt32(value)) : 0;
    case OpExtended62:
        return extended62(index, ptr);
    case OpExtended63:
        return extended63(index, ptr);
    case OpExtended64:
        return extended64(index, ptr);
    case OpExtended65:
        return extended65(index);
    case OpExtended66:
        return extended66(index, ptr);
    case OpExtended67:
        return extended67();
    case OpExtended68:
        return extended68();
    default:
        // The base class decides the answer for its own opcodes and for any number not listed
        // above, so a new extended opcode needs a case here to reach its operation.
        return AudioEffectBase::dispatch(opcode, index, value, ptr, opt);
    }
}

// The default operations with unnamed parameters never touch the host's pointer. dispatch passes
// ptr on unchecked, so an override that reads or writes through it must deal with null itself.
std::intptr_t AudioEffectExt::extended25(void*) {
    return 0;
}
std::intptr_t AudioEffectExt::extended26(std::int32_t) {
    return 1;
}
bool AudioEffectExt::setParameterFromText(std::int32_t, char*) {
    return false;
}
std::intptr_t AudioEffectExt::extended28() {
    return 1;
}
std::intptr_t AudioEffectExt::extended29(std::intptr_t, std::int32_t, void*) {
    return 0;
}
std::intptr_t AudioEffectExt::extended30(std::int32_t) {
    return 0;
}
std::intptr_t AudioEffectExt::extended31(std::int32_t, bool) {
    return 1;
}
std::intptr_t AudioEffectExt::extended32(std::int32_t, bool) {
    return 1;
}
std::intptr_t AudioEffectExt::extended33(std::int32_t, void*) {
    return 0;
}
std::intptr_t AudioEffectExt::extended34(std::int32_t, void*) {
    return 0;
}

std::int32_t AudioEffectExt::getCategory() {
    // The flag is read from the record on each call, so a later change to the flags shows in the
    // next answer.
    return (record_.flags & FlagCategoryHint) != 0 ? 2 : 0;
}

std::intptr_t AudioEffectExt::extended36() {
    return 0;
}
std::intptr_t AudioEffectExt::extended37() {
    return 0;
}
std::intptr_t AudioEffectExt::extended38(void*, std::intptr_t, bool) {
    return 0;
}
std::intptr_t AudioEffectExt::extended39(void*, std::intptr_t) {
    return 0;
}
std::intptr_t AudioEffectExt::extended40(void*, std::intptr_t) {
    return 0;
}
std::intptr_t AudioEffectExt::extended41(void*) {
    return 0;
}
bool AudioEffectExt::setArrangement(std::intptr_t, void*) {
    return false;
}

// Through dispatch, frames arrives already saturated to 32 bits. Overrides of the two single
// setters do not run here, so state they derive from the rate or block size is not refreshed by
// this call.
bool AudioEffectExt::setBlockSizeAndSampleRate(std::int32_t frames, float rate) {
    blockSize_ = frames;
    sampleRate_ = rate;
    return true;
}

std::intptr_t AudioEffectExt::extended44(bool) {
    return 0;
}
std::intptr_t AudioEffectExt::extended45(void*) {
    return 0;
}
std::intptr_t AudioEffectExt::extended46(void*) {
    return 0;
}

bool AudioEffectExt::getVendorText(char* out) {
    if (out == nullptr) {
        return false;
    }
    // sizeof counts the array's terminating zero, so one is subtracted to pass the number of
    // characters as the limit.
    copyText(out, VendorText, sizeof VendorText - 1);
    return true;
}

std::intptr_t AudioEffectExt::extended48(void*) {
    return 0;
}
std::intptr_t AudioEffectExt::extended49() {
    return 0;
}

// A message is recognised only when index and value both match; opt is passed on unchecked, so the
// editor judges the distance or scale. A recognised message that the editor declines answers 0,
// just like an unknown one.
std::intptr_t AudioEffectExt::vendorMessage(std::int32_t index, std::intptr_t value, void*,
                                            float opt) {
    if (editor_ != nullptr && index == WheelMessageIndex && value == WheelMessageValue) {
        return editor_->wheel(opt) ? 1 : 0;
    }
    if (editor_ != nullptr && index == ScaleMessageIndex && value == ScaleMessageValue) {
        return editor_->setScale(opt) ? 1 : 0;
    }
    return 0;
}

std::intptr_t AudioEffectExt::queryCapability(char*) {
    return 0;
}
std::intptr_t AudioEffectExt::extended54() {
    return 0;
}
std::intptr_t AudioEffectExt::extended55(std::int32_t, std::intptr_t) {
    return 0;
}
std::intptr_t AudioEffectExt::extended52() {
    return 0;
}
std::intptr_t AudioEffectExt::extended53() {
    return 0;
}
std::intptr_t AudioEffectExt::extended56(std::int32_t, void*) {
    return 0;
}
bool AudioEffectExt::extended57() {
    return false;
}
std::int32_t AudioEffectExt::getInterfaceVersion() {
    return static_cast<std::int32_t>(InterfaceVersion);
}
std::intptr_t AudioEffectExt::extended62(std::int32_t, void*) {
    return 0;
}
std::intptr_t AudioEffectExt::extended63(std::int32_t, void*) {
    return -1;
}
std::intptr_t AudioEffectExt::extended64(std::int32_t, void*) {
    return 0;
}
std::intptr_t AudioEffectExt::extended65(std::int32_t) {
    return 0;
}
std::intptr_t AudioEffectExt::extended66(std::int32_t, void*) {
    return 0;
}
std::intptr_t AudioEffectExt::extended67() {
    return 0;
}
std::intptr_t AudioEffectExt::extended68() {
    return 0;
}

// False can mean that the host answered 0 or that there is no callback, since callHost returns 0
// in both cases.
bool AudioEffectExt::beginEdit(std::int32_t index) {
    return callHost(HostOpBeginEdit, index, 0, nullptr, 0.0f) != 0;
}

// Closes the gesture opened by beginEdit, so pass the same index. The result reads the same way as
// there.
bool AudioEffectExt::endEdit(std::int32_t index) {
    return callHost(HostOpEndEdit, index, 0, nullptr, 0.0f) != 0;
}

} // namespace gravelmor::host
