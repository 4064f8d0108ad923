/*
 * Checks how a bank of programs is laid out, written, read back and filled from outside, and how a
 * bank given as hex text is decoded. Fixture tests start from a fresh ParameterStore and a storage
 * of two programs built over it. Values go into big-endian fields with store() and come back with
 * load(), which reports to an observer. Names and raw chunks go into the same bytes, so several
 * tests compare whole programs to catch stray writes.
 */
#include "framework/ProgramStorage.h"

#include "framework/FactoryBankDecoder.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace gravelmor {
namespace {

using Bytes = std::vector<unsigned char>;

// Two host-visible plain parameters, a data parameter of two words, and a plain parameter the
// host does not see (stored as its plain value). Two programs with 16-byte names.
class ProgramFixture : public ::testing::Test {
protected:
    static constexpr int HostCount = 3;
    static constexpr int NameSize = 16;
    // Parameter 0 lies at byte 0, parameter 1 at 4, the data at 8, parameter 3 at 16 and the name
    // at 20, which makes 36 bytes a program and 72 for the bank.
    static constexpr int ProgramSize = 4 + 4 + 8 + 4 + NameSize;

    // defineParameters runs while the arguments of programs are evaluated, so the four descriptors
    // exist before the storage is built from them. This relies on params being declared before
    // programs: members are built in declaration order, whatever the initialiser list says.
    ProgramFixture() : params(4), programs(defineParameters(params), 4, 2, NameSize) {}

    static const ParameterStore& defineParameters(ParameterStore& p) {
        p.defineParameter(0, 0.0f, -15.0f, 15.0f, 0.1f, "dB", "Level", 1, 1, 4);
        p.defineParameter(1, 50.0f, 0.0f, 100.0f, 0.1f, "%", "Amount", 1, 1, 4);
        p.defineParameter(2, 0.0f, 0.0f, 1.0f, 0.0f, "", "Curve", 1, 1, 8);
        p.defineParameter(3, 3.0f, 0.0f, 10.0f, 0.0f, "", "Hidden", 1, 1, 4);
        return p;
    }

    Bytes program(int j) {
        const unsigned char* p = programs.programData(j);
        return Bytes(p, p + ProgramSize);
    }

    ParameterStore params;
    ProgramStorage programs;
};

TEST_F(ProgramFixture, ProgramsLieBackToBackInTheBank) {
    EXPECT_EQ(programs.programSize(), ProgramSize);
    EXPECT_EQ(programs.bankSize(), 2 * ProgramSize);
    EXPECT_EQ(programs.nameSlot(), 4);
    EXPECT_EQ(programs.programData(0), programs.bankData());
    EXPECT_EQ(programs.programData(1), programs.bankData() + ProgramSize);
    EXPECT_EQ(programs.programData(2), nullptr);
    EXPECT_EQ(programs.programData(-1), nullptr);
}

TEST_F(ProgramFixture, StoreWritesBigEndianFields) {
    const unsigned char curve[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    params.setData(2, curve, 0, 0);
    params.setValue(0, 15.0f); // normalised 1.0
    programs.store(1, params, HostCount);
    // Host-visible values are stored normalised: (15 + 15) / 30 gives 1.0 and 50 / 100 gives 0.5.
    // Each four-byte word of the data is reversed on its own, so 1 2 3 4 becomes 4 3 2 1 while the
    // words keep their order.
    const Bytes expected = {0x3F, 0x80, 0x00, 0x00, // 1.0
                            0x3F, 0x00, 0x00, 0x00, // 0.5
                            4,    3,    2,    1,    8,    7,
                            6,    5,    0x40, 0x40, 0x00, 0x00}; // plain 3.0
    const Bytes written = program(1);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 20), expected);
    EXPECT_EQ(program(0), Bytes(ProgramSize, 0)); // only program 1 was written
    EXPECT_EQ(params.changedCount(), 4);          // storing takes nothing
}

// Writes each callback down as text and notes the store's write guard at that moment. A data event
// ends in size@offset/first byte, which shows the byte order the observer gets. The store is held
// by reference and must outlive the observer.
struct RecordingObserver : ProgramObserver {
    explicit RecordingObserver(const ParameterStore& s) : store(s) {}
    void parameterChanged(int32_t index, float value) override {
        events.push_back("p" + std::to_string(index) + "=" + std::to_string(value));
        guards.push_back(store.writeGuard());
    }
    void dataParameterChanged(int32_t index, const void* data, int32_t size,
                              int32_t offset) override {
        const auto* b = static_cast<const unsigned char*>(data);
        events.push_back("d" + std::to_string(index) + ":" + std::to_string(size) + "@" +
                         std::to_string(offset) + "/" + std::to_string(b[0]));
        guards.push_back(store.writeGuard());
    }
    const ParameterStore& store;
    std::vector<std::string> events;
    std::vector<int> guards;
};

