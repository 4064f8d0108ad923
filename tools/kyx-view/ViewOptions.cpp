#include "ViewOptions.h"

#include "Options.h"

namespace kyxview {

using kyxrender::UsageError;

namespace {

TextSetting parseSetting(const std::string& arg) {
    const auto eq = arg.find('=');
    if (eq == std::string::npos || eq == 0) {
        throw UsageError("--set wants NAME=TEXT, got '" + arg + "'");
    }
    return TextSetting{arg.substr(0, eq), arg.substr(eq + 1)};
}

} // namespace

ViewOptions parseOptions(int argc, const char* const* argv) {
    ViewOptions o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.size() < 2 || arg[0] != '-') {
            throw UsageError("unexpected argument '" + arg + "'");
        }
        // Both "--opt value" and "--opt=value".
        std::string name = arg;
        std::optional<std::string> inlineValue;
        if (arg.rfind("--", 0) == 0) {
            const auto eq = arg.find('=');
            if (eq != std::string::npos) {
                name = arg.substr(0, eq);
                inlineValue = arg.substr(eq + 1);
            }
        }
        auto value = [&]() -> std::string {
            if (inlineValue) {
                return *inlineValue;
            }
            if (i + 1 >= argc) {
                throw UsageError(name + " needs a value");
            }
            return argv[++i];
        };
        auto nonEmpty = [&](const char* what) {
            std::string v = value();
            if (v.empty()) {
                throw UsageError(name + " needs " + what);
            }
            return v;
        };
        auto flag = [&](bool& target) {
            if (inlineValue) {
                throw UsageError(name + " takes no value");
            }
            target = true;
        };

        if (name == "-h" || name == "--help") {
            flag(o.help);
        } else if (name == "--no-editor") {
            flag(o.noEditor);
        } else if (name == "--module") {
            o.module = nonEmpty("a path");
        } else if (name == "--program") {
            o.program = nonEmpty("a number or a name");
        } else if (name == "--set") {
            o.settings.push_back(parseSetting(value()));
        } else if (name == "--jack") {
            flag(o.jack);
        } else if (name == "--connect") {
            flag(o.connect);
        } else if (name == "--server") {
            o.server = nonEmpty("a server name");
        } else if (name == "--name") {
            o.clientName = nonEmpty("a client name");
        } else if (name == "--play") {
            o.play = nonEmpty("a file");
        } else {
            throw UsageError("unknown option '" + arg + "'");
        }
    }
    if (o.help) {
        return o;
    }
    if (!o.jack) {
        const bool liveOption =
            o.connect || !o.server.empty() || !o.clientName.empty() || !o.play.empty();
        throw UsageError(liveOption ? "--connect, --server, --name and --play need --jack"
                                    : "nothing to do: this build has no editor window yet, so "
                                      "kyx-view needs --jack to play live");
    }
    return o;
}

const char* helpText() {
    return R"(Usage: kyx-view --jack [options]

Hosts a Kyx effect module live: audio from a JACK server runs through the effect in
real time. The module defaults to GravelmorKyx built beside this tool.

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
  --no-editor            run without the editor window (this build has none yet)

Module
  --module PATH          load another Kyx module file
  --program N|NAME       start with a program, by number (from 0) or by name
  --set NAME=TEXT        set a parameter through the module's text entry before audio starts:
                         --set Drive=80 --set Style="fat drive"   (in command-line order)

Commands on standard input, one per line, while audio runs:
  set NAME=TEXT          set a parameter as a user types it (set Drive=80, set Style=woody);
                         the module reads the text and the value goes to the effect through its
                         parameter call, as an editor's would
  program N|NAME         switch to a program by number or name
  status                 print the status line now
  help                   list the commands
  quit                   stop and exit (as does Ctrl-C, or SIGTERM)
Each command answers one line on standard output ("Drive = 80 %", "program 3: Lead Drive",
or "error: ..."). The end of standard input ends nothing: kyx-view plays on.

Status
  A status line on standard error gives the JACK state, the sample rate, the block size,
  the DSP load JACK reports and the xrun count: refreshed in place about once a second on a
  terminal, otherwise printed when something other than the load changes. Each xrun is
  reported as well.

Other
  -h, --help             this text

Exit status: 0 after quit or Ctrl-C, 1 when no JACK server runs, the server goes away or
the module fails, 2 usage error.
)";
}

} // namespace kyxview
