#pragma once

// The binary record shared with a host, the function types stored in it and the identifiers it
// carries. This header and Opcodes.h are all a host needs: the host tools include them without
// linking the effect's classes.

#include <cstddef>
#include <cstdint>

namespace gravelmor::host {

struct EffectRecord;

// The host's function: (record or null, opcode, index, value, ptr, opt) -> pointer-sized integer.
using HostCallback = std::intptr_t (*)(EffectRecord* record, std::int32_t opcode,
                                       std::int32_t index, std::intptr_t value, void* ptr,
                                       float opt);

using DispatcherFunction = std::intptr_t (*)(EffectRecord* record, std::int32_t opcode,
                                             std::int32_t index, std::intptr_t value, void* ptr,
                                             float opt);
using ProcessFunction = void (*)(EffectRecord* record, float** inputs, float** outputs,
                                 std::int32_t frames);
using SetParameterFunction = void (*)(EffectRecord* record, std::int32_t index, float value);
using GetParameterFunction = float (*)(EffectRecord* record, std::int32_t index);

// The module's one export: main(callback) -> record or null.
using EntryFunction = EffectRecord* (*)(HostCallback callback);

// Four characters packed into a 32-bit number, the first character in the most significant byte.
constexpr std::int32_t fourCharId(const char (&text)[5]) {
    return static_cast<std::int32_t>(
        (static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
        (static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
        (static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
        static_cast<std::uint32_t>(static_cast<unsigned char>(text[3])));
}

constexpr std::int32_t EffectMagic = fourCharId("KyxP");
constexpr std::int32_t DefaultEffectId = fourCharId("NoEf");
constexpr std::int32_t IdentifyAnswer = fourCharId("NvEf");

static_assert(EffectMagic == 0x4B797850);
static_assert(DefaultEffectId == 0x4E6F4566);
static_assert(IdentifyAnswer == 0x4E764566);

// Capability bits of EffectRecord::flags.
constexpr std::uint32_t FlagHasEditor = 0x01;
constexpr std::uint32_t FlagBit08 = 0x08;
constexpr std::uint32_t FlagReplacing = 0x10;  // processReplace does real work
constexpr std::uint32_t FlagChunkState = 0x20; // state is exchanged as chunks
constexpr std::uint32_t FlagCategoryHint = 0x100;

// The editor rectangle a host reads through OpEditorGetRect, in pixels.
struct Rect16 {
    std::int16_t top;
    std::int16_t left;
    std::int16_t bottom;
    std::int16_t right;
};

constexpr std::size_t EffectRecordFutureBytes = 60;

struct EffectRecord {
    std::int32_t magic;
    DispatcherFunction dispatcher;
    ProcessFunction processAccumulate;
    SetParameterFunction setParameter;
    GetParameterFunction getParameter;
    std::int32_t programCount;
    std::int32_t parameterCount;
    std::int32_t inputCount;
    std::int32_t outputCount;
    std::uint32_t flags;
    std::int32_t reserved1;
    std::int32_t reserved2;
    std::int32_t latency;
    std::int32_t reserved3;
    std::int32_t reserved4;
    float ratio;
    void* effectObject;
    std::intptr_t spare;
    std::int32_t effectId;
    std::int32_t effectVersion;
    ProcessFunction processReplace;
    unsigned char future[EffectRecordFutureBytes];
};

// Hosts read the record by offset, so in a 32-bit build every field must sit where hosts expect
// it. Wider builds keep the order; their offsets follow from the pointer size.
#define GRAVELMOR_RECORD_OFFSET(field, offset)                                                     \
    static_assert(sizeof(void*) != 4 || offsetof(EffectRecord, field) == (offset),                 \
                  "EffectRecord::" #field " is not at offset " #offset)
GRAVELMOR_RECORD_OFFSET(magic, 0);
GRAVELMOR_RECORD_OFFSET(dispatcher, 4);
GRAVELMOR_RECORD_OFFSET(processAccumulate, 8);
GRAVELMOR_RECORD_OFFSET(setParameter, 12);
GRAVELMOR_RECORD_OFFSET(getParameter, 16);
GRAVELMOR_RECORD_OFFSET(programCount, 20);
GRAVELMOR_RECORD_OFFSET(parameterCount, 24);
GRAVELMOR_RECORD_OFFSET(inputCount, 28);
GRAVELMOR_RECORD_OFFSET(outputCount, 32);
GRAVELMOR_RECORD_OFFSET(flags, 36);
GRAVELMOR_RECORD_OFFSET(reserved1, 40);
GRAVELMOR_RECORD_OFFSET(reserved2, 44);
GRAVELMOR_RECORD_OFFSET(latency, 48);
GRAVELMOR_RECORD_OFFSET(reserved3, 52);
GRAVELMOR_RECORD_OFFSET(reserved4, 56);
GRAVELMOR_RECORD_OFFSET(ratio, 60);
GRAVELMOR_RECORD_OFFSET(effectObject, 64);
GRAVELMOR_RECORD_OFFSET(spare, 68);
GRAVELMOR_RECORD_OFFSET(effectId, 72);
GRAVELMOR_RECORD_OFFSET(effectVersion, 76);
GRAVELMOR_RECORD_OFFSET(processReplace, 80);
GRAVELMOR_RECORD_OFFSET(future, 84);
#undef GRAVELMOR_RECORD_OFFSET
static_assert(sizeof(void*) != 4 || sizeof(EffectRecord) == 144, "EffectRecord must be 144 bytes");
static_assert(sizeof(float) == 4 && sizeof(std::int32_t) == 4);

} // namespace gravelmor::host
