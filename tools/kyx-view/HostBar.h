#pragma once

// The bar kyx-view shows above a module's editor, as plug-in hosts do: previous and next, the
// current program's name, which opens a menu of the module's programs, a menu with "Save
// program…" and "Load program…" (the file name is typed into the bar), and the live status.
// It is drawn with the platform seam's device in a child window of the tool's own top-level
// window; its menus are the seam's popup menu and its file name the seam's edit field, so it
// looks and behaves the same wherever the seam runs.

#include "platform/Display.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kyxview {

class HostBar : private gravelmor::platform::WindowEvents,
                private gravelmor::platform::EditFieldEvents {
public:
    // The bar's height: one row, and a second for the live status.
    static constexpr int RowHeight = 22;

    // What the bar asks of its host. Each may throw std::exception; its text is shown in the
    // bar.
    struct Actions {
        std::function<void(int)> selectProgram;
        std::function<void(const std::string&)> saveProgram;
        std::function<void(const std::string&)> loadProgram;
    };

    // Null, with one line on standard error, when the seam has no display to draw on.
    static std::unique_ptr<HostBar> create(gravelmor::platform::NativeWindow parent, int width,
                                           int rows, Actions actions);
    ~HostBar();
    HostBar(const HostBar&) = delete;
    HostBar& operator=(const HostBar&) = delete;

    // What the bar shows; it is drawn again only when something changed.
    void show(const std::vector<std::string>& programs, int current, const std::string& name,
              const std::string& status);
    void setWidth(int width);
    // Handles the bar's pending window events (clicks, paints); never blocks.
    void pump();

    // The shortcuts' actions, as the bar's own buttons do them.
    void previous();
    void next();
    void openProgramMenu();
    void askForFile(bool save);

    // A note shown in the status row (where the bar has one) until the next action ("saved
    // to …").
    void note(const std::string& text);

private:
    HostBar(std::shared_ptr<gravelmor::platform::Display> display, int rows, Actions actions);

    // WindowEvents
    void paint(gravelmor::platform::Device& device,
               const gravelmor::platform::DeviceRect& dirty) override;
    void buttonPressed(gravelmor::platform::Device& device,
                       gravelmor::platform::DevicePoint where) override;
    bool dropped(const gravelmor::platform::DropData&, gravelmor::platform::DevicePoint) override {
        return false;
    }
    std::optional<gravelmor::platform::EditFieldColors> editFieldColors() override;
    void destroyed() override;
    // EditFieldEvents
    void committed(const std::string& text) override;
    void cancelled() override;

    enum class Part { None, Previous, Next, Name, Menu };
    Part partAt(gravelmor::platform::DevicePoint where) const;
    gravelmor::platform::DeviceRect rectOf(Part part) const;
    void run(const std::function<void()>& action);
    void redraw();

    std::shared_ptr<gravelmor::platform::Display> display_;
    std::unique_ptr<gravelmor::platform::ChildWindow> window_;
    std::unique_ptr<gravelmor::platform::EditField> field_;
    Actions actions_;
    int width_ = 0;
    int rows_ = 1;
    std::vector<std::string> programs_;
    int current_ = -1;
    std::string name_;
    std::string status_;
    std::string note_;
    bool savingFile_ = false;
    bool destroyed_ = false;
};

} // namespace kyxview
