// state: chunks round-trip between instances byte for byte, programs and banks carry their
// parameters and names, and every truncation of a valid chunk and 3 x 1 MiB of random bytes are
// refused or survived, leaving an instance that still plays and takes a valid chunk again.
// Chunks are handed over in memory that ends at an inaccessible page, so reading past them
// faults. No chunk, random or with its words made huge, NaN or infinite, may make the module
// louder than its own ranges allow: the loudest level that settings inside 0..1 reach for a
// -6 dBFS 110 Hz sine is measured first, over every corner of the parameters' ranges and a
// seeded sample of settings between them. For GravelmorKyx that search finds +29.4 dBFS; the
// loudest setting there is (a search in steps of 0.01 finds it) +32.07 dBFS, at Bass 0.6, Mid,
// Hi 0.6, Drive, Input and Output at the top, "warm", speaker off.

#include "Context.h"
#include "Scenarios.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace kyxvalidate {

using namespace gravelmor::host;

namespace {

constexpr int TextBuffer = 512;

// The search samples settings, so the loudest setting may lie between them: a chunk may come
// out this much louder than the loudest measured before it counts as beyond the ranges.
constexpr double LoudnessAllowanceDb = 6.0;
constexpr int LoudnessBlock = 4096;
// Three blocks to settle (a module may fade in, as GravelmorKyx does over 0.2 s), two measured.
constexpr int SettleBlocks = 3;
constexpr int MeasuredBlocks = 2;

// Reads the name of the current program. The buffer starts zeroed, and strnlen keeps the read
// inside it even if no terminator was written.
std::string programName(Effect& e) {
    char name[TextBuffer] = {};
    e.dispatch(OpGetProgramName, 0, 0, name);
    return std::string(name, strnlen(name, sizeof name));
}

// Renames the current program. The text is copied because dispatch gets a writable pointer, and
// the terminator is added by hand since the vector holds just the characters.
void setProgramName(Effect& e, const std::string& name) {
    std::vector<char> text(name.begin(), name.end());
    text.push_back('\0');
    e.dispatch(OpSetProgramName, 0, 0, text.data());
}

// Describes a mismatch for failure messages. Sizes are compared first, so chunks of 120 and 118
// bytes give "120 bytes against 118" without a look at their contents.
std::string firstDifference(const std::vector<std::uint8_t>& a,
                            const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size()) {
        return std::to_string(a.size()) + " bytes against " + std::to_string(b.size());
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return "first difference at byte " + std::to_string(i) + " of " +
                   std::to_string(a.size());
        }
    }
    return "equal";
}

std::vector<float> parameters(Effect& e) {
    std::vector<float> v;
    for (int i = 0; i < e.parameters(); ++i) {
        v.push_back(e.getParameter(i));
    }
    return v;
}

// The index is written only when two values differ. If just the lengths differ, the result is
// false and the index keeps what the caller put there, so callers set it to 0 first. NaN never
// equals itself and counts as a difference.
bool sameParameters(const std::vector<float>& a, const std::vector<float>& b, int& index) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (!(a[i] == b[i])) {
            index = static_cast<int>(i);
            return false;
        }
    }
    return a.size() == b.size();
}

// For both chunk kinds, asks one instance twice before involving a second one. This separates a
// chunk that varies from call to call from one that is changed by being loaded.
void freshRoundTrip(Context& c) {
    for (bool preset : {false, true}) {
        const char* kind = preset ? "program" : "bank";
        auto a = c.instantiate();
        const auto first = a->getChunk(preset);
        const auto again = a->getChunk(preset);
        c.addCases();
        if (first != again) {
            c.fail("two %s chunks of one untouched instance differ: %s", kind,
                   firstDifference(first, again).c_str());
        }
        auto b = c.instantiate();
        b->setChunk(first, preset);
        const auto second = b->getChunk(preset);
        c.addCases();
        if (first != second) {
            c.fail("fresh instance -> %s chunk -> another instance -> chunk: %s", kind,
                   firstDifference(first, second).c_str());
        }
    }
}

