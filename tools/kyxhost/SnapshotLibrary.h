#pragma once

// The editor's snapshot as a library of its own, for a host that draws no windows otherwise:
// kyx-render renders audio without linking the window system and loads this library only when
// a snapshot is asked for. The library is kyxhost's editor window and snapshot code behind a C
// interface, so nothing of C++ crosses between the two binaries.

#include "host/EffectRecord.h"

#include <cstddef>

extern "C" {

struct KyxSnapshotInterface {
    // Starts the display snapshots are drawn on (see SnapshotDisplay); null on failure, with the
    // reason in error. Keep it open until the module instance is closed.
    void* (*openDisplay)(char* error, std::size_t errorSize);
    void (*closeDisplay)(void* display);
    // Opens the record's editor, waits until its picture has settled and writes it as a PNG
    // file; 0 on failure, with the reason in error.
    int (*writeSnapshot)(gravelmor::host::EffectRecord* record, const char* pngPath, char* error,
                         std::size_t errorSize);
};

// The library's one export.
using KyxSnapshotEntry = const KyxSnapshotInterface* (*)();
}

namespace kyxhost {

constexpr const char* SnapshotEntryName = "kyxSnapshotInterface";

} // namespace kyxhost
