#pragma once

#include "gui/controls/ParamDisplay.h"
#include "platform/Display.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace gravelmor::gui {

// Shows the text of its current entry and, when clicked, pops up a menu of all its entries; the
// chosen entry becomes current, the value becomes its index and the listener is told. Entry texts
// with a prefix become other items: "-" exactly a separator, "-M" a submenu (the next
// OptionMenu of the submenu list), "-G" a greyed item, "-T" a disabled title.
class OptionMenu : public ParamDisplay {
public:
    static constexpr int MaxEntries = 1024;
    static constexpr int MaxSubMenus = 1024;
    // Menus with this many entries or more get no column breaks.
    static constexpr int ColumnBreakLimit = 160;

    OptionMenu(const Rect& size, ControlListener* listener, int tag, Bitmap* background = nullptr,
               Bitmap* pressedBackground = nullptr, int style = 0);
    ~OptionMenu() override;

    // Draws the current entry's text; without one nothing is drawn and the control stays dirty.
    void draw(DrawContext* context) override;
    // Left or right button: shows the pressed background, then the popup.
    void mouse(DrawContext* context, Point& where) override;
    void loseFocus(DrawContext* context) override;
    // Runs the popup below the control (at its top with PopupTopStyle) and applies the choice.
    void takeFocus(DrawContext* context) override;
    // The entry at the truncated value becomes current (its mark toggles with ToggleCheckStyle);
    // values outside the entries change nothing.
    void setValue(float value) override;

    // Inserts before index (appends for a negative index); texts are cut to 255 characters.
    virtual bool addEntry(const char* text, int index = -1);
    // Appends the entry "-M" + title; the menu is referenced.
    virtual bool addSubMenu(OptionMenu* menu, const char* title);
    // Without countSeparators the answer counts only entries that are neither separators nor
    // titles. text must hold TextBufferSize bytes.
    virtual int getCurrent(char* text = nullptr, bool countSeparators = true);
    virtual bool setCurrent(int index, bool countSeparators = true);
    virtual bool getEntry(int index, char* text);
    virtual bool setEntry(int index, const char* text);
    virtual bool removeEntry(int index);
    virtual bool removeAllEntries();
    virtual int getNbEntries();
    virtual int getIndex(const char* text);
    virtual bool checkEntry(int index, bool state);
    virtual bool checkEntryAlone(int index);
    virtual bool isCheckEntry(int index);
    // A column starts every that many items; 0 or negative: one column.
    virtual void setNbItemsPerColumn(int count);
    virtual int getNbItemsPerColumn();

    int getSubMenuCount() const { return subMenuCount_; }
    OptionMenu* getSubMenu(int index) const;
    Bitmap* getPressedBackground() const { return pressedBackground_; }
    int getLastButtons() const { return lastButtons_; }
    // The item tree while the popup is shown; null otherwise.
    const std::vector<platform::MenuItem>* getPopupMenu() const { return popupMenu_; }

    // The popup's items, numbered from counter on: each menu reserves numbers for all its
    // entries before its submenus are built, depth first in entry order. False (nothing
    // reserved) for a menu that is already being built further up: a menu inside itself.
    bool buildMenu(int& counter, std::vector<platform::MenuItem>& items,
                   std::vector<const OptionMenu*>& path) const;
    // The menu of the tree holding the item number, and the entry's index in it; null if none.
    OptionMenu* findMenu(int number, int& index, int& counter,
                         std::vector<const OptionMenu*>& path);

private:
    bool isSeparator(int index) const;
    bool isTitle(int index) const;

    const std::vector<platform::MenuItem>* popupMenu_ = nullptr;
    std::array<std::unique_ptr<char[]>, MaxEntries> entries_;
    std::array<OptionMenu*, MaxSubMenus> subMenus_ = {};
    std::array<bool, MaxEntries> checks_ = {};
    std::int32_t entryCount_ = 0;
    std::int32_t subMenuCount_ = 0;
    std::int32_t current_ = -1;
    Bitmap* pressedBackground_;
    std::int32_t lastButtons_ = MouseRight;
    std::int32_t itemsPerColumn_ = -1;
    // The pressed background is on screen: the control's own look must come back afterwards.
    bool pressedShown_ = false;
};

} // namespace gravelmor::gui
