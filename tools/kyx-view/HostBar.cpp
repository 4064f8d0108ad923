/*
 * Draws a one- or two-row strip of buttons in a child window and turns clicks on it into calls to
 * the host's actions. The host pushes programs, selection and status in through show, which stores
 * them and invalidates the window; paint later draws from that stored state. Clicks are matched to
 * a part by the same rectangles paint uses, and the resulting action goes through run, which turns
 * an exception into a note. An action does not move the selection here: current_ changes only when
 * the host calls show again. Events arrive through the display, so pump has to be called
 * regularly.
 */
#include "HostBar.h"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace kyxview {

namespace platform = gravelmor::platform;
using platform::DevicePoint;
using platform::DeviceRect;

namespace {

constexpr platform::ColorRef BarColor = platform::makeColorRef(0x2E, 0x2E, 0x2E);
constexpr platform::ColorRef ButtonColor = platform::makeColorRef(0x4A, 0x4A, 0x4A);
constexpr platform::ColorRef EdgeColor = platform::makeColorRef(0x70, 0x70, 0x70);
constexpr platform::ColorRef TextColor = platform::makeColorRef(0xF0, 0xF0, 0xF0);
constexpr platform::ColorRef StatusColor = platform::makeColorRef(0xB8, 0xC8, 0xB8);
constexpr int ButtonWidth = 20;
constexpr int MenuWidth = 24;
constexpr int Gap = 2;

// The seam's texts are 8-bit (Windows-1252): 0x85 is the ellipsis.
constexpr const char* SaveItem = "Save program\x85";
constexpr const char* LoadItem = "Load program\x85";
enum MenuChoice { SaveChoice = 1, LoadChoice = 2 };

// Used for both the bar's own text and the file name field, so the typed name matches the drawn
// one.
platform::FontDescription barFont() {
    platform::FontDescription f;
    f.height = -12;
    f.face = "Arial";
    return f;
}

// The file name a save or load proposes: the program's name, with what a file name should not
// hold replaced.
std::string proposedFile(const std::string& program) {
    // Works byte by byte: control characters, bytes above 0x7E and the listed separators and
    // wildcards each become one underscore. "Pad: A/B" gives "Pad_ A_B.kyxp", an empty name gives
    // "program.kyxp", and a two-byte UTF-8 character gives two underscores.
    std::string name = program.empty() ? "program" : program;
    for (char& c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b > 0x7E || c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' ||
            c == '"' || c == '<' || c == '>' || c == '|') {
            c = '_';
        }
    }
    return name + ".kyxp";
}

} // namespace

std::unique_ptr<HostBar> HostBar::create(platform::NativeWindow parent, int width, int rows,
                                         Actions actions) {
    std::shared_ptr<platform::Display> display = platform::acquireDisplay();
    if (!display) {
        return nullptr;
    }
    std::unique_ptr<HostBar> bar(new HostBar(std::move(display), rows, std::move(actions)));
    bar->width_ = std::max(1, width);
    // The bar must exist before its window, because the window is given the bar as its event
    // receiver.
    bar->window_ = bar->display_->createChild(parent, {0, 0, bar->width_, rows * RowHeight}, *bar);
    if (!bar->window_) {
        return nullptr;
    }
    return bar;
}

HostBar::HostBar(std::shared_ptr<platform::Display> display, int rows, Actions actions)
    : display_(std::move(display)), actions_(std::move(actions)), rows_(std::max(1, rows)) {}

HostBar::~HostBar() {
    // The field was opened inside the window, so it goes first. Both hold this object as their
    // event receiver and are released here, while the other members still exist.
    field_.reset();
    window_.reset();
}

void HostBar::show(const std::vector<std::string>& programs, int current, const std::string& name,
                   const std::string& status) {
    // Lets the host call this on every turn of its loop without causing a repaint. A note in note_
    // is left alone, so a status change does not remove it.
    if (programs == programs_ && current == current_ && name == name_ && status == status_) {
        return;
    }
    programs_ = programs;
    current_ = current;
    name_ = name;
    status_ = status;
    redraw();
}

void HostBar::setWidth(int width) {
    // Clamped before the comparison, so repeated widths of 0 or less count as the 1 already stored
    // and do nothing.
    width = std::max(1, width);
    if (width == width_ || !window_ || destroyed_) {
        return;
    }
    width_ = width;
    window_->setSize(width_, rows_ * RowHeight);
    redraw();
}

