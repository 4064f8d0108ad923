/*
 * Turns the command line into a ViewOptions and holds the text that explains it. parseOptions()
 * walks the arguments once and stores what each option says, then checks which options go
 * together; because those checks wait until the loop is done, options may come in any order. What
 * it refuses itself is thrown as a UsageError whose text names the option or argument at fault.
 * The help text is written by hand and nothing ties it to the parser, so a new option, range or
 * default has to be changed in both places.
 */
#include "ViewOptions.h"

#include "kyxhost/Arguments.h"
#include "kyxhost/Png.h"

namespace kyxview {

using kyxhost::Arguments;
using kyxhost::UsageError;

namespace {

// Splits at the first '=', so the text may contain more of them: "Style=a=b" gives the name
// "Style" and the text "a=b". "Drive=" passes with an empty text, which is left for later code to
// judge, while "=80" and "Drive" are refused because there is no name or no '='.
TextSetting parseSetting(const std::string& arg) {
    const auto eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) {
        throw UsageError("--set wants NAME=TEXT, got '" + arg + "'");
    }
    return TextSetting{arg.substr(0, eq), arg.substr(eq + 1)};
}

} // namespace

// An option with a single value keeps the last one given, whereas --set adds to a list. Seeing
// --help doesn't end the loop, so a mistake further along the line is still reported instead of
// the help.
ViewOptions parseOptions(int argc, const char* const* argv) {
    ViewOptions o;
    Arguments args(argc, argv);
    while (args.next()) {
        // There are no positional arguments: a file name without its option is refused rather than
        // ignored.
        if (!args.isOption()) {
            throw UsageError("unexpected argument '" + args.argument() + "'");
        }
        const std::string& name = args.name();

        if (name == "-h" || name == "--help") {
            args.flag(o.help);
        } else if (name == "--no-editor") {
            args.flag(o.noEditor);
        } else if (name == "--module") {
            o.module = args.nonEmptyValue("a path");
        } else if (name == "--program") {
            o.program = args.nonEmptyValue("a number or a name");
        } else if (name == "--load-bank") {
            o.loadBank = args.nonEmptyValue("a file");
        } else if (name == "--load-program") {
            o.loadProgram = args.nonEmptyValue("a file");
        } else if (name == "--set") {
            // Appended in command-line order, which the help text promises; for the same parameter
            // given twice, both entries are kept, the later one behind. The plain value() is
            // enough here because parseSetting() does its own checking.
            o.settings.push_back(parseSetting(args.value()));
        } else if (name == "--snapshot") {
            o.snapshot = args.nonEmptyValue("a PNG file");
            // Checked while parsing, so an unsuitable file name is refused before any drawing
            // starts.
            kyxhost::requirePngName("--snapshot", o.snapshot);
        } else if (name == "--scale") {
            o.scale = kyxhost::parseScale(args.value());
        } else if (name == "--knob-mode") {
            const std::string mode = args.value();
            // The comparison is exact, so "Linear" is refused. The numbers 0 and 2 are what the
            // rest of the program receives; 1 is never stored here, and without the option the
            // default from ViewOptions stands.
            if (mode == "circular") {
                o.knobMode = 0;
            } else if (mode == "linear") {
                o.knobMode = 2;
            } else {
                throw UsageError("--knob-mode wants circular or linear, got '" + mode + "'");
            }
        } else if (name == "--save-program") {
            o.saveProgram = args.nonEmptyValue("a file");
        } else if (name == "--jack") {
            args.flag(o.jack);
        } else if (name == "--connect") {
            args.flag(o.connect);
        } else if (name == "--server") {
            o.server = args.nonEmptyValue("a server name");
        } else if (name == "--name") {
            o.clientName = args.nonEmptyValue("a client name");
        } else if (name == "--play") {
            o.play = args.nonEmptyValue("a file");
        } else {
            args.unknown();
        }
    }
    // Returns before the combination checks, so "--help --connect" shows the help instead of
    // complaining that --jack is missing. A caller must therefore look at help first: the other
    // fields may not fit together.
    if (o.help) {
        return o;
    }
    // An empty string counts as not given. A new option that makes sense only with live audio
    // belongs in this condition and in the message below.
    const bool liveOption =
        o.connect || !o.server.empty() || !o.clientName.empty() || !o.play.empty();
    // "--play loop.wav" alone is refused here instead of opening a silent editor; with --jack
    // anywhere on the line it passes.
    if (!o.jack && liveOption) {
        throw UsageError("--connect, --server, --name and --play need --jack");
    }
    // Stands before the next check so that "--snapshot a.png --no-editor" gets the message about
    // the snapshot rather than "nothing to do".
    if (!o.snapshot.empty() && (o.jack || o.noEditor)) {
        throw UsageError("--snapshot draws the editor and ends: it takes neither --jack nor "
                         "--no-editor");
    }
    // With neither a window nor audio there would be nothing to run.
    if (o.noEditor && !o.jack) {
        throw UsageError("nothing to do: --no-editor needs --jack");
    }
    // What gets through is a snapshot, a window with or without JACK, or JACK without a window.
    // Options such as --scale, --knob-mode and --save-program are not checked against these.
    return o;
}

