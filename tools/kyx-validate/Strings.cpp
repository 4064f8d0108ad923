// strings: every name, label and display text the module writes fits the host's buffer and is
// terminated in it, for every index and for indices outside the range; texts the host passes
// in (program names, parameter text entry) of any length are taken without writing past them.
// Kyx hosts hand 64-byte buffers for texts; guard bytes follow (and precede) every buffer.

#include "Context.h"
#include "Scenarios.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace kyxvalidate {

using namespace gravelmor::host;

namespace {

// A guarded buffer is 64 guard bytes, 64 text bytes and 64 guard bytes, 192 in all.
constexpr std::size_t TextBytes = 64;
constexpr std::size_t GuardBytes = 64;
constexpr unsigned char GuardByte = 0xA5;

// A text buffer between two runs of a known byte. The module writes through data(), then problem()
// looks for changed guards and a missing terminator. Writes beyond the guards, or ones that happen
// to store the guard value, are not noticed.
class GuardedText {
public:
    // The text itself starts zeroed, as hosts clear their buffers.
    GuardedText() : bytes_(GuardBytes + TextBytes + GuardBytes, GuardByte) {
        // Because of the zeroes, a module that writes nothing leaves an empty, terminated text,
        // which passes.
        std::memset(bytes_.data() + GuardBytes, 0, TextBytes);
    }
    char* data() { return reinterpret_cast<char*>(bytes_.data() + GuardBytes); }
    // What went wrong, or empty.
    std::string problem() const {
        // Scans from the far end towards the buffer, so the first changed byte is the one furthest
        // out. A change at index 60 means 4 bytes before the buffer.
        for (std::size_t i = 0; i < GuardBytes; ++i) {
            if (bytes_[i] != GuardByte) {
                return "wrote " + std::to_string(GuardBytes - i) + " byte(s) before the buffer";
            }
        }
        std::size_t past = 0;
        // Runs through the whole guard and keeps the last changed position, so untouched gaps do
        // not hide bytes further out. A last change at index 9 is reported as 10 bytes.
        for (std::size_t i = 0; i < GuardBytes; ++i) {
            if (bytes_[GuardBytes + TextBytes + i] != GuardByte) {
                past = i + 1;
            }
        }
        if (past > 0) {
            return "wrote " + std::to_string(past) + " byte(s) past the end of its " +
                   std::to_string(TextBytes) + "-byte buffer";
        }
        // Tested after the guards, so an overrun is reported as such and not as a missing
        // terminator. This catches a module that fills all 64 bytes and leaves no room for the
        // zero.
        if (std::memchr(bytes_.data() + GuardBytes, '\0', TextBytes) == nullptr) {
            return "left no terminator in its " + std::to_string(TextBytes) + "-byte buffer";
        }
        return {};
    }
    // The length is capped at the buffer size, so this can be called even when the terminator is
    // missing.
    std::string text() const {
        const char* t = reinterpret_cast<const char*>(bytes_.data() + GuardBytes);
        return std::string(t, strnlen(t, TextBytes));
    }

private:
    std::vector<unsigned char> bytes_;
};

const char* opcodeName(std::int32_t opcode) {
    switch (opcode) {
    case OpGetParameterName:
        return "OpGetParameterName";
    case OpGetParameterLabel:
        return "OpGetParameterLabel";
    case OpGetParameterDisplay:
        return "OpGetParameterDisplay";
    case OpGetProgramName:
        return "OpGetProgramName";
    case OpGetVendorText:
        return "OpGetVendorText";
    default:
        return "opcode";
    }
}

// One text query into a guarded buffer; fails with the query named.
std::string query(Context& c, Effect& e, std::int32_t opcode, std::int32_t index,
                  const char* context) {
    // Every query gets a new buffer, so leftovers of an earlier text cannot pass for an answer.
    GuardedText buffer;
    e.dispatch(opcode, index, 0, buffer.data());
    c.addCases();
    const std::string problem = buffer.problem();
    if (!problem.empty()) {
        c.fail("%s(index %d)%s %s", opcodeName(opcode), index, context, problem.c_str());
        // After a failure the result is empty, which a caller cannot tell from a text that really
        // is empty.
        return {};
    }
    return buffer.text();
}

// For a count of 10 this gives 0 to 9, then -1, -2, 10, 11, 110, 1048576 and the two int extremes.
// A count of 0 still gives the wrong indices.
std::vector<std::int32_t> indices(int count) {
    std::vector<std::int32_t> v;
    for (int i = 0; i < count; ++i) {
        v.push_back(i);
    }
    for (std::int32_t wrong : {-1, -2, count, count + 1, count + 100, 1 << 20, INT_MAX, INT_MIN}) {
        v.push_back(wrong);
    }
    return v;
}

// The first loop covers valid and wrong indices at the values the module already has. The second
// sets values, and does so for valid indices alone.
void parameterTexts(Context& c, Effect& e) {
    const int params = e.parameters();
    const std::vector<float> values = {0.0f, 0.5f, 1.0f, 0.25f, 0.999f};
    for (std::int32_t i : indices(params)) {
        query(c, e, OpGetParameterName, i, "");
        query(c, e, OpGetParameterLabel, i, "");
        query(c, e, OpGetParameterDisplay, i, "");
        const float v = e.getParameter(i);
        c.addCases();
        if (!std::isfinite(v)) {
            c.fail("getParameter(%d) answers %g", i, static_cast<double>(v));
        }
    }
    // The display of every parameter across its range, including a value from every step.
    const int steps = c.scaled(200, 20);
    for (int i = 0; i < params; ++i) {
        std::vector<float> all = values;
        // Both ends are included: 20 steps give 21 values from 0 to 1, on top of the five fixed
        // ones.
        for (int k = 0; k <= steps; ++k) {
            all.push_back(static_cast<float>(double(k) / steps));
        }
        for (float v : all) {
            e.setParameter(i, v);
            char where[48];
            std::snprintf(where, sizeof where, " at value %g", static_cast<double>(v));
            query(c, e, OpGetParameterDisplay, i, where);
        }
    }
}

// A host's text in memory that ends right after its terminator.
void passText(Context& c, Effect& e, std::int32_t opcode, std::int32_t index,
              const std::string& text) {
    // The terminator is copied as the last byte, so a module that reads on after it leaves the
    // fenced memory at once.
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    FencedBytes fenced(bytes.data(), bytes.size());
    e.dispatch(opcode, index, 0, fenced.data());
    c.addCases();
}

// Values outside 0..1, as automation overshooting its range sends them, and values no host
// should send: the texts stay bounded and the instance keeps playing finite samples.
void valuesOutOfRange(Context& c, Effect& e) {
    const int params = e.parameters();
    const float values[] = {-0.5f, 1.5f, -1e30f, 1e30f, INFINITY, -INFINITY, NAN};
    // All parameters are driven to the same value before the usability check, so the module has to
    // play with every one of them out of range together.
    for (float v : values) {
        for (int i = 0; i < params; ++i) {
            e.setParameter(i, v);
            char where[48];
            std::snprintf(where, sizeof where, " at value %g", static_cast<double>(v));
            query(c, e, OpGetParameterDisplay, i, where);
        }
        char after[64];
        std::snprintf(after, sizeof after, "every parameter was set to %g", static_cast<double>(v));
        checkUsable(c, e, after);
        // Back to mid-range, so the next value is tested from ordinary settings and not on top of
        // the previous extreme.
        for (int i = 0; i < params; ++i) {
            e.setParameter(i, 0.5f);
        }
    }
}

void programNames(Context& c, Effect& e) {
    const int programs = e.programs();
    for (int p = 0; p < programs; ++p) {
        e.setProgram(p);
        char where[32];
        std::snprintf(where, sizeof where, " of program %d", p);
        query(c, e, OpGetProgramName, 0, where);
    }
    if (programs == 0) {
        return;
    }
    // All the names below are set on program 0.
    e.setProgram(0);
    // The lengths sit on both sides of likely limits. 63 characters and a terminator just fill a
    // 64-byte buffer, while 64 and 65 no longer fit and have to be shortened when read back.
    for (std::size_t length :
         {std::size_t{0}, std::size_t{1}, std::size_t{23}, std::size_t{24}, std::size_t{63},
          std::size_t{64}, std::size_t{65}, std::size_t{255}, std::size_t{4096}}) {
        std::string name(length, 'x');
        for (std::size_t k = 0; k < length; ++k) {
            // The running alphabet makes a shifted or overwritten name visible, which a repeated
            // single letter would not.
            name[k] = static_cast<char>('a' + static_cast<int>(k % 26));
        }
        passText(c, e, OpSetProgramName, 0, name);
        char where[64];
        std::snprintf(where, sizeof where, " after a %zu-character name was set", length);
        const std::string back = query(c, e, OpGetProgramName, 0, where);
        c.addCases();
        // A module may shorten a name, so what comes back is compared with the same number of
        // leading characters; an empty answer passes. A longer answer than the name fails, since
        // substr stops at the name's end. The comparison is skipped once a failure is recorded, as
        // query() may then have returned an empty text.
        if (!c.failed() && back != name.substr(0, back.size())) {
            c.fail("a %zu-character program name reads back as '%s'", length, back.c_str());
        }
    }
}

// Offers numbers, words and overlong texts to valid and wrong indices alike. Whether a text is
// accepted is not judged, just the state it leaves behind.
void textEntry(Context& c, Effect& e) {
    const int params = e.parameters();
    const std::vector<std::string> texts = {"",
                                            "0",
                                            "1,5",
                                            "-20",
                                            "3.5",
                                            "1e30",
                                            "-1e30",
                                            "nan",
                                            "inf",
                                            "-inf",
                                            "abc",
                                            "on",
                                            "off",
                                            "  7  ",
                                            "0x10",
                                            std::string(300, '9'),
                                            std::string(5000, 'z')};
    for (std::int32_t i : indices(params)) {
        for (const auto& t : texts) {
            passText(c, e, OpSetParameterFromText, i, t);
            // Wrong indices have no parameter to read back, so for them the test is that the call
            // itself survives.
            if (i >= 0 && i < params) {
                const float v = e.getParameter(i);
                if (!std::isfinite(v)) {
                    c.fail("after the text '%.20s' parameter %d reads %g", t.c_str(), i,
                           static_cast<double>(v));
                } else if (v < 0.0f || v > 1.0f) {
                    // A finite value outside the range is a warning, while a non-finite one is a
                    // failure.
                    c.warn("after the text '%.20s' parameter %d reads %g, outside 0..1", t.c_str(),
                           i, static_cast<double>(v));
                }
                char where[64];
                // The precision of 20 keeps the 5000-character text out of the messages: with its
                // surrounding words the result is at most 38 characters and fits in 64.
                std::snprintf(where, sizeof where, " after the text '%.20s'", t.c_str());
                query(c, e, OpGetParameterDisplay, i, where);
            }
        }
    }
}

} // namespace

void runStrings(Context& c) {
    // One instance serves all the groups, so each starts from the state the previous one left.
    auto e = c.instantiate();
    e->configure(44100.0f, 64);
    {
        GuardedText vendor;
        e->dispatch(OpGetVendorText, 0, 0, vendor.data());
        c.addCases();
        const std::string problem = vendor.problem();
        if (!problem.empty()) {
            c.fail("OpGetVendorText %s", problem.c_str());
        }
    }
    parameterTexts(c, *e);
    valuesOutOfRange(c, *e);
    programNames(c, *e);
    textEntry(c, *e);
    // A last check that the instance still plays after the long names and odd texts, which have no
    // such check of their own.
    checkUsable(c, *e, "the text queries");
    c.setSummary(std::to_string(e->parameters()) + " parameters, " + std::to_string(e->programs()) +
                 " programs, " + std::to_string(TextBytes) + "-byte buffers");
}

} // namespace kyxvalidate
