// Built with -m32: the static checks in EffectRecord.h fix every offset at compile time. The run
// checks what a host sees in memory: the bytes of each field at its offset, little-endian.

#include "host/EffectRecord.h"
#include "host/Opcodes.h"

#include <cstdio>
#include <cstring>

using namespace gravelmor::host;

// With 8-byte pointers the fields behind them would move, and neither the offsets in main nor the
// total of 144 bytes would hold.
static_assert(sizeof(void*) == 4, "this check must be compiled for a 32-bit target");
static_assert(sizeof(EffectRecord) == 144);

namespace {

int failures = 0;

void expectWord(const unsigned char* bytes, std::size_t offset, std::uint32_t expected,
                const char* what) {
    // Builds the word from single bytes, lowest first, so the result does not depend on alignment
    // or on the machine's own byte order. Each byte is widened before the shift, because shifting
    // a promoted int by 24 could reach the sign bit.
    const std::uint32_t got =
        std::uint32_t(bytes[offset]) | (std::uint32_t(bytes[offset + 1]) << 8) |
        (std::uint32_t(bytes[offset + 2]) << 16) | (std::uint32_t(bytes[offset + 3]) << 24);
    if (got != expected) {
        std::printf("%s at %zu: %08x, expected %08x\n", what, offset, got, expected);
        ++failures;
    }
}

} // namespace

int main() {
    EffectRecord record;
    // Gives the fields that are not set below, such as the function pointers, defined bytes before
    // the record is copied out.
    std::memset(&record, 0, sizeof record);
    // Each field gets a value that names its offset, so a swapped pair shows.
    record.magic = EffectMagic;
    record.programCount = 20;
    record.parameterCount = 24;
    record.inputCount = 28;
    record.outputCount = 32;
    record.flags = 36;
    record.reserved1 = 40;
    record.reserved2 = 44;
    record.latency = 48;
    record.reserved3 = 52;
    record.reserved4 = 56;
    record.ratio = 1.0f;
    record.effectObject = reinterpret_cast<void*>(std::uintptr_t{64});
    record.spare = 68;
    record.effectId = fourCharId("GRVM");
    record.effectVersion = 76;
    // Marks the first and the last byte of the array: it starts at 84 and must end at 143, the
    // last byte of the 144-byte record.
    record.future[0] = 0xA5;
    record.future[EffectRecordFutureBytes - 1] = 0x5A;

    unsigned char bytes[sizeof record];
    std::memcpy(bytes, &record, sizeof record);

    expectWord(bytes, 0, 0x4B797850u, "magic");
    // Covers the ten consecutive 4-byte fields from programCount at 20 to reserved4 at 56, each
    // holding its own offset.
    for (std::size_t offset = 20; offset <= 56; offset += 4) {
        expectWord(bytes, offset, static_cast<std::uint32_t>(offset), "count or reserved field");
    }
    // The bit pattern of 1.0f as an IEEE single.
    expectWord(bytes, 60, 0x3F800000u, "ratio");
    expectWord(bytes, 64, 64, "effectObject");
    expectWord(bytes, 68, 68, "spare");
    // The letters G, R, V, M are 0x47, 0x52, 0x56, 0x4D, packed with the first one highest.
    expectWord(bytes, 72, 0x4752564Du, "effectId");
    expectWord(bytes, 76, 76, "effectVersion");
    if (bytes[84] != 0xA5 || bytes[143] != 0x5A) {
        std::printf("future does not span bytes 84..143\n");
        ++failures;
    }
    if (fourCharId("NoEf") != 0x4E6F4566 || WheelMessageIndex != 0x73744341 ||
        WheelMessageValue != 0x57686565) {
        std::printf("four-character ids are not packed big-endian\n");
        ++failures;
    }
    std::printf("32-bit record: %zu bytes, %d failure(s)\n", sizeof record, failures);
    // Mismatches are only counted on the way, so one run reports them all before the exit status
    // signals failure.
    return failures == 0 ? 0 : 1;
}
