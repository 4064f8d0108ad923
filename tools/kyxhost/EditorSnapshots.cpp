/*
 * Loads the snapshot library at run time and forwards snapshot requests through the interface its
 * entry point returns. Failures come back as text in a caller's buffer and are rethrown as
 * ToolError.
 */
#include "kyxhost/EditorSnapshots.h"

#include "kyxhost/Errors.h"
#include "kyxhost/SharedLibrary.h"
#include "kyxhost/SnapshotLibrary.h"

#include <cstring>

namespace kyxhost {

EditorSnapshots::EditorSnapshots(const std::string& libraryPath) {
    std::string reason;
    library_ = detail::openLibrary(libraryPath, reason);
    if (library_ == nullptr) {
        throw ToolError("snapshots are drawn by " + libraryPath +
                        ", which cannot be loaded: " + reason);
    }
    void* symbol = detail::findSymbol(library_, SnapshotEntryName);
    KyxSnapshotEntry entry = nullptr;
    static_assert(sizeof entry == sizeof symbol);
    // The bytes are copied because C++ does not guarantee a cast from an object pointer to a
    // function pointer.
    std::memcpy(&entry, &symbol, sizeof entry);
    interface_ = entry != nullptr ? entry() : nullptr;
    if (interface_ == nullptr) {
        // A constructor that throws gets no destructor call, so the library is closed here.
        detail::closeLibrary(library_);
        throw ToolError(libraryPath + " is not the snapshot library");
    }
    char error[512] = "";
    display_ = interface_->openDisplay(error, sizeof error);
    if (display_ == nullptr) {
        detail::closeLibrary(library_);
        throw ToolError(error);
    }
}

EditorSnapshots::~EditorSnapshots() {
    // The display goes first, since closeDisplay is reached through the library about to be
    // unloaded.
    interface_->closeDisplay(display_);
    detail::closeLibrary(library_);
}

void EditorSnapshots::write(gravelmor::host::EffectRecord& record, const std::string& pngPath) {
    char error[512] = "";
    if (interface_->writeSnapshot(&record, pngPath.c_str(), error, sizeof error) == 0) {
        throw ToolError(error);
    }
}

} // namespace kyxhost
