/*
 * Reads the module's version block once at construction and copies single texts from it into the
 * caller's buffer.
 */
#include "editor/VersionInfo.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace gravelmor::editor {

VersionInfo::VersionInfo() : block_(platform::readModuleVersionInfo()) {}

VersionInfo::~VersionInfo() = default;

void VersionInfo::fileVersion(char* out) const {
    copyEntry("FileVersion", out);
}

void VersionInfo::legalNotice(char* out) const {
    copyEntry("LegalCopyright", out);
}

void VersionInfo::copyEntry(const char* entry, char* out) const {
    if (!out) {
        return;
    }
    out[0] = 0;
    if (!block_) {
        return;
    }
    const std::string text = block_->query(entry);
    // One character is kept for the terminator: a text of 200 characters gives 127 and the zero at
    // out[127].
    const std::size_t n = std::min<std::size_t>(text.size(), TextSize - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
}

} // namespace gravelmor::editor
