#pragma once

#include "editor/EditorBase.h"
#include "gui/Frame.h"

#include <cstdint>
#include <optional>

namespace gravelmor::editor {

// What every on-screen editor shares: the rectangle the host reads, the frame that holds the
// views, the forwarding of host idle to the frame, and the throttled idle step that controls run
// while they track the mouse. A derived editor fills the rectangle and makes the frame in open
// (destroyFrame in close).
class GuiEditor : public EditorBase {
public:
    // Between two full idle steps at least this long passes; within the last stretch of the
    // wait a step sleeps instead of returning at once.
    static constexpr std::uint32_t IdleInterval = 100;
    static constexpr std::uint32_t IdleEarly = 50;
    static constexpr std::uint32_t IdleSleep = 4;

    explicit GuiEditor(host::AudioEffectBase* effect);
    ~GuiEditor() override;

    int getRect(host::Rect16** out) override;
    int open(void* parentWindow) override;
    void close() override;
    void idle() override;
    int setKnobMode(int mode) override;
    bool wheel(float distance) override;
    void parameterChanged(int index, float value) override;
    void drawAll(host::Rect16* area) override;
    void idleStep() override;
    // Scales from MinScale to MaxScale where the window system draws at scales: the frame draws
    // at the scale told (an open one at once, resizing its window), and the rectangle the host
    // reads is that much larger (the editor's own rect stays in panel pixels). A host that tells
    // none gets the screen's (platform::screenScale), taken when it first reads the rectangle or
    // opens the editor, whichever comes first, and followed when it changes while the frame is
    // open; once a host has told one, the screen's is not followed.
    bool setScale(float scale) override;
    std::optional<double> scaleForScreen(double screenScale) override;

    static constexpr float MinScale = 1.0f;
    static constexpr float MaxScale = 4.0f;

    gui::Frame* getFrame() const { return frame_; }
    double scale() const { return scale_; }
    const host::Rect16& rect() const { return rect_; }
    std::uint32_t nextIdleTime() const { return nextIdleTime_; }
    bool isInIdleStep() const { return inIdleStep_; }

protected:
    // Destroys the frame with its views (the frame's last reference goes).
    void destroyFrame();

    host::Rect16 rect_{};
    gui::Frame* frame_ = nullptr;

private:
    // Takes the screen's scale unless one was told or taken already.
    void takeScreenScale(void* window);

    double scale_ = 1.0;
    bool scaleTaken_ = false;
    bool scaleTold_ = false;
    // What getRect hands out at a scale other than 1.
    host::Rect16 scaledRect_{};
    std::uint32_t nextIdleTime_ = 0;
    bool inIdleStep_ = false;
    // idle() runs from the idle step: the display is not pumped there.
    bool inTrackingStep_ = false;
};

} // namespace gravelmor::editor
