#pragma once

// The editor object as the effect and its dispatcher see it. Every operation has the harmless
// answer of a bare editor; on-screen editors derive from this class and override what they do.

#include "host/EffectRecord.h"

#include <atomic>
#include <cstdint>

namespace gravelmor::host {

class AudioEffectBase;

// A key as the extended dispatcher hands it to the editor.
struct KeyRecord {
    std::int32_t character;
    std::uint8_t virtualKey;
    std::uint8_t modifiers;
};

// The editor's operations in slot order, as the dispatcher, the effect and the controls reach
// them: slots 0 to 10 are the root editor's, 11 to 13 the on-screen editor's (every editor
// answers them; a bare one does nothing). Derived editors add their operations after slot 13.
class EditorInterface {
public:
    // Attaches the editor to the effect: the effect owns it from now on (it destroys its editor
    // last of all its parts) and reports FlagHasEditor. A null effect leaves the editor unattached.
    explicit EditorInterface(AudioEffectBase* effect);
    EditorInterface(const EditorInterface&) = delete;
    EditorInterface& operator=(const EditorInterface&) = delete;

    // Detaches from the effect if the effect still holds this editor, so that an editor destroyed
    // early (or whose derived constructor threw) never leaves the effect with a dangling pointer.
    virtual ~EditorInterface();
    // Writes a pointer to the editor rectangle to *out; a bare editor has none: null and 0.
    virtual int getRect(Rect16** out);
    virtual int open(void* parentWindow);
    virtual void close();
    virtual void idle();
    virtual void runUpdate();
    virtual void requestUpdate();
    // -1: not handled.
    virtual int keyDown(KeyRecord& key);
    virtual int keyUp(KeyRecord& key);
    virtual int setKnobMode(int mode);
    virtual bool wheel(float distance);
    // Called by the effect after every parameter change, on whatever thread changed it.
    virtual void parameterChanged(int index, float value);
    virtual void drawAll(Rect16* area);
    virtual void idleStep();
    // The scale of the host's window (device pixels per panel pixel), told before the host
    // asks for the rectangle and opens the editor; false when the editor does not take it.
    virtual bool setScale(float scale);

    AudioEffectBase* effect() const { return effect_; }
    void* parentWindow() const { return parentWindow_; }
    bool isUpdateRequested() const { return updateRequested_.load() != 0; }

protected:
    AudioEffectBase* effect_;
    void* parentWindow_ = nullptr;
    // Set from the thread that changes parameters, consumed by idle on the window thread.
    std::atomic<std::int32_t> updateRequested_{0};
};

// Notifications the effect sends to a layout-driven editor. They are not slots of the root
// editor: the layout editor declares them among its own operations (after loading its layouts
// and before its record operations, and after attaching controls) and also implements this
// interface, through which the effect finds them on whatever editor it holds.
class LayoutEditorNotifications {
public:
    virtual void dataParameterChanged(int index, void* data, int size, int offset) = 0;
    virtual void sampleRateChanged(float rate) = 0;

protected:
    ~LayoutEditorNotifications() = default;
};

// The editor's layout notifications, or null when it takes none (or there is no editor).
LayoutEditorNotifications* layoutNotificationsOf(EditorInterface* editor);

} // namespace gravelmor::host
