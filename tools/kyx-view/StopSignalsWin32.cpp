#include "StopSignals.h"

namespace kyxview {

// The console's Ctrl-C ends the process as it always does; the window's close button is how
// kyx-view is ended there.
std::unique_ptr<EventSource> stopSignals() {
    return nullptr;
}

} // namespace kyxview