// Instance a supplies each program and instance b receives it. Both stay alive through the whole
// loop, so anything b wrongly keeps from an earlier program can show up in a later comparison.
void programRoundTrips(Context& c) {
    auto a = c.instantiate();
    auto b = c.instantiate();
    const int programs = a->programs();
    for (int p = 0; p < programs; ++p) {
        a->setProgram(p);
        c.addCases();
        if (a->getProgram() != p) {
            c.fail("OpSetProgram(%d) then OpGetProgram answers %d", p, a->getProgram());
            // The remaining checks would read some other program, so they are skipped for this
            // number.
            continue;
        }
        const auto values = parameters(*a);
        const auto chunk = a->getChunk(true);
        // The receiver selects the same program before it takes the chunk, so both instances stand
        // on the same number when they are compared.
        b->setProgram(p);
        b->setChunk(chunk, true);
        int index = 0;
        c.addCases();
        if (!sameParameters(values, parameters(*b), index)) {
            c.fail("program %d: after its chunk is loaded into another instance parameter %d "
                   "reads %g instead of %g",
                   p, index, static_cast<double>(b->getParameter(index)),
                   static_cast<double>(values[static_cast<std::size_t>(index)]));
        }
        // Comparing bytes also covers whatever the chunk holds besides the parameter values.
        if (b->getChunk(true) != chunk) {
            c.fail("program %d: its chunk loaded into another instance comes back different: %s", p,
                   firstDifference(chunk, b->getChunk(true)).c_str());
        }
    }
    // Numbers outside the bank change nothing.
    if (programs > 0) {
        // Selecting the last program first gives each wrong number a known program that must stay
        // current. With 16 programs that is 15, and the numbers tried are -1, 16, 17 and
        // 1073741824.
        a->setProgram(programs - 1);
        for (int wrong : {-1, programs, programs + 1, 1 << 30}) {
            a->setProgram(wrong);
            c.addCases();
            if (a->getProgram() != programs - 1) {
                c.fail("OpSetProgram(%d) with %d programs made the current program %d", wrong,
                       programs, a->getProgram());
            }
        }
    }
}

// Random values and names in several programs; the bank carries them all to another instance.
std::vector<std::uint8_t> editedBankRoundTrip(Context& c) {
    auto a = c.instantiate();
    const int programs = a->programs();
    const int params = a->parameters();
    std::vector<std::vector<float>> values;
    std::vector<std::string> names;
    // A module that reports no programs still has its parameters edited once, so the bank that is
    // returned holds changed values.
    for (int p = 0; p < std::max(programs, 1); ++p) {
        if (programs > 0) {
            a->setProgram(p);
        }
        for (int i = 0; i < params; ++i) {
            a->setParameter(i, static_cast<float>(c.uniform(0.0, 1.0)));
        }
        const std::string name = "Edited " + std::to_string(c.uniformInt(0, 99999));
        setProgramName(*a, name);
        // Values and the name are read back from the module rather than taken as sent. A module
        // that rounds a value or shortens a name is thus held to what it stored, not to what it
        // was given.
        values.push_back(parameters(*a));
        names.push_back(programName(*a));
    }
    if (programs > 0) {
        // The bank is taken with program 0 current, not with the one edited last.
        a->setProgram(0);
    }
    const auto bank = a->getChunk(false);
    auto b = c.instantiate();
    b->setChunk(bank, false);
    c.addCases();
    if (b->getChunk(false) != bank) {
        c.fail("an edited bank loaded into another instance comes back different: %s",
               firstDifference(bank, b->getChunk(false)).c_str());
    }
    for (int p = 0; p < programs; ++p) {
        b->setProgram(p);
        int index = 0;
        c.addCases();
        if (!sameParameters(values[static_cast<std::size_t>(p)], parameters(*b), index)) {
            c.fail("edited program %d: after the bank round trip parameter %d reads %g instead "
                   "of %g",
                   p, index, static_cast<double>(b->getParameter(index)),
                   static_cast<double>(
                       values[static_cast<std::size_t>(p)][static_cast<std::size_t>(index)]));
        }
        if (programName(*b) != names[static_cast<std::size_t>(p)]) {
            c.fail("edited program %d: after the bank round trip its name is '%s', not '%s'", p,
                   programName(*b).c_str(), names[static_cast<std::size_t>(p)].c_str());
        }
    }
    // The truncation and random-byte checks use this bank as their valid chunk.
    return bank;
}

// A chunk that damaged nothing for good: the valid one loads and comes back unchanged.
void checkRecovers(Context& c, Effect& e, const std::vector<std::uint8_t>& valid, bool preset,
                   const char* after) {
    e.setChunk(valid, preset);
    c.addCases();
    if (e.getChunk(preset) != valid) {
        c.fail("after %s a valid chunk no longer round-trips: %s", after,
               firstDifference(valid, e.getChunk(preset)).c_str());
    }
}

