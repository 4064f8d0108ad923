#pragma once

#include <cstdint>

namespace gravelmor::layout {

// One control element of a layout document, a plain record copied by value between the reader,
// the editor and the control factory. Every text is zero-terminated inside its field; the reader
// cuts longer texts at the field's size less one.
struct ControlRecord {
    static constexpr int GroupSize = 64;
    static constexpr int NameSize = 64;
    static constexpr int KindSize = 64;
    static constexpr int StyleSize = 128;
    static constexpr int ColorSize = 32;

    // A control without "size" sits at the panel's top left corner and takes its size from its
    // bitmaps (-1).
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = -1;
    int32_t height = -1;
    int32_t tag = 0;
    int32_t parameter = -1;
    int32_t backgroundId = -1;
    int32_t handleId = -1;
    int32_t groupIndex = -1;
    int32_t fontSize = -1;
    char group[GroupSize] = {};
    char name[NameSize] = {};
    char kind[KindSize] = {};
    char style[StyleSize] = {};
    char foregroundColor[ColorSize] = {};
    char backgroundColor[ColorSize] = {};
    // Set by the layout editor, not by the reader.
    bool direct = false;
    bool polled = false;
};

} // namespace gravelmor::layout
