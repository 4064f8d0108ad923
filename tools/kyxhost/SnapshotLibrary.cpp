// The snapshot library's export: kyxhost's snapshot code behind the C interface.

#include "kyxhost/SnapshotLibrary.h"

#include "kyxhost/EditorHost.h"

#include <cstring>
#include <exception>
#include <string>

namespace {

// strncpy adds no terminator when it cuts the text, so the last byte is set by hand: a size of 8
// keeps at most 7 characters.
void describe(const char* what, char* error, std::size_t size) {
    if (error != nullptr && size > 0) {
        std::strncpy(error, what, size - 1);
        error[size - 1] = '\0';
    }
}

// Exceptions are caught here because they must not cross the C interface; the caller gets null and
// the text. A non-null result belongs to the caller until closeDisplay().
void* openDisplay(char* error, std::size_t size) {
    try {
        return new kyxhost::SnapshotDisplay();
    } catch (const std::exception& e) {
        describe(e.what(), error, size);
    } catch (...) {
        describe("the snapshot display could not be started", error, size);
    }
    return nullptr;
}

void closeDisplay(void* display) {
    delete static_cast<kyxhost::SnapshotDisplay*>(display);
}

// Neither record nor path may be null.
int writeSnapshot(gravelmor::host::EffectRecord* record, const char* path, char* error,
                  std::size_t size) {
    try {
        kyxhost::writeEditorSnapshot(*record, path);
        return 1;
    } catch (const std::exception& e) {
        describe(e.what(), error, size);
    } catch (...) {
        describe("the snapshot failed", error, size);
    }
    return 0;
}

// The order must match the fields of KyxSnapshotInterface, as they are filled by position.
const KyxSnapshotInterface snapshotInterface = {openDisplay, closeDisplay, writeSnapshot};

} // namespace

#if defined(_WIN32)
#define KYX_SNAPSHOT_EXPORT __declspec(dllexport)
#else
#define KYX_SNAPSHOT_EXPORT __attribute__((visibility("default")))
#endif

// C linkage keeps the name unmangled, so it can be looked up as SnapshotEntryName.
extern "C" KYX_SNAPSHOT_EXPORT const KyxSnapshotInterface* kyxSnapshotInterface() {
    return &snapshotInterface;
}