// One instance takes all the cut chunks, shortest first, so harm left by one of them can still
// surface at a later length. The full length is not among them, since k stops at n - 1.
void truncations(Context& c, const std::vector<std::uint8_t>& valid, bool preset) {
    auto e = c.instantiate();
    e->configure(44100.0f, 64);
    const int n = static_cast<int>(valid.size());
    // Every length at full strictness; below, the short ones and a seeded sample of the rest.
    const int sampled = c.strictness() >= 10 ? n : std::min(n, c.scaled(n, 16));
    std::vector<int> lengths;
    for (int k = 0; k < n; ++k) {
        // Lengths below 16 are always kept; a longer one is kept with a chance of sampled / n.
        // With n = 1000 and sampled = 50, that is the 16 short ones plus about 49 of the other
        // 984.
        if (sampled == n || k < 16 || c.uniformInt(0, n - 1) < sampled) {
            lengths.push_back(k);
        }
    }
    const char* kind = preset ? "program" : "bank";
    char what[96];
    for (int length : lengths) {
        // The copy is exactly as long as the length announced to the module, so a read that trusts
        // a size field inside the chunk runs over its end.
        FencedBytes prefix(valid.data(), static_cast<std::size_t>(length));
        // The empty chunk is passed as a null pointer with length 0.
        e->setChunk(length == 0 ? nullptr : prefix.data(), length, preset);
        c.addCases();
        std::snprintf(what, sizeof what, "a %s chunk cut to %d of %d bytes", kind, length, n);
        // An instance that is no longer usable would fail for every later length too, so the first
        // such case ends the run.
        if (!checkUsable(c, *e, what)) {
            return;
        }
    }
    std::snprintf(what, sizeof what, "%zu truncated %s chunks", lengths.size(), kind);
    // Recovery is tested once, after all lengths, whereas usability is tested after each.
    checkRecovers(c, *e, valid, preset, what);
}

// Rounded to a tenth, and never "-0.0".
double decibels(double level) {
    return std::round(200.0 * std::log10(std::max(level, 1e-12))) / 10.0 + 0.0;
}

// The loudest sample the instance gives for a -6 dBFS 110 Hz sine on every input, once it has
// settled; infinite for a sample that is no number.
double loudestLevel(Effect& e) {
    AudioBuffers in(e.inputs(), LoudnessBlock);
    AudioBuffers out(e.outputs(), LoudnessBlock);
    double loudest = 0.0;
    for (int block = 0; block < SettleBlocks + MeasuredBlocks; ++block) {
        for (int i = 0; i < LoudnessBlock; ++i) {
            const double t = double(block * LoudnessBlock + i) / 44100.0;
            const auto v =
                static_cast<float>(0.5 * std::sin(2.0 * 3.14159265358979323846 * 110.0 * t));
            for (int ch = 0; ch < in.channels(); ++ch) {
                in.channel(ch)[i] = v;
            }
        }
        out.fill(0.0f);
        e.processReplace(in.pointers(), out.pointers(), LoudnessBlock);
        const double p = peak(out, LoudnessBlock);
        if (std::isnan(p)) {
            return INFINITY;
        }
        if (block >= SettleBlocks) {
            loudest = std::max(loudest, p);
        }
    }
    return loudest;
}

// The loudest level in-range settings reach: every corner of the parameters' ranges (a seeded
// sample of them for more than eight parameters) and seeded settings between them.
double loudestInRange(Context& c) {
    auto e = c.instantiate();
    e->configure(44100.0f, LoudnessBlock);
    const int params = e->parameters();
    std::vector<std::vector<float>> settings;
    const int corners = params <= 8 ? 1 << params : c.scaled(256, 32);
    for (int k = 0; k < corners; ++k) {
        std::vector<float> s(static_cast<std::size_t>(params));
        for (int i = 0; i < params; ++i) {
            s[static_cast<std::size_t>(i)] =
                params <= 8 ? float((k >> i) & 1) : float(c.uniformInt(0, 1));
        }
        settings.push_back(s);
    }
    for (int k = c.scaled(256, 32); k > 0; --k) {
        std::vector<float> s(static_cast<std::size_t>(params));
        for (float& v : s) {
            v = static_cast<float>(c.uniform(0.0, 1.0));
        }
        settings.push_back(s);
    }
    double loudest = 0.0;
    for (const auto& s : settings) {
        for (int i = 0; i < params; ++i) {
            e->setParameter(i, s[static_cast<std::size_t>(i)]);
        }
        loudest = std::max(loudest, loudestLevel(*e));
    }
    return loudest;
}

// Checks the level after a chunk against the bound; answers the level.
double checkLoudness(Context& c, Effect& e, double bound, const char* after) {
    const double level = loudestLevel(e);
    c.addCases();
    if (level > bound) {
        c.fail("after %s a -6 dBFS sine comes out at %+.1f dBFS, louder than any in-range "
               "setting plays it (%+.1f dBFS, %+.0f dB allowed)",
               after, decibels(level), decibels(bound / std::pow(10.0, LoudnessAllowanceDb / 20.0)),
               LoudnessAllowanceDb);
    }
    return level;
}

