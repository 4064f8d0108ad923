#pragma once

#include <windows.h>

namespace gravelmor::platform::win32 {

// The module whose resources and window classes the toolkit uses: the library as handed over by
// its load notification, or the executable when the backend is linked into a program.
HINSTANCE moduleInstance();

} // namespace gravelmor::platform::win32
