#pragma once

namespace gravelmor::engine {

// The names of the six drive styles, indexed by the Style parameter's value.
class StyleTable {
public:
    static constexpr int count = 6;

    // The style's name; null outside 0..count-1.
    static const char* name(int index);
    // The index of a name compared exactly (case-sensitive); -1 when it names no style.
    static int find(const char* name);
};

} // namespace gravelmor::engine
