/*
 * Turns the words of the command line into an Options value and, for a scenario's child process,
 * turns such a value back into words. Parsing walks the arguments once from left to right: an
 * option takes the words it needs, and a word that belongs to no option is collected as the
 * module. Scenario names are checked against findScenario while they are read. The child's
 * arguments are written in the form the parser reads, so a change to how an option is spelled or
 * formatted has to be made on both sides. Input that breaks a rule ends parsing with a UsageError.
 */
#include "Options.h"

#include "Scenarios.h"

#include <cerrno>
#include <cstdlib>

namespace kyxvalidate {

namespace {

// errno is cleared first because strtoull sets it on overflow but does not reset it on success.
// "12x" and "0x10" fail because parsing stops at the 'x'; an empty text needs its own test, as it
// would otherwise read as 0. A leading '-' is refused by hand: strtoull accepts it and wraps -1 to
// the largest value.
std::uint64_t parseUnsigned(const std::string& option, const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    if (text.empty() || text[0] == '-' || *end != '\0' || errno != 0) {
        throw UsageError(option + " needs a non-negative whole number, not '" + text + "'");
    }
    return value;
}

// Empty pieces are dropped: in "load,,state" the second comma sits right at start, so nothing is
// pushed for it and the result is load and state. A list such as "," gives no names at all.
std::vector<std::string> splitNames(const std::string& list) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = list.find(',', start);
        const std::size_t end = comma == std::string::npos ? list.size() : comma;
        if (end > start) {
            names.push_back(list.substr(start, end - start));
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return names;
}

} // namespace

// The defaults and scenario names are written out by hand here, so they have to be kept in step
// with the initialisers in Options and the names findScenario accepts.
const char* usageText() {
    return "usage: kyx-validate [--seed N] [--only NAME...] [--strictness 1..10]\n"
           "                    [--report FILE.json] [--fuzz-log FILE] [--hang-seconds S]\n"
           "                    [--split-tolerance DB] MODULE\n"
           "\n"
           "Loads the Kyx module file MODULE as a host does and runs each scenario in a child\n"
           "process of its own; prints one line per scenario: its name, PASS, WARN, SKIP or\n"
           "FAIL, and the reason. Exits with 1 when a scenario fails, 2 on a usage error.\n"
           "\n"
           "  --seed N          seed of every random choice (default 1); a run is reproducible\n"
           "  --only NAME...    run only these scenarios (names, or comma-separated)\n"
           "  --strictness L    1 (quick) .. 10 (full): how many cases each scenario runs\n"
           "  --report FILE     write the figures of the run as JSON\n"
           "  --fuzz-log FILE   a fuzzer's log whose executions the report counts (repeatable)\n"
           "  --hang-seconds S  a scenario making no call for S seconds is stopped (default 10)\n"
           "  --split-tolerance DB\n"
           "                    the module's documented bound for differences between block\n"
           "                    splits, in dB relative to the output peak (default: none)\n"
           "\n"
           "Scenarios:\n"
           "  load format-matrix silence-denormals block-split state strings concurrency\n"
           "  realtime editor determinism\n";
}

Options parseOptions(const std::vector<std::string>& args) {
    Options o;
    // Moves the loop's index onto the value, so that the loop's own ++i then steps past it. The
    // reference a was bound before that and still names the option.
    auto value = [&](std::size_t& i) -> const std::string& {
        if (i + 1 >= args.size()) {
            throw UsageError(args[i] + " needs a value");
        }
        return args[++i];
    };
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--seed") {
            o.seed = parseUnsigned(a, value(i));
        } else if (a == "--strictness") {
            const std::uint64_t level = parseUnsigned(a, value(i));
            // Checked before the cast to int: 4294967297 would otherwise narrow to 1 and pass.
            if (level < 1 || level > 10) {
                throw UsageError("--strictness is 1..10");
            }
            o.strictness = static_cast<int>(level);
        } else if (a == "--report") {
            o.reportPath = value(i);
        } else if (a == "--fuzz-log") {
            o.fuzzLogs.push_back(value(i));
        } else if (a == "--hang-seconds") {
            const std::uint64_t s = parseUnsigned(a, value(i));
            if (s < 1) {
                throw UsageError("--hang-seconds is at least 1");
            }
            o.hangSeconds = static_cast<double>(s);
        } else if (a == "--split-tolerance") {
            const std::string& text = value(i);
            // Clears a level given earlier on the line; childArguments also writes this word when
            // no level is set.
            if (text == "none") {
                o.splitToleranceDb.reset();
                continue;
            }
            char* end = nullptr;
            const double db = std::strtod(text.c_str(), &end);
            // Written as !(db <= 0.0) so that "nan" is refused too; db > 0.0 would let it through.
            if (text.empty() || *end != '\0' || !(db <= 0.0) || db < -200.0) {
                throw UsageError("--split-tolerance needs a level in dB from -200 to 0, not '" +
                                 text + "'");
            }
            o.splitToleranceDb = db;
        } else if (a == "--only") {
            // Names (or comma-separated lists of them) follow until an option or the module.
            const std::size_t first = o.only.size();
            // Looks one word ahead and steps onto it only once it is accepted, so the module is
            // left for the outer loop. In "--only load state my.kyx --seed 3", load and state are
            // taken, and my.kyx ends the list.
            while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0) {
                const std::vector<std::string> names = splitNames(args[i + 1]);
                bool known = !names.empty();
                for (const auto& n : names) {
                    known = known && findScenario(n) != nullptr;
                }
                // An unknown word is the module only when nothing but options follows it.
                const bool lastWord = i + 2 >= args.size() || args[i + 2].rfind("--", 0) == 0;
                if (!known) {
                    // A word with a comma is read as a list and cannot be the module, so
                    // "load,nosuch" throws even in last place.
                    if (args[i + 1].find(',') != std::string::npos || !lastWord) {
                        throw UsageError("unknown scenario in --only: '" + args[i + 1] + "'");
                    }
                    break;
                }
                o.only.insert(o.only.end(), names.begin(), names.end());
                ++i;
            }
            // Compared with the count before this option, since an earlier --only may already have
            // filled the list.
            if (o.only.size() == first) {
                throw UsageError("--only needs at least one scenario name");
            }
        } else if (a == "--child") {
            o.childScenario = value(i);
        } else if (a == "--status-fd") {
            o.statusToken = static_cast<std::uintptr_t>(parseUnsigned(a, value(i)));
        } else if (a.rfind("--", 0) == 0) {
            throw UsageError("unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    // Help needs no MODULE, but the whole line has been parsed by now, so a bad option beside
    // --help still throws.
    if (o.help) {
        return o;
    }
    if (positional.size() != 1) {
        throw UsageError(positional.empty() ? "no MODULE given" : "more than one MODULE given");
    }
    o.modulePath = positional[0];
    return o;
}

// --only, --report and --fuzz-log are not passed on. hangSeconds goes through long because
// std::to_string(10.0) gives "10.000000", which parseUnsigned refuses at the point; a tolerance
// may keep its decimals, as it is read with strtod.
std::vector<std::string> childArguments(const Options& o, const std::string& scenario,
                                        std::uintptr_t statusToken) {
    return {"--child",
            scenario,
            "--status-fd",
            std::to_string(statusToken),
            "--seed",
            std::to_string(o.seed),
            "--strictness",
            std::to_string(o.strictness),
            "--hang-seconds",
            std::to_string(static_cast<long>(o.hangSeconds)),
            "--split-tolerance",
            o.splitToleranceDb ? std::to_string(*o.splitToleranceDb) : "none",
            o.modulePath};
}

} // namespace kyxvalidate
