#pragma once

// Ctrl-C, SIGTERM and SIGHUP as a source of kyx-view's loop, which ends it; where the system
// delivers no such signals to a loop (Windows), nothing.

#include "EventLoop.h"

#include <memory>

namespace kyxview {

// Installs the handlers; null where there are none. Throws kyxhost::ToolError.
std::unique_ptr<EventSource> stopSignals();

} // namespace kyxview
