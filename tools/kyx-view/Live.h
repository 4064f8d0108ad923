#pragma once

// kyx-view's live audio, chosen when the tool is linked: the JACK client with its status line
// and the commands on standard input (LiveJack.cpp, on Linux), or a stand-in that says live
// audio was not built (NoLive.cpp).

#include "EventLoop.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kyxhost {
class Session;
}

namespace kyxview {

struct ViewOptions;

class Live {
public:
    virtual ~Live() = default;

    // Opens the client and starts playing the session's module; `note`, when not empty, is the
    // first line of the status. `control` serialises every call into the module made off the
    // audio thread. Throws NoServerError (no server) or kyxhost::ToolError.
    virtual void start(kyxhost::Session& session, std::mutex& control,
                       std::vector<std::string> programNames, const std::string& clientName,
                       const std::string& note) = 0;
    // The JACK state for the host bar of the window.
    virtual std::string summary() = 0;
    // A line on standard error, kept apart from the status line.
    virtual void message(const std::string& text) = 0;
    // The client's notifications and the commands on standard input. When the server goes
    // away, `exitStatus` becomes 1, and without a window (`windowed` false) the loop ends.
    virtual void addSources(EventLoop& loop, bool windowed, int& exitStatus) = 0;
    // Ends the status line and closes the client; once is enough, again does nothing.
    virtual void close() = 0;
};

// Refuses what can be refused before a server sees a client (a --play file that cannot be
// read); nothing is started yet. Null without --jack. Throws kyxhost::UsageError where live
// audio was not built.
std::unique_ptr<Live> prepareLive(const ViewOptions& options);

} // namespace kyxview
