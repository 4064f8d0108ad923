/*
 * Turns the command line into an Options value, and an Options value back into the command line of
 * a child process. parseOptions walks the words with a single Arguments cursor, which it lends to
 * readScenarioNames for the variable-length list after --only. Bad input ends the parse with a
 * UsageError that carries the reason. childArguments writes text that parseOptions must be able to
 * read back, so a setting that a child needs has to be handled in both.
 */
#include "Options.h"

#include "Scenarios.h"
#include "kyxhost/Arguments.h"

#include <cerrno>
#include <cstdlib>

namespace kyxvalidate {

namespace {

std::uint64_t parseUnsigned(const std::string& option, const std::string& text) {
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would be taken for a failure here.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // "12x" stops at the x, so *end is not the terminator; 18446744073709551616 is one too large
    // and sets errno. "-1" is refused by its first character because strtoull would accept it and
    // wrap it to a huge value.
    if (text.empty() || text[0] == '-' || *end != '\0' || errno != 0) {
        throw UsageError(option + " needs a non-negative whole number, not '" + text + "'");
    }
    return value;
}

// Empty pieces are dropped: "load,,state," gives load and state. A word of commas alone gives an
// empty list, which readScenarioNames treats as unknown.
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

// rfind with position 0 can match only at the start, which makes this a prefix test. A missing
// word is not an option, so callers test for the end of the arguments themselves.
bool isOptionWord(const std::optional<std::string>& word) {
    return word && word->rfind("--", 0) == 0;
}

// --only's names (or comma-separated lists of them) follow until an option or the module.
void readScenarioNames(kyxhost::Arguments& args, std::vector<std::string>& only) {
    // An earlier --only may already have added names. Remembering the size lets the check at the
    // end count just this option's names, so "--only load --only" is still an error.
    const std::size_t first = only.size();
    // Words are only peeked at until they are accepted, so a word that turns out to be the module
    // stays in place for the loop in parseOptions.
    for (std::optional<std::string> word = args.peek(); word && !isOptionWord(word);
         word = args.peek()) {
        const std::vector<std::string> names = splitNames(*word);
        // One unknown name makes the whole comma-separated word unknown, and none of its names is
        // added.
        bool known = !names.empty();
        for (const auto& n : names) {
            known = known && findScenario(n) != nullptr;
        }
        if (!known) {
            // An unknown word is the module only when nothing but options follows it.
            const std::optional<std::string> after = args.peek(2);
            // In "--only load my.kyx" nothing follows my.kyx, so it is left as the module. In
            // "--only laod state my.kyx" the word laod is followed by state and is reported as a
            // misspelt scenario. A word with a comma is taken as a list of names, never as the
            // module.
            if (word->find(',') != std::string::npos || !(!after || isOptionWord(after))) {
                throw UsageError("unknown scenario in --only: '" + *word + "'");
            }
            break;
        }
        only.insert(only.end(), names.begin(), names.end());
        args.next();
    }
    if (only.size() == first) {
        throw UsageError("--only needs at least one scenario name");
    }
}

} // namespace

// The scenario names at the end are plain text, not derived from what findScenario knows, so a new
// scenario must be added here by hand. --child and --status-fd are not listed because the
// validator passes them itself, through childArguments.
const char* usageText() {
    return "usage: kyx-validate [--seed N] [--only NAME...] [--strictness 1..10]\n"
           "                    [--report FILE.json] [--fuzz-log FILE] [--hang-seconds S]\n"
           "                    [--split-tolerance DB|exact] MODULE\n"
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
           "  --split-tolerance DB|exact\n"
           "                    how far below the output's peak differences between block\n"
           "                    splits may reach (default -40, which designed block-wise\n"
           "                    behaviour stays within); exact: bit-identical output\n"
           "\n"
           "Scenarios:\n"
           "  load format-matrix silence-denormals block-split state strings concurrency\n"
           "  realtime editor determinism\n";
}

Options parseOptions(int argc, const char* const* argv) {
    Options o;
    std::vector<std::string> positional;
    kyxhost::Arguments args(argc, argv);
    while (args.next()) {
        if (!args.isOption()) {
            positional.push_back(args.argument());
            continue;
        }
        const std::string& a = args.name();
        if (a == "--help" || a == "-h") {
            args.flag(o.help);
        } else if (a == "--seed") {
            o.seed = parseUnsigned(a, args.value());
        } else if (a == "--strictness") {
            const std::uint64_t level = parseUnsigned(a, args.value());
            // The range is checked on the 64-bit value before it is narrowed: 4294967297 would
            // become 1 as a 32-bit int and pass.
            if (level < 1 || level > 10) {
                throw UsageError("--strictness is 1..10");
            }
            o.strictness = static_cast<int>(level);
        } else if (a == "--report") {
            o.reportPath = args.value();
        } else if (a == "--fuzz-log") {
            o.fuzzLogs.push_back(args.value());
        } else if (a == "--hang-seconds") {
            const std::uint64_t s = parseUnsigned(a, args.value());
            if (s < 1) {
                throw UsageError("--hang-seconds is at least 1");
            }
            o.hangSeconds = static_cast<double>(s);
        } else if (a == "--split-tolerance") {
            const std::string text = args.value();
            if (text == "exact") {
                // An unset tolerance means bit-identical output. The continue skips the numeric
                // parse, which would refuse the word.
                o.splitToleranceDb.reset();
                continue;
            }
            double db = 0.0;
            if (!kyxhost::parseDecimal(text, db) || db > 0.0 || db < -200.0) {
                throw UsageError("--split-tolerance needs a level in dB from -200 to 0, or "
                                 "exact, not '" +
                                 text + "'");
            }
            o.splitToleranceDb = db;
        } else if (a == "--only") {
            readScenarioNames(args, o.only);
        } else if (a == "--child") {
            o.childScenario = args.value();
        } else if (a == "--status-fd") {
            o.statusToken = static_cast<std::uintptr_t>(parseUnsigned(a, args.value()));
        } else {
            args.unknown();
        }
    }
    // Help returns before the MODULE check, so --help works alone. A bad option on the same line
    // still throws, since the loop has read every word by then.
    if (o.help) {
        return o;
    }
    if (positional.size() != 1) {
        throw UsageError(positional.empty() ? "no MODULE given" : "more than one MODULE given");
    }
    o.modulePath = positional[0];
    return o;
}

// The list of scenarios, the report path and the fuzz logs are not passed on: the child runs the
// one scenario named by --child.
std::vector<std::string> childArguments(const Options& o, const std::string& scenario,
                                        std::uintptr_t statusToken) {
    // Hang seconds go through long because to_string of a double gives "10.000000", which
    // parseUnsigned refuses. The tolerance may keep its decimals, as it is read as a decimal
    // number, and an unset one is written as the word that unsets it again.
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
            o.splitToleranceDb ? std::to_string(*o.splitToleranceDb) : "exact",
            o.modulePath};
}

} // namespace kyxvalidate
