#pragma once

// The host's half of a module's editor: the rectangle it asks for, the editor opened inside a
// window of ours, its idle about 30 times a second, and closing it again. Only the record's
// editor opcodes are used, as any host application would.

#include "host/EffectRecord.h"
#include "kyxhost/EditorWindow.h"

#include <chrono>
#include <optional>
#include <string>

namespace kyxhost {

using gravelmor::host::EffectRecord;

struct EditorSize {
    int width = 0;
    int height = 0;
};

// The editor rectangle's size (OpEditorGetRect), or nothing when the module reports no editor
// (flag clear, no rectangle, or an empty one).
std::optional<EditorSize> editorSize(EffectRecord& record);

// The desktop's scale: GDK_SCALE or QT_SCALE_FACTOR when set, else on X11 the resources'
// Xft.dpi against 96; 1 when nothing tells one, or what it tells is below 1 or above 4.
double desktopScale();

// GDK_SCALE, else QT_SCALE_FACTOR, when set to a scale from 1 to 4; the part of desktopScale
// that every platform shares.
std::optional<double> environmentScale();

class OpenEditor {
public:
    static constexpr std::chrono::milliseconds IdleInterval{33};

    // OpEditorOpen with the window's native handle.
    OpenEditor(EffectRecord& record, EditorWindow& window);
    ~OpenEditor();
    OpenEditor(const OpenEditor&) = delete;
    OpenEditor& operator=(const OpenEditor&) = delete;

    // OpEditorIdle if its time has come; answers the milliseconds until the next one is due.
    int idleIfDue();
    // OpEditorIdle now.
    void idle();
    // OpEditorClose (once).
    void close();

private:
    EffectRecord& record_;
    bool open_ = true;
    std::chrono::steady_clock::time_point nextIdle_;
};

// Opens the editor in a window of its size, idles it until what it shows has settled, and
// answers the window's pixels; the editor is closed again afterwards. The window system is
// whatever the current one is (see SnapshotDisplay). Throws WindowError.
Pixels snapshotEditor(EffectRecord& record, const std::string& title);

// Where snapshots are drawn without a display of the user's: on Linux a private virtual X
// server (Xvfb) that this object starts and stops, made the current display while it lives;
// on Windows the desktop the process has. Keep it alive until the module instance is closed,
// since the module may hold its connection to it until then.
class SnapshotDisplay {
public:
    SnapshotDisplay();
    ~SnapshotDisplay();
    SnapshotDisplay(const SnapshotDisplay&) = delete;
    SnapshotDisplay& operator=(const SnapshotDisplay&) = delete;

private:
    long server_ = -1; // the Xvfb process
};

// snapshotEditor written as a PNG file (under a temporary name, renamed at the end).
void writeEditorSnapshot(EffectRecord& record, const std::string& pngPath);

} // namespace kyxhost
