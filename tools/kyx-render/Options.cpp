/*
 * Turns the command line into one Options value or refuses it with a UsageError. parseOptions goes
 * through the arguments once, converting and range-checking values as it meets them and setting
 * bare file names aside. Once the options are known it decides what those names mean, for a batch
 * or for a single file, and then rejects combinations that contradict each other. Program and
 * parameter names stay plain text here, because only the loaded module can resolve them. The help
 * text at the end states the same limits and defaults by hand.
 */
#include "Options.h"

#include "kyxhost/Arguments.h"
#include "kyxhost/Png.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace kyxrender {

using kyxhost::Arguments;

namespace {

// Bounds the render buffers as well: at this size render() allocates 65536 + 65536 = 131072 frames
// per channel. The help text writes the number out, so a change here has to be made there too.
constexpr int MaxBlockSize = 65536;

// The option's value as a whole number from min to max; refused as "OPTION wants WANTS".
long long integerValue(Arguments& args, const char* option, long long min, long long max,
                       const std::string& wants) {
    const std::string v = args.value();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error left there
    // would refuse a good number.
    errno = 0;
    const long long n = std::strtoll(v.c_str(), &end, 10);
    // Refuses in turn an overflowing number, text with no digits ("abc" or an empty value),
    // trailing characters ("12x" stops at the x) and a number outside the range. strtoll itself
    // skips leading blanks and takes a sign, so "+12" passes as 12.
    if (errno != 0 || end == v.c_str() || *end != '\0' || n < min || n > max) {
        throw UsageError(std::string(option) + " wants " + wants + ", got '" + v + "'");
    }
    return n;
}

// Splits at the first '=', so the value may itself contain one: "Style=a=b" gives the name "Style"
// and the text "a=b". `option` serves the error messages only.
Setting parseSetting(const std::string& option, const std::string& arg, Setting::Kind kind) {
    const auto eq = arg.find('=');
    // A missing '=' and an empty name are refused, but an empty Text value is not: "Style=" yields
    // an empty text.
    if (eq == std::string::npos || eq == 0) {
        throw UsageError(option + " wants NAME=VALUE, got '" + arg + "'");
    }
    Setting s;
    s.kind = kind;
    s.name = arg.substr(0, eq);
    s.text = arg.substr(eq + 1);
    // Only a normalised value has a range known without the module; a Text setting goes on
    // unchecked and keeps `value` at 0.
    if (kind == Setting::Kind::Normalised) {
        double v = 0.0;
        if (!kyxhost::parseDecimal(s.text, v) || v < 0.0 || v > 1.0) {
            throw UsageError(option + " " + s.name + " wants a number from 0 to 1, got '" + s.text +
                             "'");
        }
        s.value = static_cast<float>(v);
    }
    return s;
}

// "A,B,C" into its names; "all" is every program.
void parsePrograms(const std::string& text, Options& o) {
    if (text == "all") {
        o.allPrograms = true;
        return;
    }
    std::size_t at = 0;
    for (;;) {
        const auto comma = text.find(',', at);
        // With "Lead,Bass" the first pass takes substr(0, 4), "Lead", and moves `at` to 5; the
        // second finds no comma, and npos as the length takes the rest, "Bass".
        const std::string name = text.substr(at, comma == std::string::npos ? comma : comma - at);
        // Catches ",A", "A,,B" and "A," alike. After a trailing comma `at` equals the text's size,
        // where substr still returns an empty string instead of throwing.
        if (name.empty()) {
            throw UsageError(
                "--programs wants numbers or names separated by commas, or all, got '" + text +
                "'");
        }
        o.programs.push_back(name);
        if (comma == std::string::npos) {
            return;
        }
        at = comma + 1;
    }
}

// Matches the lower-case spellings exactly. SampleFormat::Default has no spelling here, so Options
// keeps it only when --format was not given.
SampleFormat parseFormat(const std::string& text) {
    if (text == "pcm16") {
        return SampleFormat::Pcm16;
    }
    if (text == "pcm24") {
        return SampleFormat::Pcm24;
    }
    if (text == "float") {
        return SampleFormat::Float;
    }
    throw UsageError("--format wants pcm16, pcm24 or float, got '" + text + "'");
}

} // namespace

