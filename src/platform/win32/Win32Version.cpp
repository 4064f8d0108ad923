/*
 * Reads the version resource from the module's file and answers string queries on it. The reader
 * loads the whole block and takes the first translation entry from it, then moves both into an
 * object that builds a query path per request. Failure to read gives a null object, while a failed
 * query gives an empty string.
 */
#include "platform/Version.h"

#include "platform/win32/Module.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace gravelmor::platform {

namespace {

// The version resource of the module file, in the language and code page of its first
// translation entry.
class ResourceVersionInfo : public ModuleVersionInfo {
public:
    ResourceVersionInfo(std::vector<char> block, DWORD translation)
        : block_(std::move(block)), translation_(translation) {}

    std::string query(const char* entry) const override {
        char path[256];
        const int n = std::snprintf(path, sizeof path, "\\StringFileInfo\\%08lx\\%s",
                                    static_cast<unsigned long>(translation_), entry);
        // A path cut short could name a different entry, so it is not looked up.
        if (n <= 0 || n >= static_cast<int>(sizeof path)) {
            return {};
        }
        void* text = nullptr;
        UINT length = 0;
        if (!VerQueryValueA(block_.data(), path, &text, &length) || text == nullptr) {
            return {};
        }
        return std::string(static_cast<const char*>(text));
    }

private:
    std::vector<char> block_;
    DWORD translation_;
};

} // namespace

std::unique_ptr<ModuleVersionInfo> readModuleVersionInfo() {
    char fileName[255] = {};
    if (GetModuleFileNameA(win32::moduleInstance(), fileName, 254) == 0) {
        return nullptr;
    }
    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeA(fileName, &unused);
    if (size == 0) {
        return nullptr;
    }
    std::vector<char> block(size);
    if (!GetFileVersionInfoA(fileName, 0, size, block.data())) {
        return nullptr;
    }
    void* translation = nullptr;
    UINT length = 0;
    // Two 16-bit words are read below, hence the minimum of 4 bytes.
    if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &translation, &length) ||
        translation == nullptr || length < 4) {
        return nullptr;
    }
    // Language in the high half, code page in the low half.
    const auto* halves = static_cast<const WORD*>(translation);
    // Words 0x0409 and 0x04E4 give 0x040904E4, the digit order the query path needs.
    const DWORD value = (static_cast<DWORD>(halves[0]) << 16) | halves[1];
    return std::make_unique<ResourceVersionInfo>(std::move(block), value);
}

} // namespace gravelmor::platform
