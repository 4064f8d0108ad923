#pragma once

// Editor snapshots through the snapshot library (SnapshotLibrary.h), loaded when a snapshot is
// asked for. Making one starts the display the snapshots are drawn on; it has to outlive the
// module instances it draws, which may keep their connection to it until they are closed.

#include "host/EffectRecord.h"

#include <string>

struct KyxSnapshotInterface;

namespace kyxhost {

class EditorSnapshots {
public:
    // Loads the library file and starts the display; throws ToolError naming what failed.
    explicit EditorSnapshots(const std::string& libraryPath);
    ~EditorSnapshots();
    EditorSnapshots(const EditorSnapshots&) = delete;
    EditorSnapshots& operator=(const EditorSnapshots&) = delete;

    // The record's editor drawn into a PNG file; throws ToolError.
    void write(gravelmor::host::EffectRecord& record, const std::string& pngPath);

private:
    void* library_ = nullptr;
    const KyxSnapshotInterface* interface_ = nullptr;
    void* display_ = nullptr;
};

} // namespace kyxhost
