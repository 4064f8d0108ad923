#pragma once

#include "platform/Version.h"

#include <memory>

namespace gravelmor::editor {

// The file version and legal notice of the module that holds the editor, for its about box.
class VersionInfo {
public:
    // Callers hand buffers of at least this many characters; longer texts are cut to fit.
    static constexpr int TextSize = 128;

    VersionInfo();
    virtual ~VersionInfo();

    // Copy the "FileVersion" and "LegalCopyright" texts; empty when the module has none.
    void fileVersion(char* out) const;
    void legalNotice(char* out) const;

    bool hasVersionInformation() const { return block_ != nullptr; }

private:
    void copyEntry(const char* entry, char* out) const;

    std::unique_ptr<platform::ModuleVersionInfo> block_;
};

} // namespace gravelmor::editor