// The raw string literal keeps line breaks, quotes and backslashes as written, so its layout is
// what the user sees. A closing parenthesis directly followed by a double quote would end it
// early, so the text must not contain that pair. The pointer refers to static storage: it stays
// valid and must not be freed. The text already ends with a newline.
const char* helpText() {
    return R"(Usage: kyx-view [options]
       kyx-view --snapshot FILE.png [module options]
       kyx-view --jack [options]

Hosts a Kyx effect module's editor in a window of its own and, with --jack, plays live:
audio from a JACK server runs through the effect in real time. The module defaults to
GravelmorKyx built beside this tool.

Editor window
  The window is titled with the module's name and its program. A bar above the editor shows
  the program's name (click it for the module's programs), previous and next, and a menu
  with "Save program..." and "Load program..." (a file name is typed into the bar, Return
  takes it, Escape leaves it); with --jack it also shows the JACK state, sample rate, block
  size, DSP load and xruns. Keys: Page Up / Page Down the previous / next program, F2 the
  menu of programs, Ctrl+S save, Ctrl+O load. The bar follows program changes made from
  standard input or by the module; its own are printed as: program 6: Crazy Metal.
  Parameter changes the editor makes are printed on standard output as they arrive, as in:
  Drive = 62 % (parameter 3, 0.62); with the begin and end of each edit. Closing the window
  closes the editor and ends kyx-view with status 0.
  --snapshot FILE.png    draw the editor once, with the program and settings given, and write
                         its picture; needs no display (Linux: on a private Xvfb the tool
                         starts itself)
  --scale S              draw the editor S times as large (1 to 4; 1.5 and 2 for the usual
                         high-density screens), as a host tells it the window's scale; default
                         for the window: the desktop's (GDK_SCALE, QT_SCALE_FACTOR, or the X
                         resources' Xft.dpi against 96), for a snapshot 1
  --knob-mode circular|linear
                         how the editor's knobs follow a drag, as a host's preference tells
                         them: around the knob, or up/right to raise (default: linear)
  --save-program FILE    when the window closes, save the current program's chunk (as
                         kyx-render --save-program does; kyx-render --load-program reads it)

Live audio (JACK)
  --jack                 register a JACK client named after the module, with an input port
                         per module input (in_1, in_2) and two output ports (out_1, out_2);
                         sample rate and block size come from the server
  --connect              connect the inputs to the system capture ports and the outputs to the
                         system playback ports
  --server NAME          use the JACK server NAME instead of the default one
  --name NAME            the JACK client name (default: the module file's name)
  --play FILE            loop FILE (anything libsndfile reads, mono or stereo) through the effect
                         instead of the input ports; resampled to the server's rate if needed
  --no-editor            run without the editor window (for a headless box)

Module
  --module PATH          load another Kyx module file
  --load-bank FILE       restore all programs from a bank chunk (as kyx-render --save-bank
                         writes it) before the program is chosen
  --program N|NAME       start with a program, by number (from 0) or by name
  --load-program FILE    restore the current program from a program chunk
  --set NAME=TEXT        set a parameter through the module's text entry before audio starts:
                         --set Drive=80 --set Style="fat drive"   (in command-line order);
                         a parameter of a few steps takes one of its own texts (any letter
                         case) or a step number from 0, as in kyx-render

Commands on standard input, one per line, while audio runs (with --jack):
  set NAME=TEXT          set a parameter as a user types it (set Drive=80, set Style=woody);
                         the module reads the text and the value goes to the effect through its
                         parameter call, as an editor's would
  program N|NAME         switch to a program by number or name
  status                 print the status line now
  help                   list the commands
  quit                   stop and exit (as does Ctrl-C, or SIGTERM)
Each command answers one line on standard output ("Drive = 80 %", "program 3: Lead Drive",
or "error: ..."). The end of standard input ends nothing: kyx-view plays on.

Status (with --jack)
  The window's title and a status line on standard error give the JACK state, the sample
  rate, the block size, the DSP load JACK reports and the xrun count. The status line is
  refreshed in place about once a second on a terminal, otherwise printed when something
  other than the load changes. Each xrun is reported as well. When the server goes away the
  window stays open and says so in its title; closing it ends kyx-view.

Other
  -h, --help             this text

Exit status: 0 after the window is closed, quit or Ctrl-C; 1 when no JACK server runs, the
server went away (with a window: once it is closed) or the module fails; 2 usage error.
)";
}

} // namespace kyxview
