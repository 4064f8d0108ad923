/*
 * Checks the built-in program bank at three levels: its encoded and decoded size, the name field
 * of each program, and the parameter values. Each test decodes the hex text afresh through
 * factoryBytes, so none depends on another. The last one copies the decoded bank into a
 * ProgramStorage, then loads and stores each program and compares the result with the untouched
 * decoded bytes.
 */
#include "effect/FactoryBank.h"
#include "effect/GravelmorParameters.h"
#include "framework/FactoryBankDecoder.h"
#include "framework/ProgramStorage.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace gravelmor {
namespace {

constexpr int ProgramSize = 96;

std::vector<unsigned char> factoryBytes() {
    return decodeHexBank(FactoryBankText, 8 * ProgramSize);
}

TEST(FactoryBank, HoldsEightProgramsOfNinetySixBytes) {
    // Two hex digits encode one byte, so 1536 digits give 768 bytes, eight programs of 96.
    EXPECT_EQ(std::strlen(FactoryBankText), 1536u);
    EXPECT_EQ(factoryBytes().size(), 768u);
}

TEST(FactoryBank, NamesAndTheirLeftoverBytes) {
    const std::vector<unsigned char> bank = factoryBytes();
    ASSERT_EQ(bank.size(), 768u);
    struct Case {
        const char* name;
        std::string tail; // the field's bytes after the name's terminator, up to the last non-zero
    };
    const Case cases[] = {
        {"Default", ""},      {"Boost", "Boost"},  {"Rock", "3"},       {"Lead Drive", ""},
        {"Come to Papa", ""}, {"Psycho 70's", ""}, {"Crazy Metal", ""}, {"Thrash", "etal"},
    };
    for (int j = 0; j < 8; ++j) {
        // A program starts with eight 4-byte values, so its name field begins at byte 32 and fills
        // the remaining 64 bytes.
        const char* field = reinterpret_cast<const char*>(bank.data() + j * ProgramSize + 32);
        EXPECT_STREQ(field, cases[j].name);
        std::string rest(field + std::strlen(field) + 1, field + 64);
        // If only zeros follow the name, find_last_not_of gives npos and npos + 1 wraps to 0, so
        // the whole string is erased and matches an empty tail.
        rest.erase(rest.find_last_not_of('\0') + 1);
        EXPECT_EQ(rest, cases[j].tail) << cases[j].name;
    }
}

// Each factory program, applied to the parameters and stored again, gives back its own bytes:
// the values it sets are the table's plain values, and normalising them meets the stored bits.
TEST(FactoryBank, EveryProgramSurvivesALoadAndStoreBitForBit) {
    const float plain[8][8] = {
        {0, 0, 0, 50, 0, 0, 0, 0},  {2, 5, 2, 70, 0, 3, 1, 0},  {3, -9, 0, 75, 0, 0, 0, 3},
        {-3, 0, 3, 80, 0, 0, 1, 2}, {6, 10, 6, 85, 0, 0, 1, 5}, {3, -12, -12, 90.2f, 0, 3, 0, 3},
        {5, 3, 5, 95, 0, 3, 1, 3},  {6, 3, 6, 95, 0, 0, 0, 3},
    };
    const std::vector<unsigned char> bank = factoryBytes();
    ASSERT_EQ(bank.size(), 768u);
    GravelmorParameters params;
    ProgramStorage programs(params, 8, 8, 64);
    ASSERT_EQ(programs.bankSize(), 768);
    programs.copyIn(0, bank.data(), programs.bankSize(), false);
    for (int j = 0; j < 8; ++j) {
        programs.load(j, params, 8, nullptr);
        for (int i = 0; i < 8; ++i) {
            EXPECT_NEAR(params.value(i), plain[j][i], 1e-5) << "program " << j << " param " << i;
        }
        programs.store(j, params, 8);
        EXPECT_EQ(std::memcmp(programs.programData(j), bank.data() + j * ProgramSize, ProgramSize),
                  0)
            << "program " << j;
    }
}

} // namespace
} // namespace gravelmor
