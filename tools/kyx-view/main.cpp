// kyx-view: a standalone host for a Kyx module's editor. It opens the editor in a window of
// its own and answers what a host answers; with --jack it also plays the module live.

#include "EventLoop.h"
#include "HostBar.h"
#include "Live.h"
#include "StopSignals.h"
#include "ViewOptions.h"
#include "kyxhost/EditorHost.h"
#include "kyxhost/EditorWindow.h"
#include "kyxhost/Errors.h"
#include "kyxhost/Files.h"
#include "kyxhost/Host.h"
#include "kyxhost/Instance.h"
#include "kyxhost/Session.h"
#include "kyxhost/ToolMain.h"

#include <atomic>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifndef KYX_VIEW_DEFAULT_MODULE
#error "KYX_VIEW_DEFAULT_MODULE must name the module's path relative to this tool"
#endif

namespace kyxview {
namespace {

using gravelmor::host::HostOpBeginEdit;
using gravelmor::host::HostOpEndEdit;
using gravelmor::host::HostOpParameterChanged;
using kyxhost::EditorSize;
using kyxhost::EditorWindow;
using kyxhost::OpenEditor;
using kyxhost::Session;
using kyxhost::ToolError;
using kyxhost::WindowError;

// Flushed line by line, because standard output into a pipe is otherwise buffered in blocks and a
// program reading the replies would wait for them.
void reply(const std::string& text) {
    std::fprintf(stdout, "%s\n", text.c_str());
    std::fflush(stdout);
}

// The host the module talks to. It keeps no record (a session runs for hours) and prints the
// parameter changes and edit gestures of the editor as they arrive. The editor calls from the
// window thread, inside its idle; a change from any other thread is printed without asking
// the module for its display text, which only the window thread may do.
class ViewHost : public kyxhost::Host {
public:
    // Names read once, before the editor opens; the instance for the display texts.
    void attach(kyxhost::Instance* instance, std::vector<std::string> names) {
        // The instance last: a call from another thread that sees it sees the names too.
        names_ = std::move(names);
        // attach() must run on the thread that will idle the editor, since handle() compares later
        // callers with this id.
        windowThread_ = std::this_thread::get_id();
        instance_.store(instance);
    }
    void detach() { instance_ = nullptr; }

    std::intptr_t handle(const kyxhost::HostCall& call) override {
        kyxhost::Instance* instance = instance_.load();
        if (call.record == nullptr || instance == nullptr) {
            return answer(call);
        }
        switch (call.opcode) {
        case HostOpParameterChanged: {
            std::string line = name(call.index) + " = ";
            char number[64];
            if (std::this_thread::get_id() == windowThread_ && call.index >= 0 &&
                call.index < std::int32_t(names_.size())) {
                const std::string label = instance->getParameterLabel(call.index);
                line += instance->getParameterDisplay(call.index) +
                        (label.empty() ? "" : " " + label) + " ";
                std::snprintf(number, sizeof number, "(parameter %d, %.6g)", int(call.index),
                              double(call.opt));
            } else {
                std::snprintf(number, sizeof number, "%.6g (parameter %d)", double(call.opt),
                              int(call.index));
            }
            reply(line + number);
            break;
        }
        case HostOpBeginEdit:
            reply("begin edit " + name(call.index) + " (parameter " + std::to_string(call.index) +
                  ")");
            break;
        case HostOpEndEdit:
            reply("end edit " + name(call.index) + " (parameter " + std::to_string(call.index) +
                  ")");
            break;
        default:
            break;
        }
        return answer(call);
    }

private:
    // An index outside the list gets a general word instead of a name; the callers print the
    // number beside it.
    std::string name(std::int32_t index) const {
        return index >= 0 && index < std::int32_t(names_.size()) ? names_[std::size_t(index)]
                                                                 : "parameter";
    }

