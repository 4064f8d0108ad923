#pragma once

// The operating system's library loader, the only place kyxhost touches it.

#include <string>

namespace kyxhost::detail {

// Opens the library file at path; null on failure with the system's reason in error.
void* openLibrary(const std::string& path, std::string& error);
// The address of an exported symbol, or null.
void* findSymbol(void* library, const char* name);
void closeLibrary(void* library);
// Leaves the open library loaded until the process ends, however often it is closed after.
void keepLibraryLoaded(void* library);

} // namespace kyxhost::detail
