/*
 * Maps style indices to names and back by a linear search of one fixed table.
 */
#include "engine/StyleTable.h"

#include <cstring>

namespace gravelmor::engine {

namespace {

// The position is the Style value that DriveChain tests when choosing stages, so reordering
// entries would attach names to different sounds.
constexpr const char* names[StyleTable::count] = {"warm",      "chordy", "magic GM",
                                                  "fat drive", "woody",  "bluesy"};

} // namespace

const char* StyleTable::name(int index) {
    return index >= 0 && index < count ? names[index] : nullptr;
}

int StyleTable::find(const char* name) {
    if (name == nullptr) {
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(name, names[i]) == 0) {
            return i;
        }
    }
    return -1;
}

} // namespace gravelmor::engine
