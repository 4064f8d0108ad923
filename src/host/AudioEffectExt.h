#pragma once

// The extended half of the host protocol: dispatcher opcodes 25 to 68, each handed to a virtual
// operation with its default answer, the editor's key, knob-mode and wheel requests, and the
// begin/end-edit notifications of a user gesture.

#include "host/AudioEffectBase.h"

#include <cstdint>

namespace gravelmor::host {

constexpr char VendorText[] = "Tessaloom";

// The key record for opcodes 59 and 60: the character from index, the virtual key from the low
// byte of value, the modifiers from opt truncated toward zero, low byte.
KeyRecord makeKeyRecord(std::int32_t index, std::intptr_t value, float opt);

class AudioEffectExt : public AudioEffectBase {
public:
    using AudioEffectBase::AudioEffectBase;

    std::intptr_t dispatch(std::int32_t opcode, std::int32_t index, std::intptr_t value, void* ptr,
                           float opt) override;

    // Extended operations in slot order. Those this effect answers with a fixed default carry
    // the number of their opcode.
    virtual std::intptr_t extended25(void* ptr);
    virtual std::intptr_t extended26(std::int32_t index); // 1 for every index
    virtual bool setParameterFromText(std::int32_t index, char* text);
    virtual std::intptr_t extended28(); // 1
    virtual std::intptr_t extended29(std::intptr_t value, std::int32_t index, void* ptr);
    virtual std::intptr_t extended30(std::int32_t index);
    virtual std::intptr_t extended31(std::int32_t index, bool on); // 1
    virtual std::intptr_t extended32(std::int32_t index, bool on); // 1
    virtual std::intptr_t extended33(std::int32_t index, void* ptr);
    virtual std::intptr_t extended34(std::int32_t index, void* ptr);
    // 2 when FlagCategoryHint is set, else 0.
    virtual std::int32_t getCategory();
    virtual std::intptr_t extended36();
    virtual std::intptr_t extended37();
    virtual std::intptr_t extended38(void* ptr, std::intptr_t value, bool on);
    virtual std::intptr_t extended39(void* ptr, std::intptr_t value);
    virtual std::intptr_t extended40(void* ptr, std::intptr_t value);
    virtual std::intptr_t extended41(void* ptr);
    // ptr: the host's output arrangement. Not taken here.
    virtual bool setArrangement(std::intptr_t inputs, void* outputs);
    // Stores block size and sample rate without calling setBlockSize/setSampleRate: the next
    // activation notices the change.
    virtual bool setBlockSizeAndSampleRate(std::int32_t frames, float rate);
    virtual std::intptr_t extended44(bool on);
    virtual std::intptr_t extended45(void* ptr);
    virtual std::intptr_t extended46(void* ptr);
    // Copies VendorText into out; false for a null out.
    virtual bool getVendorText(char* out);
    virtual std::intptr_t extended48(void* ptr);
    virtual std::intptr_t extended49();
    // The wheel message (WheelMessageIndex, WheelMessageValue, opt = distance) goes to the
    // editor's wheel: 1 if it handled it. The scale message (ScaleMessageIndex,
    // ScaleMessageValue, opt = scale) goes to the editor's setScale: 1 if it takes the scale.
    // Every other message answers 0.
    virtual std::intptr_t vendorMessage(std::int32_t index, std::intptr_t value, void* ptr,
                                        float opt);
    // This effect claims no capability: 0 for every text.
    virtual std::intptr_t queryCapability(char* text);
    virtual std::intptr_t extended54();
    virtual std::intptr_t extended55(std::int32_t index, std::intptr_t value);
    virtual std::intptr_t extended52();
    virtual std::intptr_t extended53();
    virtual std::intptr_t extended56(std::int32_t index, void* ptr);
    // false; the dispatcher answers its negation.
    virtual bool extended57();
    virtual std::int32_t getInterfaceVersion(); // 2200
    virtual std::intptr_t extended62(std::int32_t index, void* ptr);
    virtual std::intptr_t extended63(std::int32_t index, void* ptr); // -1
    virtual std::intptr_t extended64(std::int32_t index, void* ptr);
    virtual std::intptr_t extended65(std::int32_t index);
    virtual std::intptr_t extended66(std::int32_t index, void* ptr);
    virtual std::intptr_t extended67();
    virtual std::intptr_t extended68();
    // HostOpBeginEdit / HostOpEndEdit for a parameter; true when the host answers non-zero.
    virtual bool beginEdit(std::int32_t index);
    virtual bool endEdit(std::int32_t index);
};

} // namespace gravelmor::host