void HostBar::pump() {
    display_->pump();
}

void HostBar::note(const std::string& text) {
    note_ = text;
    redraw();
}

void HostBar::redraw() {
    if (window_ && !destroyed_) {
        // Marks the whole bar as stale; the drawing itself happens in paint.
        window_->invalidate({0, 0, width_, rows_ * RowHeight});
    }
}

// Coordinates are relative to the bar's window, and only the name stretches with the width. At
// width 400 the parts span x 2 to 22, 24 to 44, 46 to 372 and 374 to 398, all from y 2 to 20. In a
// very narrow bar the name's right edge can fall left of its left edge.
DeviceRect HostBar::rectOf(Part part) const {
    const int top = Gap;
    const int bottom = RowHeight - Gap;
    switch (part) {
    case Part::Previous:
        return {Gap, top, Gap + ButtonWidth, bottom};
    case Part::Next:
        return {2 * Gap + ButtonWidth, top, 2 * Gap + 2 * ButtonWidth, bottom};
    case Part::Name:
        return {3 * Gap + 2 * ButtonWidth, top, std::max(width_ - 2 * Gap - MenuWidth, 0), bottom};
    case Part::Menu:
        return {width_ - Gap - MenuWidth, top, width_ - Gap, bottom};
    case Part::None:
        break;
    }
    return {};
}

HostBar::Part HostBar::partAt(DevicePoint where) const {
    // Right and bottom edges are exclusive, so at x 22 the click falls in the gap and hits
    // nothing. A name rectangle with its edges crossed matches no point either.
    for (Part part : {Part::Previous, Part::Next, Part::Name, Part::Menu}) {
        const DeviceRect r = rectOf(part);
        if (where.x >= r.left && where.x < r.right && where.y >= r.top && where.y < r.bottom) {
            return part;
        }
    }
    return Part::None;
}

