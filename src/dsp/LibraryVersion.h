#pragma once

namespace gravelmor::dsp {

// Version of the DSP support library. The effect compares it with the version it was written
// against once at start-up.
struct LibraryVersion {
    int major;
    int minor;
};

LibraryVersion libraryVersion();

} // namespace gravelmor::dsp
