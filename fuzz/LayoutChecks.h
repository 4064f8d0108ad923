/*
 * Aborts the process when a layout reader breaks its bounds. checkReader() holds the counts
 * against the reader's ceilings, then copies the lists out and inspects the copies. The targets
 * call it after a parse that threw as well as after one that succeeded, so the rules must hold in
 * both cases.
 */
#pragma once

// What every reader must hold after any input, however hostile: terminated texts inside their
// fields and lists within their ceilings. A violation aborts the fuzz run.

#include "layout/LayoutReader.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace gravelmor::fuzz {

template <std::size_t N> void requireTerminated(const char (&field)[N]) {
    // The search stops after N bytes, so a missing terminator is noticed without reading past the
    // field.
    if (!std::memchr(field, 0, N))
        std::abort();
}

inline void checkReader(const layout::LayoutReader& reader) {
    using layout::LayoutReader;
    // Comes before the vectors, whose sizes are these counts. A negative count turns huge as
    // std::size_t and aborts here too.
    if (std::size_t(reader.descriptorCount()) > LayoutReader::MaxParameters ||
        std::size_t(reader.controlCount()) > LayoutReader::MaxControls ||
        std::size_t(reader.bitmapCount()) > LayoutReader::MaxBitmaps ||
        reader.templates().size() > LayoutReader::MaxTemplates)
        std::abort();

    std::vector<layout::ControlRecord> controls(std::size_t(reader.controlCount()) + 1);
    reader.copyControls(controls.data(), reader.controlCount() + 1); // one more than there are
    for (int i = 0; i < reader.controlCount(); ++i) {
        const layout::ControlRecord& c = controls[std::size_t(i)];
        requireTerminated(c.group);
        requireTerminated(c.name);
        requireTerminated(c.kind);
        requireTerminated(c.style);
        requireTerminated(c.foregroundColor);
        requireTerminated(c.backgroundColor);
        // With 8 descriptors, parameters -1 to 7 pass and 8 aborts.
        if (c.tag < 0 || c.parameter < -1 || c.parameter >= reader.descriptorCount())
            std::abort();
    }
    // Exactly as long as the list, so AddressSanitizer can catch a copy that writes one element
    // too many.
    std::vector<ParameterDescriptor> descriptors(std::size_t(reader.descriptorCount()));
    reader.copyDescriptors(descriptors.data(), reader.descriptorCount());
    for (const ParameterDescriptor& d : descriptors) {
        requireTerminated(d.name);
        requireTerminated(d.label);
    }
    std::vector<int32_t> ids(std::size_t(reader.bitmapCount()));
    reader.copyBitmapIds(ids.data(), reader.bitmapCount());
    (void)reader.backgroundId();
}

} // namespace gravelmor::fuzz