Options parseOptions(int argc, const char* const* argv) {
    Options o;
    // Bare arguments wait here because --demo or --output-dir, which change their meaning, may
    // come after them.
    std::vector<std::string> positional;

    Arguments args(argc, argv);
    while (args.next()) {
        if (!args.isOption()) {
            positional.push_back(args.argument());
            continue;
        }
        const std::string& name = args.name();

        if (name == "-h" || name == "--help") {
            args.flag(o.help);
        } else if (name == "--demo") {
            args.flag(o.demo);
        } else if (name == "--dry") {
            args.flag(o.dry);
        } else if (name == "--list") {
            args.flag(o.list);
        } else if (name == "-q" || name == "--quiet") {
            args.flag(o.quiet);
        } else if (name == "--accumulate") {
            args.flag(o.accumulate);
        } else if (name == "--mono-out") {
            args.flag(o.monoOut);
        } else if (name == "--module") {
            o.module = args.nonEmptyValue("a path");
        } else if (name == "--block-size") {
            o.blockSize = static_cast<int>(
                integerValue(args, "--block-size", 1, MaxBlockSize,
                             "a whole number from 1 to " + std::to_string(MaxBlockSize)));
        } else if (name == "--random-blocks") {
            // Read as long long because the top seed, 4294967295, does not fit a 32-bit int. The
            // field is optional, so seed 0 is a real seed and differs from no --random-blocks at
            // all.
            o.randomSeed = static_cast<std::uint32_t>(integerValue(
                args, "--random-blocks", 0, 0xFFFFFFFFll, "a seed from 0 to 4294967295"));
        } else if (name == "--program") {
            o.program = args.nonEmptyValue("a number or a name");
        } else if (name == "--set") {
            o.settings.push_back(parseSetting(name, args.value(), Setting::Kind::Text));
        } else if (name == "--set-normalised" || name == "--set-normalized") {
            // The fixed spelling makes errors name --set-normalised whichever of the two was
            // typed.
            o.settings.push_back(
                parseSetting("--set-normalised", args.value(), Setting::Kind::Normalised));
        } else if (name == "--load-program") {
            o.loadProgram = args.value();
        } else if (name == "--load-bank") {
            o.loadBank = args.value();
        } else if (name == "--save-program") {
            o.saveProgram = args.value();
        } else if (name == "--save-bank") {
            o.saveBank = args.value();
        } else if (name == "--snapshot") {
            o.snapshot = args.nonEmptyValue("a PNG file");
            kyxhost::requirePngName("--snapshot", o.snapshot);
        } else if (name == "--scale") {
            o.scale = kyxhost::parseScale(args.value());
        } else if (name == "--format") {
            o.format = parseFormat(args.value());
        } else if (name == "--output-dir") {
            // An empty folder name has to be refused: batch() tests just this string, and an empty
            // one would read as single-file mode.
            o.outputDir = args.nonEmptyValue("a folder");
        } else if (name == "--jobs" || name == "-j") {
            o.jobs = static_cast<int>(integerValue(
                args, "--jobs", 1, MaxJobs, "a whole number from 1 to " + std::to_string(MaxJobs)));
        } else if (name == "--programs") {
            parsePrograms(args.nonEmptyValue("program numbers or names, or all"), o);
        } else if (name == "--ext") {
            std::string v = args.nonEmptyValue("an extension");
            // ".wav" and "wav" both end up as "wav". Indexing v[0] relies on the value being
            // non-empty.
            o.extension = v[0] == '.' ? v.substr(1) : v;
            // A lone "." is empty by now, and a slash or backslash would turn the end of an
            // output's name into a path. The message quotes the value as typed, dot included.
            if (o.extension.empty() || o.extension.find_first_of("/\\") != std::string::npos) {
                throw UsageError("--ext wants an extension such as wav or flac, got '" + v + "'");
            }
        } else {
            args.unknown();
        }
    }

    // Help comes before the checks on combinations, so -h works without file names. A bad option
    // value met in the loop has already thrown by then.
    if (o.help) {
        return o;
    }

    // True when there is work that needs no OUTPUT; it does not rule out a render, which may be
    // asked for along with it.
    const bool queriesOnly =
        o.list || !o.saveProgram.empty() || !o.saveBank.empty() || !o.snapshot.empty();
    const bool manyPrograms = o.allPrograms || !o.programs.empty();
    if (o.batch()) {
        if (positional.empty()) {
            throw UsageError("--output-dir needs at least one INPUT");
        }
        if (o.demo || o.dry || queriesOnly) {
            throw UsageError("--output-dir renders INPUT files through the module; --demo, --dry, "
                             "--list, the saves and --snapshot work on one file");
        }
        if (manyPrograms && (o.program || !o.loadProgram.empty())) {
            throw UsageError("--programs chooses the programs itself: leave out --program and "
                             "--load-program");
        }
        o.inputs = std::move(positional);
        return o;
    }
    if (o.jobs || manyPrograms || !o.extension.empty()) {
        throw UsageError("--jobs, --programs and --ext belong to batch rendering: give "
                         "--output-dir DIR");
    }
    // With --demo a single name is the OUTPUT, not the INPUT, and --demo --list may have none.
    if (o.demo) {
        if (positional.size() > 1) {
            throw UsageError("--demo takes only OUTPUT, got " + std::to_string(positional.size()) +
                             " file names");
        }
        if (positional.size() == 1) {
            o.output = positional[0];
        } else if (!queriesOnly) {
            throw UsageError("--demo needs OUTPUT");
        }
    } else if (positional.size() == 2) {
        o.input = positional[0];
        o.output = positional[1];
    } else if (positional.size() == 1) {
        // One name is refused even beside a query: --list a.wav ends here instead of taking the
        // name as INPUT or OUTPUT.
        throw UsageError("missing OUTPUT after INPUT '" + positional[0] + "'");
    } else if (positional.size() > 2) {
        throw UsageError("too many file names: want INPUT OUTPUT");
    } else if (!queriesOnly) {
        throw UsageError("missing INPUT and OUTPUT");
    }
    // Two names can still include an empty INPUT, as in "" out.wav; the count alone does not show
    // that.
    if (o.input.empty() && !o.demo && o.renders()) {
        throw UsageError("missing INPUT");
    }

    // 1.0 is the default and stands for not given, so --scale 1 passes without --snapshot.
    if (o.scale != 1.0 && o.snapshot.empty()) {
        throw UsageError("--scale is the snapshot's: it needs --snapshot");
    }
    if (o.dry) {
        if (!o.renders()) {
            throw UsageError("--dry needs OUTPUT");
        }
        // --block-size, --format and --demo are absent from this list and remain usable with
        // --dry. `randomSeed` and `program` are tested for presence, so seed 0 is refused too.
        if (!o.module.empty() || o.program || !o.settings.empty() || !o.loadProgram.empty() ||
            !o.loadBank.empty() || !o.saveProgram.empty() || !o.saveBank.empty() || o.list ||
            !o.snapshot.empty() || o.accumulate || o.randomSeed || o.monoOut) {
            throw UsageError("--dry loads no module, so module options make no sense with it");
        }
    }
    return o;
}