// A valid chunk with every 4-byte word replaced by one big-endian float: where the values lie,
// they become that number.
std::vector<std::uint8_t> everyWord(const std::vector<std::uint8_t>& valid, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    std::vector<std::uint8_t> chunk = valid;
    for (std::size_t at = 0; at + 4 <= chunk.size(); at += 4) {
        for (std::size_t b = 0; b < 4; ++b) {
            chunk[at + b] = static_cast<std::uint8_t>(bits >> (24 - 8 * b));
        }
    }
    return chunk;
}

// Chunks of huge, NaN and infinite values: survived, and no louder than the ranges allow.
double hostileValues(Context& c, const std::vector<std::uint8_t>& validBank,
                     const std::vector<std::uint8_t>& validProgram, double bound) {
    auto e = c.instantiate();
    e->configure(44100.0f, LoudnessBlock);
    double loudest = 0.0;
    const float values[] = {1e30f, -1e30f, 3.4e38f, -3.4e38f, 1.5f, NAN, INFINITY, -INFINITY};
    for (float v : values) {
        for (bool preset : {false, true}) {
            const auto chunk = everyWord(preset ? validProgram : validBank, v);
            FencedBytes fenced(chunk.data(), chunk.size());
            e->setChunk(fenced.data(), static_cast<std::intptr_t>(fenced.size()), preset);
            char what[64];
            std::snprintf(what, sizeof what, "a %s chunk of words %g", preset ? "program" : "bank",
                          static_cast<double>(v));
            if (!checkUsable(c, *e, what)) {
                return loudest;
            }
            loudest = std::max(loudest, checkLoudness(c, *e, bound, what));
        }
    }
    return loudest;
}

double randomBytes(Context& c, const std::vector<std::uint8_t>& validBank,
                   const std::vector<std::uint8_t>& validProgram, double bound) {
    auto e = c.instantiate();
    e->configure(44100.0f, LoudnessBlock);
    constexpr std::size_t Size = 1u << 20;
    std::vector<std::uint8_t> noise(Size);
    double loudest = 0.0;
    for (int round = 0; round < 3; ++round) {
        for (auto& b : noise) {
            b = static_cast<std::uint8_t>(c.rng()());
        }
        for (bool preset : {false, true}) {
            FencedBytes fenced(noise.data(), noise.size());
            e->setChunk(fenced.data(), static_cast<std::intptr_t>(fenced.size()), preset);
            c.addCases();
            char what[64];
            std::snprintf(what, sizeof what, "1 MiB of random bytes as a %s chunk",
                          preset ? "program" : "bank");
            if (!checkUsable(c, *e, what)) {
                return loudest;
            }
            loudest = std::max(loudest, checkLoudness(c, *e, bound, what));
            checkRecovers(c, *e, preset ? validProgram : validBank, preset, what);
        }
    }
    return loudest;
}

} // namespace

void runState(Context& c) {
    {
        auto probe = c.instantiate();
        if (!probe->hasChunks()) {
            // Without chunk state there are only programs and parameters to carry.
            programRoundTrips(c);
            c.setSummary("no chunk state (flag 0x20 clear): programs only");
            return;
        }
    }
    freshRoundTrip(c);
    programRoundTrips(c);
    const auto bank = editedBankRoundTrip(c);
    std::vector<std::uint8_t> program;
    {
        auto e = c.instantiate();
        e->setChunk(bank, false);
        program = e->getChunk(true);
    }
    if (c.failed()) {
        return;
    }
    truncations(c, bank, false);
    truncations(c, program, true);
    const double inRange = loudestInRange(c);
    const double bound = inRange * std::pow(10.0, LoudnessAllowanceDb / 20.0);
    // One after the other: the random bytes' seeds follow the values' cases.
    double hostile = hostileValues(c, bank, program, bound);
    hostile = std::max(hostile, randomBytes(c, bank, program, bound));
    char loudness[160];
    std::snprintf(loudness, sizeof loudness,
                  "; a -6 dBFS sine: in-range settings up to %+.1f dBFS, hostile chunks up to "
                  "%+.1f dBFS",
                  decibels(inRange), decibels(hostile));
    c.setSummary("chunks of " + std::to_string(bank.size()) + " and " +
                 std::to_string(program.size()) + " bytes" + loudness);
}

} // namespace kyxvalidate