void HostBar::paint(platform::Device& device, const DeviceRect&) {
    platform::Brush bar = platform::createSolidBrush(BarColor);
    platform::Brush button = platform::createSolidBrush(ButtonColor);
    platform::Brush edge = platform::createSolidBrush(EdgeColor);
    platform::Font font = platform::createFont(barFont());
    // Repaints everything, whatever part was reported as dirty.
    device.fillRect({0, 0, width_, rows_ * RowHeight}, bar);
    const platform::Font oldFont = device.selectFont(font);
    device.setBackgroundMode(platform::BackgroundMode::Transparent);
    const unsigned line =
        platform::TextSingleLine | platform::TextVerticalCenter | platform::TextNoPrefix;

    // Fills with the edge colour, then again one pixel further in, which leaves a one-pixel
    // border.
    const auto drawButton = [&](Part part, const std::string& text, unsigned align) {
        const DeviceRect r = rectOf(part);
        device.fillRect(r, edge);
        device.fillRect({r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, button);
        device.setTextColor(TextColor);
        device.drawText(text.c_str(), {r.left + 4, r.top, r.right - 4, r.bottom}, line | align);
    };
    drawButton(Part::Previous, "<", platform::TextCenter);
    drawButton(Part::Next, ">", platform::TextCenter);
    std::string name = name_;
    // The number is the zero-based index, as in the program menu; a negative index means no
    // selection and shows the name alone.
    if (current_ >= 0) {
        name = std::to_string(current_) + "  " + name;
    }
    drawButton(Part::Name, name, platform::TextLeft);
    // The menu's arrow at the name's right end: the name opens the menu of programs.
    const DeviceRect n = rectOf(Part::Name);
    device.drawText("v", {n.right - 14, n.top, n.right - 4, n.bottom}, line | platform::TextCenter);
    drawButton(Part::Menu, "\x85", platform::TextCenter);

    // The second row, where there is one: the live status, or a note in its place.
    const std::string status = note_.empty() ? status_ : note_;
    // With a single row, notes and status are kept but not drawn.
    if (rows_ > 1 && !status.empty()) {
        device.setTextColor(StatusColor);
        device.drawText(status.c_str(), {4, RowHeight, width_ - 4, 2 * RowHeight},
                        line | platform::TextLeft);
    }
    // The old font goes back first, so the device no longer has ours selected when it is deleted.
    device.selectFont(oldFont);
    platform::deleteFont(font);
    platform::deleteBrush(edge);
    platform::deleteBrush(button);
    platform::deleteBrush(bar);
}

void HostBar::run(const std::function<void()>& action) {
    try {
        // Cleared before the action, not after, so a note the action itself sets stays visible.
        // The redraw at the end covers the case where nothing new was noted.
        note_.clear();
        action();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kyx-view: %s\n", e.what());
        note(e.what());
    }
    redraw();
}

void HostBar::previous() {
    if (current_ > 0) {
        run([&] { actions_.selectProgram(current_ - 1); });
    }
}

void HostBar::next() {
    // Stops at the last program without wrapping: with 3 programs and index 2, 3 < 3 fails. With
    // no selection (-1) it does nothing.
    if (current_ >= 0 && current_ + 1 < static_cast<int>(programs_.size())) {
        run([&] { actions_.selectProgram(current_ + 1); });
    }
}

void HostBar::openProgramMenu() {
    if (programs_.empty() || !window_ || destroyed_) {
        return;
    }
    std::vector<platform::MenuItem> items;
    for (std::size_t i = 0; i < programs_.size(); ++i) {
        platform::MenuItem item;
        item.text = std::to_string(i) + "  " + programs_[i];
        item.number = static_cast<int>(i);
        item.checked = static_cast<int>(i) == current_;
        items.push_back(item);
    }
    // The popup takes screen coordinates, so the name's lower left corner is offset by the
    // window's position on screen.
    const DeviceRect screen = window_->screenRect();
    const DeviceRect name = rectOf(Part::Name);
    const auto chosen = display_->popupMenu(
        items, {screen.left + name.left, screen.top + name.bottom}, platform::MenuButton::Left);
    // Closing the menu without a choice, or picking the program already selected, calls no action.
    if (chosen && *chosen != current_) {
        const int number = *chosen;
        run([&] { actions_.selectProgram(number); });
    }
}

void HostBar::askForFile(bool save) {
    if (!window_ || destroyed_) {
        return;
    }
    // Drops a field still held from an earlier request before the new one opens, so there is one
    // at most.
    field_.reset();
    savingFile_ = save;
    platform::EditFieldSpec spec;
    const DeviceRect name = rectOf(Part::Name);
    // Covers the name and the menu button together, x 46 to 398 at width 400.
    spec.rect = {name.left, name.top, rectOf(Part::Menu).right, name.bottom};
    spec.text = proposedFile(name_);
    spec.font = barFont();
    spec.colors = {TextColor, ButtonColor};
    field_ = display_->openEditField(*window_, spec, *this);
    note(save ? "save the program as: (Return saves, Escape leaves)"
              : "load a program from: (Return loads, Escape leaves)");
}

void HostBar::buttonPressed(platform::Device&, DevicePoint where) {
    switch (partAt(where)) {
    case Part::Previous:
        previous();
        break;
    case Part::Next:
        next();
        break;
    case Part::Name:
        openProgramMenu();
        break;
    case Part::Menu: {
        platform::MenuItem save;
        save.text = SaveItem;
        save.number = SaveChoice;
        platform::MenuItem load;
        load.text = LoadItem;
        load.number = LoadChoice;
        const DeviceRect screen = window_->screenRect();
        const DeviceRect menu = rectOf(Part::Menu);
        const auto chosen =
            display_->popupMenu({save, load}, {screen.left + menu.left, screen.top + menu.bottom},
                                platform::MenuButton::Left);
        if (chosen) {
            // The menu has just two items, so anything but the save choice means load.
            askForFile(*chosen == SaveChoice);
        }
        break;
    }
    case Part::None:
        break;
    }
}

std::optional<platform::EditFieldColors> HostBar::editFieldColors() {
    return platform::EditFieldColors{TextColor, ButtonColor};
}

void HostBar::destroyed() {
    // The window object is kept until the destructor; from here on the flag makes redraws,
    // resizes, the program menu and file prompts do nothing.
    destroyed_ = true;
}

void HostBar::committed(const std::string& text) {
    const bool save = savingFile_;
    // An empty name counts as leaving: the prompt is cleared and no action runs.
    if (text.empty()) {
        note("");
        return;
    }
    // run clears the prompt first, so afterwards the row shows the status again, the action's own
    // note, or the error text if it threw.
    run([&] {
        if (save) {
            actions_.saveProgram(text);
        } else {
            actions_.loadProgram(text);
        }
    });
}

void HostBar::cancelled() {
    // Removes the prompt, so the second row returns to the live status.
    note("");
}

} // namespace kyxview