    // Atomic because the module may call from several threads. The two members below are plain:
    // attach() writes them before it stores this pointer, and handle() reads them only after
    // seeing it set.
    std::atomic<kyxhost::Instance*> instance_{nullptr};
    std::vector<std::string> names_;
    std::thread::id windowThread_;
};

// Cuts at the first dot of the last path part, not the last dot: "lib/Amp.v2.so" gives "Amp". A
// name that begins with a dot is kept whole, and a path that ends in a slash falls back to the
// tool's name.
std::string fileStem(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find('.');
    if (dot != std::string::npos && dot > 0) {
        name.resize(dot);
    }
    return name.empty() ? "kyx-view" : name;
}

void applyStartSettings(Session& session, const ViewOptions& o,
                        const std::vector<std::string>& programNames) {
    if (o.program) {
        session.selectProgram(kyxhost::findProgram(programNames, *o.program));
    }
    if (!o.loadProgram.empty()) {
        session.loadChunk(o.loadProgram, true);
    }
    for (const TextSetting& s : o.settings) {
        const std::string note =
            session.setParameterAsTyped(kyxhost::resolveParameter(session, s.name), s.text);
        if (!note.empty()) {
            std::fprintf(stderr, "kyx-view: %s\n", note.c_str());
        }
    }
}

// Each part brings its own separator, so an empty one leaves no stray dash: with no live text the
// title is just "GravelmorKyx - Lead Drive".
std::string windowTitle(const std::string& effect, const std::string& program,
                        const std::string& live) {
    std::string title = effect;
    if (!program.empty()) {
        title += " - " + program;
    }
    if (!live.empty()) {
        title += " - " + live;
    }
    return title;
}

std::string modulePathFor(const ViewOptions& o) {
    return kyxhost::modulePath(o.module, KYX_VIEW_DEFAULT_MODULE);
}

int runSnapshot(const ViewOptions& o) {
    const std::string modulePath = modulePathFor(o);
    // Outlives the instance: the module may keep its connection to it until it is closed.
    kyxhost::SnapshotDisplay display;
    Session session(modulePath);
    if (!o.loadBank.empty()) {
        session.loadChunk(o.loadBank, false);
    }
    applyStartSettings(session, o, session.programNames());
    if (o.scale && !session.instance().setEditorScale(*o.scale)) {
        std::fprintf(stderr, "kyx-view: the editor does not take the scale; it draws at 1\n");
    }
    kyxhost::writeEditorSnapshot(session.instance().record(), o.snapshot);
    if (!o.saveProgram.empty()) {
        session.saveChunk(o.saveProgram, true);
    }
    return 0;
}

// The bar's keys: Page Up and Page Down the previous and next program, F2 the menu of
// programs, Ctrl+S and Ctrl+O save and load (X11 keysyms).
void runShortcut(HostBar& bar, const EditorWindow::Key& key) {
    constexpr unsigned long PageUp = 0xFF55;
    constexpr unsigned long PageDown = 0xFF56;
    constexpr unsigned long F2 = 0xFFBF;
    if (key.symbol == PageUp) {
        bar.previous();
    } else if (key.symbol == PageDown) {
        bar.next();
    } else if (key.symbol == F2) {
        bar.openProgramMenu();
    } else if (key.control && (key.symbol == 's' || key.symbol == 'S')) {
        bar.askForFile(true);
    } else if (key.control && (key.symbol == 'o' || key.symbol == 'O')) {
        bar.askForFile(false);
    }
}

// What the host bar shows: the programs by name, the current one, and the live state. The
// program is read on every turn, so the bar follows a change whoever made it (the bar, the
// commands on standard input, the module).
struct BarState {
    std::vector<std::string> programs;
    int current = -1;
    std::string name;

    void follow(Session& session) {
        current = session.currentProgram();
        name = session.programName();
        if (current >= 0 && current < static_cast<int>(programs.size())) {
            programs[static_cast<std::size_t>(current)] = name;
        }
    }
};

// The editor in its window: idled when due, titled with the program, closed when the user
// closes the window; and the host's bar above it, with its keys.
class WindowSource : public EventSource {
public:
    WindowSource(EditorWindow& window, OpenEditor& editor, std::mutex& control,
                 std::function<std::string()> title, Session& session, BarState& state,
                 HostBar* bar, std::function<std::string()> status)
        : window_(window), editor_(editor), control_(control), title_(std::move(title)),
          session_(session), state_(state), bar_(bar), status_(std::move(status)) {}

    int descriptor() const override { return window_.eventDescriptor(); }
    // The bar's own display is pumped on the window's turns: a bar busy with a menu or a file
    // name takes them sooner.
    int dueIn() const override { return bar_ != nullptr ? std::min(due_, 30) : due_; }

    bool turn(bool) override {
        {
            std::lock_guard<std::mutex> lock(control_);
            due_ = editor_.idleIfDue();
            state_.follow(session_);
            window_.setTitle(title_());
        }
        window_.pump();
        if (bar_ != nullptr) {
            bar_->setWidth(window_.width());
            bar_->show(state_.programs, state_.current, state_.name, status_());
            for (const EditorWindow::Key& key : window_.takeKeys()) {
                runShortcut(*bar_, key);
            }
            bar_->pump();
        }
        return !window_.closeRequested();
    }

