#pragma once

namespace gravelmor::platform {

// Shows a modal message box with one OK button and returns when it has been dismissed.
// Backends without a window system report the text on standard error instead.
void showMessageBox(const char* text, const char* caption);

} // namespace gravelmor::platform
