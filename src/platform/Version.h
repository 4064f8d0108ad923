#pragma once

#include <memory>
#include <string>

namespace gravelmor::platform {

// The version information of the module file that holds this code, as the build wrote it there
// (the version resource on Windows, a note section on Linux): texts by entry name, such as
// "FileVersion" and "LegalCopyright".
class ModuleVersionInfo {
public:
    virtual ~ModuleVersionInfo() = default;
    // The entry's text; empty when the entry is missing.
    virtual std::string query(const char* entry) const = 0;
};

// Null when the module carries no version information.
std::unique_ptr<ModuleVersionInfo> readModuleVersionInfo();

} // namespace gravelmor::platform