    bool waitAlone(int milliseconds) override {
        window_.wait(milliseconds);
        return true;
    }

private:
    EditorWindow& window_;
    OpenEditor& editor_;
    std::mutex& control_;
    std::function<std::string()> title_;
    Session& session_;
    BarState& state_;
    HostBar* bar_;
    std::function<std::string()> status_;
    int due_ = 0;
};

// The bar's actions on the session, each printed as it is done.
HostBar::Actions barActions(Session& session, std::mutex& control, HostBar*& bar) {
    HostBar::Actions actions;
    actions.selectProgram = [&session, &control](int number) {
        std::lock_guard<std::mutex> lock(control);
        session.selectProgram(number);
        reply("program " + std::to_string(number) + ": " + session.programName());
    };
    actions.saveProgram = [&session, &control, &bar](const std::string& path) {
        std::lock_guard<std::mutex> lock(control);
        session.saveChunk(path, true);
        reply("saved program " + std::to_string(session.currentProgram()) + " to " + path);
        bar->note("saved to " + path);
    };
    actions.loadProgram = [&session, &control, &bar](const std::string& path) {
        std::lock_guard<std::mutex> lock(control);
        session.loadChunk(path, true);
        const int current = session.currentProgram();
        reply("loaded " + path + " into program " + std::to_string(current));
        reply("program " + std::to_string(current) + ": " + session.programName());
        bar->note("loaded " + path);
    };
    return actions;
}

int run(const ViewOptions& o) {
    if (!o.snapshot.empty()) {
        return runSnapshot(o);
    }
    // Everything that can be refused is refused before the server sees a client.
    const std::unique_ptr<Live> live = prepareLive(o);
    const std::string modulePath = modulePathFor(o);
    auto host = std::make_shared<ViewHost>();
    Session session(modulePath, host);
    if (!o.loadBank.empty()) {
        session.loadChunk(o.loadBank, false);
    }
    // Names are read once, before audio: asking the module for them switches programs.
    const std::vector<std::string> programNames = session.programNames();
    applyStartSettings(session, o, programNames);
    std::vector<std::string> parameterNames;
    for (int i = 0; i < session.parameterCount(); ++i) {
        parameterNames.push_back(session.parameterName(i));
    }
    const std::string effect = fileStem(modulePath);

    std::optional<EditorSize> size;
    if (!o.noEditor) {
        const double scale = o.scale.value_or(kyxhost::desktopScale());
        if (scale != 1.0 && !session.instance().setEditorScale(scale) && o.scale) {
            std::fprintf(stderr, "kyx-view: the editor does not take the scale; it draws at 1\n");
        }
        size = kyxhost::editorSize(session.instance().record());
        if (!size && !live) {
            throw ToolError("the module '" + modulePath +
                            "' has no editor: its record reports none, or an empty rectangle");
        }
    }

    EventLoop loop;
    const std::unique_ptr<EventSource> signals = stopSignals();
    if (signals) {
        loop.add(*signals);
    }
    // Serialises every call into the module made off the audio thread.
    std::mutex control;
    // However run() ends, the client closes before the session goes.
    struct CloseLive {
        Live* live;
        ~CloseLive() {
            if (live != nullptr) {
                live->close();
            }
        }
    } closeLive{live.get()};
    if (live) {
        live->start(session, control, programNames, effect,
                    !o.noEditor && !size
                        ? "the module has no editor; playing without the editor window"
                        : "");
    }

    std::unique_ptr<EditorWindow> window;
    std::unique_ptr<OpenEditor> editor;
    // The title names the effect and its program; the live state is the bar's second row.
    auto title = [&] { return windowTitle(effect, session.programName(), ""); };
    const int barRows = live ? 2 : 1;
    if (size) {
        host->attach(&session.instance(), parameterNames);
        try {
            window = EditorWindow::create(title(), size->width, size->height,
                                          barRows * HostBar::RowHeight);
        } catch (const WindowError& e) {
            // Live audio needs no window: a box without a display still plays.
            if (!live) {
                throw;
            }
            live->message(std::string(e.what()) + "; playing without the editor window");
        }
        if (window) {
            std::lock_guard<std::mutex> lock(control);
            session.instance().setKnobMode(o.knobMode);
            editor = std::make_unique<OpenEditor>(session.instance().record(), *window);
        }
    }

    // The host's bar, where the window gives it a place.
    BarState barState{programNames};
    HostBar* barPointer = nullptr;
    std::unique_ptr<HostBar> bar;
    if (window && window->barParent() != nullptr) {
        barState.follow(session);
        bar = HostBar::create(
            reinterpret_cast<gravelmor::platform::NativeWindow>(window->barParent()),
            window->width(), barRows, barActions(session, control, barPointer));
        barPointer = bar.get();
    }

    int exitStatus = 0;
    std::unique_ptr<WindowSource> windowSource;
    if (editor) {
        windowSource = std::make_unique<WindowSource>(
            *window, *editor, control, title, session, barState, bar.get(),
            [&] { return live ? live->summary() : std::string(); });
        loop.add(*windowSource);
    }
    if (live) {
        live->addSources(loop, window != nullptr, exitStatus);
    }
    loop.run();

    {
        std::lock_guard<std::mutex> lock(control);
        editor.reset();
    }
    host->detach();
    bar.reset();
    window.reset();
    if (live) {
        live->close();
    }
    if (!o.saveProgram.empty()) {
        session.saveChunk(o.saveProgram, true);
    }
    return exitStatus;
}

} // namespace
} // namespace kyxview

int main(int argc, char** argv) {
    using namespace kyxview;
    return kyxhost::runTool({"kyx-view", " (see kyx-view --help)\n"}, [&] {
        const ViewOptions options = parseOptions(argc, argv);
        if (options.help) {
            std::fputs(helpText(), stdout);
            return 0;
        }
        return run(options);
    });
}
