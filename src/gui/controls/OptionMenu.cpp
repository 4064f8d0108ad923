#include "gui/controls/OptionMenu.h"

#include "gui/Bitmap.h"
#include "gui/Frame.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <string>

namespace gravelmor::gui {

namespace {
constexpr std::size_t EntryTextLimit = TextBufferSize - 1;
// Item numbers travel in 16 bits on some systems.
constexpr int ItemNumberLimit = 0x10000;

// Cuts a long text to the limit and terminates it, so the destination needs room for up to
// TextBufferSize bytes. memmove allows the two to overlap, as when an entry is set from its own
// buffer.
void copyText(char* destination, const char* source) {
    const std::size_t length = std::min(std::strlen(source), EntryTextLimit);
    std::memmove(destination, source, length);
    destination[length] = '\0';
}

bool startsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The path holds the menus being walked from the root down, which is how a menu nested in itself
// is noticed.
bool onPath(const std::vector<const OptionMenu*>& path, const OptionMenu* menu) {
    return std::find(path.begin(), path.end(), menu) != path.end();
}
} // namespace

OptionMenu::OptionMenu(const Rect& size, ControlListener* listener, int tag, Bitmap* background,
                       Bitmap* pressedBackground, int style)
    : ParamDisplay(size, background, style), pressedBackground_(pressedBackground) {
    listener_ = listener;
    tag_ = tag;
    if (pressedBackground_) {
        pressedBackground_->remember();
    }
}

OptionMenu::~OptionMenu() {
    removeAllEntries();
    if (pressedBackground_) {
        pressedBackground_->forget();
    }
}

bool OptionMenu::isSeparator(int index) const {
    return std::strcmp(entries_[index].get(), "-") == 0;
}

bool OptionMenu::isTitle(int index) const {
    return startsWith(entries_[index].get(), "-T");
}

OptionMenu* OptionMenu::getSubMenu(int index) const {
    return index >= 0 && index < subMenuCount_ ? subMenus_[index] : nullptr;
}

// Entries ------------------------------------------------------------------------------------

bool OptionMenu::addEntry(const char* text, int index) {
    if (entryCount_ >= MaxEntries) {
        return false;
    }
    // A failed allocation leaves the count unchanged, so the slot stays outside the list.
    entries_[entryCount_].reset(new (std::nothrow) char[TextBufferSize]());
    if (!entries_[entryCount_]) {
        return false;
    }
    int slot = entryCount_;
    // A negative index appends. Inserting X at 1 into A, B, C moves C to slot 3 and B to slot 2
    // before X is written; going from the end down keeps a text from being overwritten before it
    // is copied. A current entry at 1 follows to 2, and an index past the end is cut to the end.
    if (index >= 0) {
        // The texts move; the check marks and the submenus stay where they are.
        for (int i = entryCount_; i > index; --i) {
            copyText(entries_[i].get(), entries_[i - 1].get());
        }
        slot = std::min(index, entryCount_);
        if (current_ >= index) {
            ++current_;
        }
    }
    copyText(entries_[slot].get(), text ? text : "");
    ++entryCount_;
    if (current_ == -1) {
        current_ = 0;
    }
    return true;
}

bool OptionMenu::addSubMenu(OptionMenu* menu, const char* title) {
    // Removing a submenu's entry leaves the submenu listed, so the list has a bound of its own.
    if (entryCount_ > MaxEntries - 1 || subMenuCount_ >= MaxSubMenus || !menu || !title) {
        return false;
    }
    // The prefix marks the entry as a submenu; buildMenu pairs the first such entry with the first
    // listed submenu, the second with the second.
    const std::string entry = std::string("-M") + title;
    if (!addEntry(entry.c_str(), -1)) {
        return false;
    }
    // Listed only after the entry went in, so a failed add leaves no submenu without an entry.
    subMenus_[subMenuCount_++] = menu;
    menu->remember();
    return true;
}

int OptionMenu::getCurrent(char* text, bool countSeparators) {
    if (current_ < 0 || current_ >= entryCount_) {
        return -1;
    }
    if (text) {
        copyText(text, entries_[current_].get());
    }
    if (countSeparators) {
        return current_;
    }
    // For entries A, -, B with B current the result is 1 here, but 2 when separators count. Titles
    // are skipped too.
    int position = 0;
    for (int i = 0; i < current_; ++i) {
        if (!isSeparator(i) && !isTitle(i)) {
            ++position;
        }
    }
    return position;
}

bool OptionMenu::setCurrent(int index, bool countSeparators) {
    if (index < 0 || index >= entryCount_) {
        return false;
    }
    if (countSeparators) {
        if (isSeparator(index)) {
            return false;
        }
        current_ = index;
        setDirty(true);
        return true;
    }
    // The reverse of the count in getCurrent: with A, -, B, index 1 selects entry 2.
    int seen = 0;
    for (int i = 0; i < entryCount_; ++i) {
        if (isSeparator(i) || isTitle(i)) {
            continue;
        }
        if (seen == index) {
            current_ = i;
            setDirty(true);
            return true;
        }
        ++seen;
    }
    return false;
}

bool OptionMenu::getEntry(int index, char* text) {
    if (index < 0 || index >= entryCount_) {
        return false;
    }
    if (text) {
        copyText(text, entries_[index].get());
    }
    return true;
}

bool OptionMenu::setEntry(int index, const char* text) {
    if (index < 0 || index >= entryCount_) {
        return false;
    }
    if (text) {
        copyText(entries_[index].get(), text);
    }
    return true;
}

bool OptionMenu::removeEntry(int index) {
    if (index < 0 || index >= entryCount_) {
        return false;
    }
    // The count drops first, so the loop's last step reads the old last entry, whose buffer is
    // released afterwards.
    --entryCount_;
    for (int i = index; i < entryCount_; ++i) {
        copyText(entries_[i].get(), entries_[i + 1].get());
        checks_[i] = checks_[i + 1];
    }
    // Keeps the same text current when an earlier entry goes: removing 1 with 3 current gives 2.
    if (current_ >= index) {
        --current_;
    }
    entries_[entryCount_].reset();
    checks_[entryCount_] = false;
    if (entryCount_ == 0) {
        current_ = -1;
    }
    return true;
}

bool OptionMenu::removeAllEntries() {
    for (int i = 0; i < entryCount_; ++i) {
        entries_[i].reset();
    }
    entryCount_ = 0;
    current_ = -1;
    checks_.fill(false);
    for (int i = 0; i < subMenuCount_; ++i) {
        OptionMenu* menu = subMenus_[i];
        subMenus_[i] = nullptr;
        menu->forget();
    }
    subMenuCount_ = 0;
    return true;
}

int OptionMenu::getNbEntries() {
    return entryCount_;
}

int OptionMenu::getIndex(const char* text) {
    if (!text) {
        return -1;
    }
    for (int i = 0; i < entryCount_; ++i) {
        if (std::strcmp(entries_[i].get(), text) == 0) {
            return i;
        }
    }
    return -1;
}

bool OptionMenu::checkEntry(int index, bool state) {
    if (index < 0 || index >= entryCount_) {
        return false;
    }
    checks_[index] = state;
    return true;
}

bool OptionMenu::checkEntryAlone(int index) {
    if (index < 0 || index >= entryCount_) {
        return false;
    }
    checks_.fill(false);
    checks_[index] = true;
    return true;
}

bool OptionMenu::isCheckEntry(int index) {
    if (index < 0 || index >= entryCount_) {
        return false;
    }
    return checks_[index];
}

void OptionMenu::setNbItemsPerColumn(int count) {
    itemsPerColumn_ = count;
}

int OptionMenu::getNbItemsPerColumn() {
    return itemsPerColumn_;
}

void OptionMenu::setValue(float value) {
    // The truncated value must name an entry (NaN names none).
    if (!(value > -1.0f && value < static_cast<float>(entryCount_))) {
        return;
    }
    // Truncation goes towards zero: 2.7 names entry 2 and -0.5 names entry 0, while value_ keeps
    // the fraction.
    const int index = static_cast<int>(value);
    current_ = index;
    if (style_ & ToggleCheckStyle) {
        checks_[index] = !checks_[index];
    }
    value_ = value;
    setDirty(true);
}

// Drawing and the popup ----------------------------------------------------------------------

void OptionMenu::draw(DrawContext* context) {
    if (current_ >= 0 && current_ < entryCount_) {
        drawText(context, entries_[current_].get(), nullptr);
    }
}

void OptionMenu::mouse(DrawContext* context, Point&) {
    if (!mouseEnabled_ || !frame_ || !context) {
        return;
    }
    lastButtons_ = context->getMouseButtons();
    if (!(lastButtons_ & (MouseLeft | MouseRight))) {
        return;
    }
    if (pressedBackground_) {
        const char* text = current_ >= 0 && current_ < entryCount_ ? entries_[current_].get() : "";
        drawText(context, text, pressedBackground_);
        pressedShown_ = true;
    }
    frame_->setFocusView(this);
    takeFocus(context);
}

void OptionMenu::loseFocus(DrawContext*) {
    popupMenu_ = nullptr;
}

// Fills items with this menu's entries and, recursively, those of its submenus. A menu takes a
// block of numbers as long as its entry list before its submenus take theirs: a root with 3
// entries has 0 to 2, its first submenu with 2 entries has 3 and 4. A menu already on the path
// returns false before it takes any numbers, which stops a cycle.
bool OptionMenu::buildMenu(int& counter, std::vector<platform::MenuItem>& items,
                           std::vector<const OptionMenu*>& path) const {
    if (onPath(path, this)) {
        return false;
    }
    path.push_back(this);
    const int first = counter;
    counter += entryCount_;
    int nextSubMenu = 0;
    int appended = 0;
    for (int i = 0; i < entryCount_; ++i) {
        const char* text = entries_[i].get();
        platform::MenuItem item;
        // Numbers follow the entry index, so separators and left-out entries use one up too, and
        // subtracting the block's start gives the index back.
        item.number = first + i;
        if (std::strcmp(text, "-") == 0) {
            item.kind = platform::MenuItem::Kind::Separator;
            items.push_back(std::move(item));
            ++appended;
            continue;
        }
        // Counts the items put in rather than the entries: with 10 per column, the 11th and 21st
        // items start a new column. Separators count but carry no break.
        item.columnBreak = entryCount_ < ColumnBreakLimit && itemsPerColumn_ > 0 && appended > 0 &&
                           appended % itemsPerColumn_ == 0;
        if (startsWith(text, "-M")) {
            // Without a submenu left, or one that cannot be built, the entry is left out.
            if (nextSubMenu >= subMenuCount_) {
                continue;
            }
            // Advanced before the build, so a submenu that fails still uses up its place and later
            // entries keep their own.
            const OptionMenu* menu = subMenus_[nextSubMenu++];
            item.kind = platform::MenuItem::Kind::Submenu;
            item.text = text + 2;
            if (!menu->buildMenu(counter, item.children, path)) {
                continue;
            }
        } else if (startsWith(text, "-G")) {
            item.text = text + 2;
            item.greyed = true;
        } else if (startsWith(text, "-T")) {
            item.text = text + 2;
            item.disabled = true;
        } else {
            item.text = text;
            // Toggle marks take precedence; the current entry is ticked only when that style is
            // off.
            item.checked = (style_ & ToggleCheckStyle)
                               ? checks_[i]
                               : (style_ & CheckCurrentStyle) && i == current_;
        }
        items.push_back(std::move(item));
        ++appended;
    }
    // Taking this menu off again lets one submenu appear under two parents without being mistaken
    // for a cycle.
    path.pop_back();
    return true;
}

OptionMenu* OptionMenu::findMenu(int number, int& index, int& counter,
                                 std::vector<const OptionMenu*>& path) {
    // The same walk as buildMenu, so that both agree on every number.
    if (onPath(path, this)) {
        return nullptr;
    }
    const int first = counter;
    counter += entryCount_;
    // Earlier blocks were ruled out before this one was reached. With blocks 0 to 2 and 3 to 4,
    // number 4 gives index 1 in the second.
    if (number < counter) {
        index = number - first;
        return this;
    }
    path.push_back(this);
    OptionMenu* found = nullptr;
    for (int i = 0; i < subMenuCount_ && !found; ++i) {
        found = subMenus_[i]->findMenu(number, index, counter, path);
    }
    path.pop_back();
    return found;
}

void OptionMenu::takeFocus(DrawContext* context) {
    if (!frame_) {
        return;
    }
    std::optional<int> result;

    Point origin;
    if (context) {
        origin = context->getWindowOrigin();
    } else if (platform::ChildWindow* window = frame_->getWindow()) {
        const platform::DeviceRect r = window->screenRect();
        origin = {r.left, r.top};
    }

    {
        std::vector<platform::MenuItem> items;
        std::vector<const OptionMenu*> path;
        int counter = 0;
        buildMenu(counter, items, path);
        popupMenu_ = &items;
        if (platform::Display* display = frame_->getDisplay()) {
            // The window's origin is in device pixels, the menu's rectangle in panel pixels.
            const platform::DevicePoint screen{
                origin.h + frame_->toDevice(size_.left),
                origin.v + frame_->toDevice((style_ & PopupTopStyle) ? size_.top : size_.bottom)};
            const platform::MenuButton tracking = (lastButtons_ & MouseRight)
                                                      ? platform::MenuButton::Right
                                                      : platform::MenuButton::Left;
            const std::optional<int> answer =
                display->popupMenu(items, screen, tracking, frame_->getScale());
            if (answer && *answer >= 0 && *answer < ItemNumberLimit) {
                result = answer;
            }
        }
        popupMenu_ = nullptr;
    }
    frame_->setFocusView(nullptr);

    if (!result && !pressedBackground_) {
        return;
    }
    if (pressedShown_) {
        // The pressed look gives way to the control's own once the popup is gone.
        pressedShown_ = false;
        setDirty(true);
    }

    auto finish = [&](DrawContext* drawContext) {
        if (result) {
            int index = 0;
            int counter = 0;
            std::vector<const OptionMenu*> path;
            if (OptionMenu* menu = findMenu(*result, index, counter, path)) {
                menu->setValue(static_cast<float>(index));
                if (listener_) {
                    listener_->valueChanged(drawContext, menu);
                }
            }
        }
        // The editor redraws what is dirty; a throttled idle step may leave this control out,
        // so it draws itself when it can.
        doIdle();
        if (drawContext && drawContext->getDevice() && isDirty() && frame_->isOpen()) {
            draw(drawContext);
        }
        setDirty(false);
    };

    platform::ChildWindow* window = frame_->isOpen() ? frame_->getWindow() : nullptr;
    if (context || !result || !window) {
        finish(context);
        return;
    }
    platform::Device* device = window->acquireDevice();
    if (!device) {
        finish(nullptr);
        return;
    }
    {
        DrawContext temporary(frame_, device, window);
        finish(&temporary);
    }
    window->releaseDevice(device);
}

} // namespace gravelmor::gui
