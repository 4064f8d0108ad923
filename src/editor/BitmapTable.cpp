/*
 * Keeps bitmaps in an array indexed by id minus the smallest id, beside a parallel array of ids in
 * which -1 marks a hole. Both loaders release the old contents first and then fill the two arrays,
 * so a failed load leaves an empty table. The size lookups go through get, which does the bounds
 * check for them.
 */
#include "editor/BitmapTable.h"

#include <algorithm>
#include <vector>

namespace gravelmor::editor {

BitmapTable::~BitmapTable() {
    release();
}

int BitmapTable::loadList(const int* ids, int n, int defaultId) {
    release();
    if (!ids || n <= 0) {
        return 0;
    }
    // Sorting a copy leaves the caller's list alone and lets one pass fill the slots: ids 12 and
    // 10 give firstId_ 10, count_ 3 and the entries 10, hole, 12.
    std::vector<int> sorted(ids, ids + n);
    std::sort(sorted.begin(), sorted.end());
    // Done in 64 bits: ids far apart must not overflow the count.
    const long long span = static_cast<long long>(sorted.back()) - sorted.front() + 1;
    if (span > 0x10000) {
        // Resource ids are 16-bit; a wider span cannot name distinct resources.
        return 0;
    }
    firstId_ = sorted.front();
    count_ = static_cast<std::int32_t>(span);
    // The default is not checked against the table; one that is outside it or on a hole makes
    // getDefault answer null.
    defaultId_ = defaultId == -1 ? firstId_ : defaultId;
    ids_ = std::make_unique<std::int32_t[]>(count_);
    bitmaps_ = std::make_unique<gui::Bitmap*[]>(count_);
    std::size_t next = 0;
    for (int k = 0; k < count_; ++k) {
        const int id = firstId_ + k;
        if (next < sorted.size() && sorted[next] == id) {
            ids_[k] = id;
            bitmaps_[k] = new gui::Bitmap(id);
            ++next;
        } else {
            // A repeated id stays behind the pointer, so the entries after it are holes.
            ids_[k] = -1;
            bitmaps_[k] = nullptr;
        }
    }
    return 0;
}

int BitmapTable::loadRange(int first, int n, int defaultId) {
    release();
    if (n <= 0) {
        return 0;
    }
    firstId_ = first;
    count_ = n;
    defaultId_ = defaultId == -1 ? first : defaultId;
    ids_ = std::make_unique<std::int32_t[]>(count_);
    bitmaps_ = std::make_unique<gui::Bitmap*[]>(count_);
    for (int k = 0; k < count_; ++k) {
        ids_[k] = first + k;
        bitmaps_[k] = new gui::Bitmap(first + k);
    }
    return 0;
}

gui::Bitmap* BitmapTable::get(int id) const {
    // Subtracting in 64 bits keeps an extreme id from wrapping into the valid range.
    const long long index = static_cast<long long>(id) - firstId_;
    if (!bitmaps_ || index < 0 || index >= count_) {
        return nullptr;
    }
    return bitmaps_[index];
}

int BitmapTable::heightOf(int id) const {
    const gui::Bitmap* bitmap = get(id);
    return bitmap ? bitmap->getHeight() : 0;
}

int BitmapTable::widthOf(int id) const {
    const gui::Bitmap* bitmap = get(id);
    return bitmap ? bitmap->getWidth() : 0;
}

int BitmapTable::idAt(int index) const {
    if (!ids_ || index < 0 || index >= count_) {
        return -1;
    }
    return ids_[index];
}

// The array owns only the pointers, so each bitmap's reference is given back before the array
// goes. Calling it again on an empty table does nothing.
void BitmapTable::release() {
    if (bitmaps_) {
        for (int k = 0; k < count_; ++k) {
            if (bitmaps_[k]) {
                bitmaps_[k]->forget();
            }
        }
    }
    bitmaps_.reset();
    ids_.reset();
    count_ = 0;
    firstId_ = 0;
    defaultId_ = 0;
}

} // namespace gravelmor::editor