TEST_F(ProgramFixture, LoadAppliesEveryFieldUnderTheWriteGuard) {
    const unsigned char curve[8] = {9, 0, 0, 0, 0, 0, 0, 1};
    params.setData(2, curve, 0, 0);
    params.setValue(0, -15.0f);
    params.setValue(1, 20.0f);
    params.setValue(3, 7.5f);
    programs.store(0, params, HostCount);
    const Bytes stored = program(0);

    params.setValue(0, 3.0f);
    params.setValue(1, 90.0f);
    params.setData(2, Bytes(8, 0).data(), 0, 0);
    params.setValue(3, 1.0f);
    // Taking the values clears their changed marks, so the count of 4 checked below comes from the
    // load itself.
    for (int i = 0; i < 4; ++i) {
        params.takeValue(i);
    }

    RecordingObserver observer(params);
    programs.load(0, params, HostCount, &observer);
    EXPECT_EQ(params.value(0), -15.0f);
    // 20 went through the normalised 0.2, which a float cannot hold exactly; -15 maps to exactly 0
    // and needs no tolerance.
    EXPECT_NEAR(params.value(1), 20.0f, 1e-5);
    EXPECT_EQ(params.value(3), 7.5f);
    unsigned char back[8] = {};
    params.data(2, back, 0, 0);
    EXPECT_EQ(std::memcmp(back, curve, 8), 0);
    EXPECT_EQ(params.changedCount(), 4);

    // The observer hears each parameter once, in index order, with the field's value: normalised
    // for the host-visible ones, plain beyond.
    EXPECT_EQ(observer.events,
              (std::vector<std::string>{"p0=0.000000", "p1=0.200000", "d2:8@0/9", "p3=7.500000"}));
    EXPECT_EQ(observer.guards, (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(params.writeGuard(), 0);
    EXPECT_EQ(program(0), stored); // the stored bytes are left as they were
}

TEST_F(ProgramFixture, AParameterResizedLaterStaysInsideItsField) {
    // A layout document may redefine the data parameter with a larger size after the programs
    // were laid out: its field keeps the eight bytes it was given.
    programs.setName(0, "Zero");
    programs.store(0, params, HostCount);
    programs.store(1, params, HostCount);
    // Kept to detect an overrun: a 40-byte write from offset 8 would end at 48, twelve bytes into
    // the program that starts at 36.
    const Bytes second = program(1);
    ParameterDescriptor grown = params.descriptor(2);
    grown.size = 40;
    params.setDescriptor(grown);
    Bytes pattern(40);
    for (int k = 0; k < 40; ++k) {
        pattern[k] = static_cast<unsigned char>(0xA0 + k);
    }
    params.setData(2, pattern.data(), 0, 0);

    programs.store(0, params, HostCount);
    const Bytes first = program(0);
    EXPECT_EQ(Bytes(first.begin() + 8, first.begin() + 16),
              (Bytes{0xA3, 0xA2, 0xA1, 0xA0, 0xA7, 0xA6, 0xA5, 0xA4}));
    EXPECT_EQ(Bytes(first.begin() + 16, first.begin() + 20), (Bytes{0x40, 0x40, 0, 0}));
    EXPECT_STREQ(reinterpret_cast<const char*>(first.data() + 20), "Zero");
    EXPECT_EQ(program(1), second);

    RecordingObserver observer(params);
    params.setData(2, Bytes(40, 0).data(), 0, 0);
    programs.load(0, params, HostCount, &observer);
    Bytes back(40);
    params.data(2, back.data(), 0, 0);
    EXPECT_EQ(Bytes(back.begin(), back.begin() + 8), Bytes(pattern.begin(), pattern.begin() + 8));
    // The load writes just the field's eight bytes into the 40-byte parameter, so the 32 beyond
    // keep the zeros set before it. The event reports the same eight bytes, with 0xA0 printed as
    // 160.
    EXPECT_EQ(Bytes(back.begin() + 8, back.end()), Bytes(32, 0));
    EXPECT_EQ(observer.events[2], "d2:8@0/160");
    EXPECT_EQ(program(0), first);
}

TEST_F(ProgramFixture, LoadWithoutObserverAndOutsideTheStorage) {
    programs.store(0, params, HostCount);
    params.setValue(3, 9.0f);
    programs.load(5, params, HostCount, nullptr);
    EXPECT_EQ(params.value(3), 9.0f);
    programs.load(0, params, HostCount, nullptr);
    EXPECT_EQ(params.value(3), 3.0f);
}

TEST_F(ProgramFixture, NamesAreCutAndKeepTheirLeftovers) {
    programs.setName(0, "A long program name");
    char out[64];
    programs.getName(0, out);
    EXPECT_STREQ(out, "A long program "); // NameSize - 1 characters
    programs.setName(0, "Short");
    programs.getName(0, out);
    EXPECT_STREQ(out, "Short");
    const Bytes p = program(0);
    // The shorter name overwrites six bytes, terminator included, and the tail of the longer one
    // stays behind it. The length 16 is spelled out because the literal has a zero byte inside,
    // where the string would otherwise end.
    EXPECT_EQ(std::string(p.begin() + 20, p.end()), std::string("Short\0 program \0", 16));
    programs.getName(1, out);
    EXPECT_STREQ(out, "");

    programs.setName(0, nullptr); // nothing to copy
    programs.getName(0, out);
    EXPECT_STREQ(out, "Short");
}

TEST_F(ProgramFixture, AnUnterminatedNameFromAChunkReadsBounded) {
    Bytes chunk(ProgramSize, 'Z');
    programs.copyIn(0, chunk.data(), ProgramSize, true);
    char out[64];
    // The filler shows whether getName writes its own terminator: without one, x characters would
    // follow the fifteen Z.
    std::memset(out, 'x', sizeof out);
    programs.getName(0, out);
    EXPECT_EQ(std::string(out), std::string(NameSize - 1, 'Z'));
}

TEST_F(ProgramFixture, CopyInNeverLeavesItsTarget) {
    Bytes source(3 * ProgramSize);
    for (std::size_t k = 0; k < source.size(); ++k) {
        source[k] = static_cast<unsigned char>(k + 1);
    }
    // With preset set, the bytes go to the given program; otherwise they go to the start of the
    // bank, whatever the program number. copied is both the expected return value and the number
    // of bytes that may change.
    struct Case {
        int program;
        const unsigned char* data;
        int count;
        bool preset;
        int copied;
    };
    const Case cases[] = {
        {0, source.data(), ProgramSize, true, ProgramSize},
        {0, source.data(), 3 * ProgramSize, true, ProgramSize}, // more than one program
        {1, source.data(), 10, true, 10},
        {1, source.data(), 3 * ProgramSize, false, 2 * ProgramSize}, // more than the bank
        {0, source.data(), -5, false, 0},
        {0, source.data(), 0, true, 0},
        {0, nullptr, ProgramSize, true, 0},
        {2, source.data(), ProgramSize, true, 0}, // no such program
    };
    for (const Case& c : cases) {
        std::memset(programs.bankData(), 0, 2 * ProgramSize);
        EXPECT_EQ(programs.copyIn(c.program, c.data, c.count, c.preset), c.copied)
            << "program " << c.program << " count " << c.count;
        Bytes expected(2 * ProgramSize, 0);
        // With preset, program 1 and count 10, bytes 36 to 45 receive 1 to 10. Without preset, 108
        // bytes are offered, bytes 0 to 71 are filled and the last 36 are dropped.
        const int start = c.preset ? c.program * ProgramSize : 0;
        for (int k = 0; k < c.copied; ++k) {
            expected[static_cast<std::size_t>(start + k)] = source[static_cast<std::size_t>(k)];
        }
        const unsigned char* bank = programs.bankData();
        EXPECT_EQ(Bytes(bank, bank + 2 * ProgramSize), expected)
            << "program " << c.program << " count " << c.count;
    }
}

TEST_F(ProgramFixture, CopyInAcceptsItsOwnChunk) {
    programs.setName(1, "Second");
    // Source and target both lie in the bank: bytes 36 to 71 are copied onto 0 to 35.
    programs.copyIn(0, programs.programData(1), ProgramSize, true);
    char out[64];
    programs.getName(0, out);
    EXPECT_STREQ(out, "Second");
}

TEST(FactoryBankDecoder, DecodesPairsOfHexDigits) {
    // Four bytes need exactly eight digits, in upper or lower case.
    EXPECT_EQ(decodeHexBank("3F00ff7A", 4), (Bytes{0x3F, 0x00, 0xFF, 0x7A}));
}

TEST(FactoryBankDecoder, RefusesTextOfTheWrongShape) {
    EXPECT_TRUE(decodeHexBank("3F00FF", 4).empty());     // too short
    EXPECT_TRUE(decodeHexBank("3F00FF7A00", 4).empty()); // too long
    EXPECT_TRUE(decodeHexBank("3F0GFF7A", 4).empty());   // not a digit
    EXPECT_TRUE(decodeHexBank(nullptr, 4).empty());
}

} // namespace
} // namespace gravelmor
