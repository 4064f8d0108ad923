#pragma once

// The command line of kyx-view: the module and its settings, the editor window, live audio.

#include <optional>
#include <string>
#include <vector>

namespace kyxview {

struct TextSetting {
    std::string name;
    std::string text; // handed to the module's text entry as it is
};

struct ViewOptions {
    bool help = false;
    bool noEditor = false;

    // Module
    std::string module;
    std::optional<std::string> program;
    std::string loadBank;    // a bank chunk restored first, as in kyx-render
    std::string loadProgram; // a program chunk restored into the program chosen
    std::vector<TextSetting> settings;

    // Editor
    std::string snapshot;    // draw the editor once into this PNG file and end
    std::string saveProgram; // the current program's chunk, written when the window closes
    // OpEditorSetKnobMode before the editor opens: 0 circular, 2 linear. Linear unless asked
    // otherwise, as current hosts do: in circular mode a click on a knob, only to look at it,
    // jumps it to the click's angle.
    int knobMode = 2;
    // The editor's scale (device pixels per panel pixel); without --scale the desktop's for
    // the window, 1 for a snapshot.
    std::optional<double> scale;

    // Live audio
    bool jack = false;
    bool connect = false;
    std::string server;     // empty: the default server
    std::string clientName; // empty: named after the module file
    std::string play;       // a file that loops through the effect instead of the input ports
};

// Parses argv; throws kyxhost::UsageError.
ViewOptions parseOptions(int argc, const char* const* argv);

const char* helpText();

} // namespace kyxview
