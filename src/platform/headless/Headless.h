#pragma once

#include "platform/Display.h"
#include "platform/Input.h"
#include "platform/Window.h"
#include "platform/raster/Image.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Controls of the headless backend, for tests and for tools that render without a display.
namespace gravelmor::platform::headless {

// Windows and screen -------------------------------------------------------------------------

// A window whose pixels are an image, placed on the screen at (screenX, screenY).
class RasterWindow : public Window {
public:
    RasterWindow(int screenX, int screenY, int width, int height);
    ~RasterWindow() override;

    DeviceRect screenRect() override;
    Device* acquireDevice() override;
    void releaseDevice(Device* device) override;

    void moveTo(int screenX, int screenY);
    raster::Image& image() { return image_; }
    // Devices handed out and not yet released.
    int devicesInUse() const { return devicesInUse_; }

private:
    raster::Image image_;
    int x_;
    int y_;
    std::vector<std::unique_ptr<Device>> devices_;
    int devicesInUse_ = 0;
};

// The screen is an image too; this sets its size (1024 x 768 until set).
void setScreenSize(int width, int height);

// The display ---------------------------------------------------------------------------------

struct InputStep {
    InputState state;
    DevicePoint cursor; // screen coordinates
};

struct ShownMessageBox {
    std::string text;
    std::string caption;
};

struct ShownMenu {
    std::vector<MenuItem> items;
    DevicePoint screen;
    MenuButton tracking = MenuButton::Left;
    double scale = 1.0;
};

// How a scripted edit field ends at the next pump.
enum class EditEnd { Return, Escape, FocusLoss };

struct OpenedEditField {
    NativeWindow window = 0;
    EditFieldSpec spec;
};

// The display of the headless backend: windows are raster images with screen rectangles, host
// windows are made by the test, every event is queued by the test and delivered by pump() or
// deliverOnePaint(), input is a script, the clock moves only when set or slept, and message
// boxes, menus and edit fields are recorded or scripted. acquireDisplay() hands out the module's
// one instance; a test that holds it (acquireHeadlessDisplay) controls it, and the next test gets
// a fresh one once every holder has let go.
class HeadlessDisplay : public Display {
public:
    HeadlessDisplay();
    ~HeadlessDisplay() override;

    // Display.
    std::unique_ptr<ChildWindow> createChild(NativeWindow parent, const DeviceRect& rect,
                                             WindowEvents& events, double scale = 1.0) override;
    void pump() override;
    bool deliverOnePaint() override;
    InputState inputState() override;
    DevicePoint cursorPosition() override;
    std::uint32_t tickCount() override;
    void sleep(std::uint32_t milliseconds) override;
    void showMessageBox(const char* text, const char* caption) override;
    NativeWindow parentOf(NativeWindow window) override;
    std::string className(NativeWindow window) override;
    DeviceRect screenRect(NativeWindow window) override;
    void resize(NativeWindow window, int width, int height) override;
    int dialogFrameHeight() override;
    std::uint32_t doubleClickTime() override { return doubleClickTime_; }
    std::optional<int> popupMenu(const std::vector<MenuItem>& items, DevicePoint screen,
                                 MenuButton tracking, double scale = 1.0) override;
    std::unique_ptr<EditField> openEditField(ChildWindow& window, const EditFieldSpec& spec,
                                             EditFieldEvents& events) override;

    // Host windows: a window of the host at a screen rectangle, inside another host window (or
    // at the top level for 0), with a class name. Answers its handle.
    NativeWindow addHostWindow(const DeviceRect& screen, NativeWindow parent = 0,
                               const std::string& className = "");
    // Whether the handle names a window that exists and was not destroyed.
    bool exists(NativeWindow window) const;
    // Children made by createChild, oldest first, that still exist.
    std::vector<NativeWindow> children() const;
    // The pixels of a child window (null for any other handle).
    raster::Image* image(NativeWindow window);
    // The cursor shape a child window shows now; Saved until it is changed.
    CursorShape cursor(NativeWindow window) const;
    // Whether the child window accepts drops now; and whether the next registrations succeed.
    bool acceptsDrops(NativeWindow window) const;
    void refuseDrops(bool refuse) { refuseDrops_ = refuse; }
    // Devices of child windows handed out and not yet released.
    int devicesInUse() const;
    // Rectangles invalidated and not yet painted, per window.
    std::vector<DeviceRect> pendingInvalidations(NativeWindow window) const;

