#include "platform/Version.h"

#include <cstring>

// Written into a binary by gravelmor_embed_version(): the entries of its version note as
// name and text pairs, each zero-terminated. A binary without that note does not define it.
extern "C" __attribute__((weak, visibility("hidden"))) const char*
gravelmorModuleVersionEntries(unsigned* size);

namespace gravelmor::platform {

namespace {

class NoteVersionInfo : public ModuleVersionInfo {
public:
    NoteVersionInfo(const char* entries, unsigned size) : entries_(entries), size_(size) {}

    std::string query(const char* entry) const override {
        const char* end = entries_ + size_;
        const char* p = entries_;
        while (p < end) {
            const char* name = p;
            const char* nameEnd = static_cast<const char*>(std::memchr(name, 0, end - name));
            if (!nameEnd || nameEnd + 1 >= end) {
                break;
            }
            const char* text = nameEnd + 1;
            const char* textEnd = static_cast<const char*>(std::memchr(text, 0, end - text));
            if (!textEnd) {
                break;
            }
            if (std::strcmp(name, entry) == 0) {
                return std::string(text, textEnd);
            }
            p = textEnd + 1;
        }
        return {};
    }

private:
    const char* entries_;
    unsigned size_;
};

} // namespace

std::unique_ptr<ModuleVersionInfo> readModuleVersionInfo() {
    if (!gravelmorModuleVersionEntries) {
        return nullptr;
    }
    unsigned size = 0;
    const char* entries = gravelmorModuleVersionEntries(&size);
    if (!entries || size == 0) {
        return nullptr;
    }
    return std::make_unique<NoteVersionInfo>(entries, size);
}

} // namespace gravelmor::platform
