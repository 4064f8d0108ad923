/*
 * Drives a module's editor through its record's dispatcher: measures it, opens it in a host
 * window, idles it and closes it. The snapshot path runs all of these in turn, capturing the
 * window after each idle until the picture settles, then encodes it as PNG and writes the file. An
 * open editor borrows both the record and the window, so both must outlive it.
 */
#include "kyxhost/EditorHost.h"

#include "host/Opcodes.h"
#include "kyxhost/Arguments.h"
#include "kyxhost/Files.h"
#include "kyxhost/Png.h"

#include <cstdlib>
#include <thread>

namespace kyxhost {

using namespace gravelmor::host;

namespace {

std::intptr_t dispatch(EffectRecord& record, std::int32_t opcode, void* ptr = nullptr) {
    return record.dispatcher(&record, opcode, 0, 0, ptr, 0.0f);
}

} // namespace

std::optional<double> environmentScale() {
    for (const char* name : {"GDK_SCALE", "QT_SCALE_FACTOR"}) {
        const char* value = std::getenv(name);
        double scale = 0.0;
        // An unparsable or out-of-range value does not end the search: GDK_SCALE=0.5 with
        // QT_SCALE_FACTOR=2 gives 2.
        if (value != nullptr && parseDecimal(value, scale) && scale >= 1.0 && scale <= 4.0) {
            return scale;
        }
    }
    return std::nullopt;
}

std::optional<EditorSize> editorSize(EffectRecord& record) {
    if ((record.flags & FlagHasEditor) == 0) {
        return std::nullopt;
    }
    Rect16* rect = nullptr;
    dispatch(record, OpEditorGetRect, &rect);
    // The pointer starts null, so a module that ignores the opcode counts as having no editor.
    if (rect == nullptr) {
        return std::nullopt;
    }
    const EditorSize size{rect->right - rect->left, rect->bottom - rect->top};
    if (size.width <= 0 || size.height <= 0) {
        return std::nullopt;
    }
    return size;
}

OpenEditor::OpenEditor(EffectRecord& record, EditorWindow& window)
    : record_(record), nextIdle_(std::chrono::steady_clock::now()) {
    dispatch(record_, OpEditorOpen, window.nativeParent());
}

OpenEditor::~OpenEditor() {
    close();
}

int OpenEditor::idleIfDue() {
    const auto now = std::chrono::steady_clock::now();
    if (now >= nextIdle_) {
        idle();
        // A late idle does not bunch the next ones up.
        nextIdle_ = std::max(nextIdle_ + IdleInterval, now);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        nextIdle_ - std::chrono::steady_clock::now());
    // The cast drops fractions, so 32.4 ms left becomes 33 rather than a wait that ends early; the
    // answer is at least 1.
    return int(std::max<std::chrono::milliseconds::rep>(0, left.count()) + 1);
}

void OpenEditor::idle() {
    if (open_) {
        dispatch(record_, OpEditorIdle);
    }
}

void OpenEditor::close() {
    if (open_) {
        // Cleared before the dispatch, so a nested or later close, the destructor's included,
        // sends nothing more.
        open_ = false;
        dispatch(record_, OpEditorClose);
    }
}

Pixels snapshotEditor(EffectRecord& record, const std::string& title) {
    const std::optional<EditorSize> size = editorSize(record);
    if (!size) {
        throw WindowError("the module has no editor to draw");
    }
    auto window = EditorWindow::create(title, size->width, size->height);
    // Declared after the window, so on a throw the editor closes while its parent still exists.
    OpenEditor editor(record, *window);

    // The module paints over a connection of its own, so nothing tells us when it is done:
    // the picture is taken once it has stayed the same over several idles.
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto deadline = start + std::chrono::seconds(20);
    Pixels last;
    int steady = 0;
    while (Clock::now() < deadline) {
        window->pump();
        editor.idle();
        window->sync();
        window->pump();
        if (window->hasEditorWindow()) {
            Pixels now = window->capture();
            if (now == last) {
                ++steady;
            } else {
                steady = 0;
                last = std::move(now);
            }
            // Eight matches in a row are needed, and since wait can return early on events, 300 ms
            // must have passed too.
            if (steady >= 8 && Clock::now() - start >= std::chrono::milliseconds(300)) {
                editor.close();
                return last;
            }
        }
        window->wait(int(OpenEditor::IdleInterval.count()));
    }
    throw WindowError(window->hasEditorWindow() ? "the editor did not stop changing within 20 s"
                                                : "the editor made no window within 20 s");
}

void writeEditorSnapshot(EffectRecord& record, const std::string& pngPath) {
    const Pixels pixels = snapshotEditor(record, "kyx-view snapshot");
    const std::vector<std::uint8_t> png = encodePng(pixels);
    writeFileAtomically(pngPath, std::vector<unsigned char>(png.begin(), png.end()), "snapshot");
}

} // namespace kyxhost
