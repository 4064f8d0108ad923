#pragma once

#include "platform/Display.h"

#include <cstdio>

namespace gravelmor::platform {

// A message box for code that holds no display (an effect checking its library at construction):
// the module's display shows it, opened for the call if no frame holds it; without a window
// system the text goes to standard error, so that it still reaches whoever runs the binary.
inline void showMessageBox(const char* text, const char* caption) {
    if (const std::shared_ptr<Display> display = acquireDisplay()) {
        display->showMessageBox(text, caption);
        return;
    }
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
}

} // namespace gravelmor::platform
