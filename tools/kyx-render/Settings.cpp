#include "Settings.h"

#include "kyxhost/Files.h"
#include "kyxhost/Session.h"

#include <algorithm>
#include <string>
#include <vector>

namespace kyxrender {

namespace {

// Chunks are small; a larger file is not one of ours and is refused before it is read whole.
constexpr std::size_t MaxChunkFileBytes = 16u << 20;

using kyxhost::Session;

std::vector<unsigned char> readChunkFile(Session& session, const std::string& path, bool program) {
    const std::string what = program ? "program chunk" : "bank chunk";
    auto bytes = kyxhost::readWholeFile(path, what, MaxChunkFileBytes);
    // The module's own chunk tells the size it expects; a host hands nothing else to it.
    const auto expected = session.chunk(program).size();
    if (expected == 0) {
        throw ToolError("the module does not exchange its state as chunks, so '" + path +
                        "' cannot be loaded");
    }
    if (bytes.size() != expected) {
        throw ToolError(what + " '" + path + "' holds " + std::to_string(bytes.size()) +
                        " bytes; the module's " + (program ? "program" : "bank") + " chunks hold " +
                        std::to_string(expected));
    }
    return bytes;
}

} // namespace

int configureSession(Session& session, const Options& o, double sampleRate, int inChannels,
                     bool hasInput) {
    if (session.inputPins() < inChannels && hasInput) {
        throw ToolError("the module has " + std::to_string(session.inputPins()) +
                        " input(s), too few for the " + std::to_string(inChannels) +
                        " channels of the input");
    }
    if (session.outputPins() < 1) {
        throw ToolError("the module has no audio outputs");
    }
    const int outChannels = o.monoOut ? 1 : std::min(2, session.outputPins());
    session.configure(sampleRate, o.blockSize, inChannels, outChannels);
    return outChannels;
}

std::vector<std::string> applySettings(Session& session, const Options& o,
                                       std::optional<int> program) {
    std::vector<std::string> notes;
    if (!o.loadBank.empty()) {
        session.setChunk(readChunkFile(session, o.loadBank, false), false);
    }
    if (program) {
        session.selectProgram(*program);
    } else if (o.program) {
        session.selectProgram(session.findProgram(*o.program));
    }
    if (!o.loadProgram.empty()) {
        session.setChunk(readChunkFile(session, o.loadProgram, true), true);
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
