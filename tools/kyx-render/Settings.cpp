/*
 * Carries the parsed options over to a session in two steps. The first checks the module's pins
 * and configures it; the second loads the state and sets the parameters.
 */
#include "Settings.h"

#include "kyxhost/Session.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kyxrender {

using kyxhost::Session;

int configureSession(Session& session, const Options& o, double sampleRate, int inChannels,
                     bool hasInput) {
    // Without an input, `inChannels` is only the caller's default, so a module with no input pins
    // is still accepted. With a stereo file, a module with one input pin is refused (1 < 2).
    if (session.inputPins() < inChannels && hasInput) {
        throw ToolError("the module has " + std::to_string(session.inputPins()) +
                        " input(s), too few for the " + std::to_string(inChannels) +
                        " channels of the input");
    }
    if (session.outputPins() < 1) {
        throw ToolError("the module has no audio outputs");
    }
    // At least one output is certain here: a module with six connects min(2, 6) = 2, and one with
    // a single output connects 1.
    const int outChannels = o.monoOut ? 1 : std::min(2, session.outputPins());
    session.configure(sampleRate, o.blockSize, inChannels, outChannels);
    return outChannels;
}

std::vector<std::string> applySettings(Session& session, const Options& o,
                                       std::optional<int> program) {
    std::vector<std::string> notes;
    if (!o.loadBank.empty()) {
        session.loadChunk(o.loadBank, false);
    }
    if (program) {
        session.selectProgram(*program);
    } else if (o.program) {
        // Looked up only now, so that the search runs after the bank has been loaded.
        session.selectProgram(session.findProgram(*o.program));
    }
    if (!o.loadProgram.empty()) {
        session.loadChunk(o.loadProgram, true);
    }
    for (const Setting& s : o.settings) {
        const int index = kyxhost::resolveParameter(session, s.name);
        if (s.kind == Setting::Kind::Text) {
            std::string note = session.setParameterAsTyped(index, s.text);
            if (!note.empty()) {
                notes.push_back(std::move(note));
            }
        } else {
            session.setParameterNormalised(index, s.value);
        }
    }
    return notes;
}

} // namespace kyxrender