// The text has static storage, so the caller frees nothing. Its figures are typed by hand: 65536
// and 1024 repeat MaxBlockSize and MaxJobs, 512 repeats the default in Options.
const char* helpText() {
    return R"(Usage: kyx-render [options] INPUT OUTPUT
       kyx-render [options] --output-dir DIR [--jobs N] [--programs A,B,...|all] INPUT...
       kyx-render [options] --demo OUTPUT
       kyx-render [options] --list | --save-program FILE | --save-bank FILE | --snapshot FILE

Runs an audio file through a Kyx effect module, as a host application would, and
writes the result. The module defaults to GravelmorKyx built beside this tool.

Files
  INPUT                  WAV, AIFF or FLAC (anything libsndfile reads), mono or stereo;
                         its sample rate is the module's sample rate
  OUTPUT                 format from the extension: .wav, .aif/.aiff, .flac, .caf, .au, .w64;
                         written beside its final name and renamed at the end, so a failed
                         render leaves no file behind
  --demo                 use a built-in input instead of INPUT: about ten seconds of a
                         plucked-string riff with a few chords, stereo, 44.1 kHz, peaks at -6 dBFS
  --format F             sample format of OUTPUT: pcm16, pcm24 or float
                         (default: 32-bit float; 24-bit for FLAC, which holds no floats)
  --dry                  write the input unprocessed, loading no module (hear the demo riff
                         itself, or convert a file)

Module
  --module PATH          load another Kyx module file
  --list                 print the module's vendor, programs and parameters (name, label,
                         current display text) after the settings below are applied
  --block-size N         largest block handed to the module, 1..65536 (default 512)
  --random-blocks SEED   vary each block's length between 1 and the block size, as hosts do,
                         from a fixed random seed
  --accumulate           use the accumulating process call on zeroed outputs instead of the
                         replacing one
  --mono-out             connect one output pin and write a mono file; a mono INPUT otherwise
                         becomes stereo (one input pin connected)

