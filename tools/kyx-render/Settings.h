#pragma once

#include "Options.h"

#include <optional>
#include <string>
#include <vector>

namespace kyxhost {
class Session;
}

namespace kyxrender {

// The pins a render connects: checks the module's pins against the input's channels (when
// there is an input), configures the session for the rate and block size and answers the
// outputs connected.
int configureSession(kyxhost::Session& session, const Options& o, double sampleRate, int inChannels,
                     bool hasInput);

// The settings of the command line, in their order: the bank, the program (`program` when
// given, instead of --program), the program chunk, then each --set. Answers the notes for
// standard error of the texts that landed elsewhere than typed.
std::vector<std::string> applySettings(kyxhost::Session& session, const Options& o,
                                       std::optional<int> program = std::nullopt);

} // namespace kyxrender
