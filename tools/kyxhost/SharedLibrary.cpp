#include "kyxhost/SharedLibrary.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

namespace kyxhost::detail {

#if defined(_WIN32)

void* openLibrary(const std::string& path, std::string& error) {
    HMODULE library = LoadLibraryA(path.c_str());
    if (library == nullptr) {
        error = "system error " + std::to_string(GetLastError());
    }
    return reinterpret_cast<void*>(library);
}

void* findSymbol(void* library, const char* name) {
    FARPROC symbol = GetProcAddress(static_cast<HMODULE>(library), name);
    void* address = nullptr;
    static_assert(sizeof address == sizeof symbol);
    // Copies the pointer's bits because a function pointer has no portable cast to void*; the
    // assert guarantees equal sizes.
    __builtin_memcpy(&address, &symbol, sizeof address);
    return address;
}

void closeLibrary(void* library) {
    FreeLibrary(static_cast<HMODULE>(library));
}

void keepLibraryLoaded(void* library) {
    // A module's handle is the address it is loaded at, an address inside it.
    HMODULE pinned = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN | GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       static_cast<LPCSTR>(library), &pinned);
}

#else

void* openLibrary(const std::string& path, std::string& error) {
    // A name without a slash would be looked up on the library search path, not as a file.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes an unresolved function fail here instead of at its first call; RTLD_LOCAL
    // keeps the library's symbols from resolving references in later loads.
    void* library = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // Reading dlerror also clears it, so the result is kept for both uses.
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "unknown error";
    }
    return library;
}

void* findSymbol(void* library, const char* name) {
    dlerror();
    return dlsym(library, name);
}

void closeLibrary(void* library) {
    dlclose(library);
}

void keepLibraryLoaded(void* library) {
    // Opened again by its own name, with the mark that no dlclose unloads it.
    link_map* map = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr) {
        dlopen(map->l_name, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

#endif

} // namespace kyxhost::detail