Settings (applied in this order, before processing)
  --load-bank FILE       restore all programs from a bank chunk (raw bytes, as --save-bank writes)
  --program N|NAME       select a program by number (from 0) or by name
  --load-program FILE    restore the current program from a program chunk
  --set NAME=TEXT        set a parameter through the module's text entry, as a user types it:
                         --set Drive=80 --set Style="fat drive"   (in command-line order);
                         a parameter of a few steps takes one of its own texts (any letter
                         case) or a step number from 0: --set Speaker=off, --set Speaker=0;
                         a number beyond the range is held at its end, which is said
  --set-normalised NAME=X
                         set a parameter to the normalised value X, 0..1
  --save-program FILE    write the current program's chunk bytes to FILE
  --save-bank FILE       write the bank chunk bytes to FILE
  --snapshot FILE.png    draw the module's editor with these settings into a PNG picture, to
                         see a preset; needs no display (on Linux the editor is drawn on a
                         private Xvfb that kyx-render starts itself)
                         (with no INPUT/OUTPUT, --list, the saves and the snapshot run without
                         rendering)
  --scale S              draw the snapshot S times as large (1 to 4), as on a screen of that
                         density

Many files
  --output-dir DIR       render every INPUT into DIR (made if missing), each by a module
                         instance of its own, as DIR/<input>.<ext> (<input>: the file's name
                         without folder and extension); the settings apply to every file
  -j, --jobs N           files rendered at once, 1..1024 (default: one per core)
  --programs A,B,...     render each INPUT through each of these programs (numbers from 0
                         or names), as DIR/<input>.<program>.<ext>; "all": every program.
                         <program> is the program's name with every character but letters,
                         digits, '-' and '_' written as '_'
  --ext EXT              the outputs' extension, and so their format (default: each
                         INPUT's own)
                         One progress bar for the whole run, one summary line per file and
                         one for the run. A file that fails is reported and the others go on;
                         the exit status is then 1. Two outputs of one name, or an output
                         that is one of the inputs, are refused before anything is rendered.

Other
  -q, --quiet            no progress bar and no summary lines
  -h, --help             this text

While rendering, a progress bar is shown on standard error when it is a terminal; at the
end one line gives the seconds rendered, the peak levels in and out in dBFS and the
real-time factor.

Exit status: 0 done, 1 error (one line on standard error, no output file left),
2 usage error.
)";
}

} // namespace kyxrender
