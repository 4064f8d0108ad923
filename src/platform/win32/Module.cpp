#include "platform/win32/Module.h"

namespace gravelmor::platform::win32 {

namespace {
HINSTANCE loadedInstance = nullptr;
} // namespace

HINSTANCE moduleInstance() {
    return loadedInstance != nullptr ? loadedInstance : GetModuleHandleA(nullptr);
}

} // namespace gravelmor::platform::win32

// The library's load notification: keep the instance, and succeed for every reason.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        gravelmor::platform::win32::loadedInstance = instance;
    }
    return TRUE;
}
