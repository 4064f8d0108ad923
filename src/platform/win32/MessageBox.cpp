#include "platform/MessageBox.h"

#include <windows.h>

namespace gravelmor::platform {

void showMessageBox(const char* text, const char* caption) {
    // No owner window: the box belongs to no window of the host.
    MessageBoxA(nullptr, text != nullptr ? text : "", caption != nullptr ? caption : "", MB_OK);
}

} // namespace gravelmor::platform