    // Events, delivered in order by pump(); deliverOnePaint() takes only the first pending paint.
    void postPaint(NativeWindow window);
    void postButtonPress(NativeWindow window, DevicePoint where);
    void postDrop(NativeWindow window, DropData data, DevicePoint where);
    // Destroys the window and everything inside it; child windows hear destroyed().
    void postDestroy(NativeWindow window);
    // The screen's scale for the child window changed to this (as on a system that reports it).
    void postScreenScale(NativeWindow window, double scale);
    std::size_t pendingEvents() const { return events_.size(); }
    // The answers of delivered drops, oldest first.
    const std::vector<bool>& dropAnswers() const { return dropAnswers_; }
    // How many events and paints have been delivered.
    int deliveredPaints() const { return deliveredPaints_; }

    // Input: setInput makes the step current at once and drops the script. Every inputState()
    // query first moves to the next scripted step, if there is one, so a tracking loop that reads
    // the buttons once per pass sees one step per pass; the cursor follows the current step.
    // When the script runs out the last step stays.
    void setInput(const InputStep& step);
    void scriptInput(const std::vector<InputStep>& steps);
    std::size_t pendingInputSteps() const { return pendingInput_.size(); }

    // Clock: sleep() advances it instead of waiting.
    void setTickCount(std::uint32_t ticks) { ticks_ = ticks; }
    std::uint64_t sleptMilliseconds() const { return slept_; }
    // 500 until set.
    void setDoubleClickTime(std::uint32_t milliseconds) { doubleClickTime_ = milliseconds; }
    int sleeps() const { return sleeps_; }

    void setDialogFrameHeight(int height) { dialogFrameHeight_ = height; }

    // Message boxes shown, oldest first (each is also echoed to standard error).
    const std::vector<ShownMessageBox>& shownMessageBoxes() const { return messageBoxes_; }

    // Menus: the answer of the next popupMenu calls (nothing until set), and what was shown.
    void scriptMenuChoice(std::optional<int> choice) { menuChoice_ = choice; }
    const std::vector<ShownMenu>& shownMenus() const { return menus_; }

    // Edit fields: the text and ending that the next open field receives at the following pump.
    void scriptEditField(const std::string& text, EditEnd end);
    const std::vector<OpenedEditField>& openedEditFields() const { return editFields_; }
    // Fields open now.
    int openEditFieldCount() const;

private:
    struct WindowEntry;
    struct Event {
        enum class Kind { Paint, Button, Drop, Destroy, ScreenScale };
        Kind kind;
        NativeWindow window;
        DevicePoint where;
        DropData data;
        double scale = 1.0;
    };
    class Child;
    class Field;
    friend class Child;
    friend class Field;

    WindowEntry* find(NativeWindow window);
    const WindowEntry* find(NativeWindow window) const;
    void destroyTree(NativeWindow window);
    void deliver(const Event& event);
    void paintNow(WindowEntry& entry);
    void childGone(NativeWindow window);
    void fieldGone(Field* field);
    // Edit fields opened with a script end at the pump after they opened.
    void endScriptedEditFields();

    std::map<NativeWindow, std::unique_ptr<WindowEntry>> windows_;
    NativeWindow nextHandle_ = 0x100;
    std::deque<Event> events_;
    std::vector<bool> dropAnswers_;
    int deliveredPaints_ = 0;

    InputStep input_;
    std::deque<InputStep> pendingInput_;
    std::uint32_t ticks_ = 0;
    std::uint64_t slept_ = 0;
    int sleeps_ = 0;
    std::uint32_t doubleClickTime_ = 500;
    int dialogFrameHeight_ = 3;
    bool refuseDrops_ = false;

    std::vector<ShownMessageBox> messageBoxes_;
    std::optional<int> menuChoice_;
    std::vector<ShownMenu> menus_;

    struct EditScript {
        std::string text;
        EditEnd end;
    };
    std::optional<EditScript> editScript_;
    std::vector<OpenedEditField> editFields_;
    std::vector<Field*> openFields_;
};

// The same display that acquireDisplay() hands out, with its controls.
std::shared_ptr<HeadlessDisplay> acquireHeadlessDisplay();

// Bitmaps ------------------------------------------------------------------------------------

// Makes a bitmap resource of the image available under the id (0x00RRGGBB pixels).
void registerBitmap(int id, const raster::Image& image);
void unregisterBitmap(int id);

// PNG ----------------------------------------------------------------------------------------

// Writes the image as an 8-bit RGB PNG file; false when the file cannot be written.
bool writePng(const raster::Image& image, const std::string& path);

} // namespace gravelmor::platform::headless
