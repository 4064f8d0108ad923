#pragma once

#include "gui/Bitmap.h"

#include <cstdint>
#include <memory>

namespace gravelmor::editor {

// A panel's bitmaps, loaded once from the module's resources and looked up by resource id. The
// entries run from the smallest to the largest id; ids not asked for are holes. Each entry holds
// the creator's reference of its bitmap, so a bitmap that a view still holds outlives the table.
class BitmapTable {
public:
    BitmapTable() = default;
    ~BitmapTable();

    BitmapTable(const BitmapTable&) = delete;
    BitmapTable& operator=(const BitmapTable&) = delete;

    // The listed ids (any order); defaultId -1 makes the smallest the default. Answers 0.
    int loadList(const int* ids, int n, int defaultId);
    // first to first + n - 1 without holes; defaultId -1 makes first the default. Answers 0.
    int loadRange(int first, int n, int defaultId);
    // Null for an id outside the table or a hole.
    gui::Bitmap* get(int id) const;
    gui::Bitmap* getDefault() const { return get(defaultId_); }
    // 0 for an id outside the table or a hole.
    int heightOf(int id) const;
    int widthOf(int id) const;
    // Lets go of every bitmap; the table is empty afterwards.
    void release();

    int defaultId() const { return defaultId_; }
    int firstId() const { return firstId_; }
    int count() const { return count_; }
    // The id an entry holds, -1 for a hole.
    int idAt(int index) const;

private:
    std::int32_t defaultId_ = 0;
    std::int32_t firstId_ = 0;
    std::int32_t count_ = 0;
    std::unique_ptr<std::int32_t[]> ids_;
    std::unique_ptr<gui::Bitmap*[]> bitmaps_;
};

} // namespace gravelmor::editor
