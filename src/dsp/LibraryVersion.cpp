/*
 * Reports the library's version as major 0, minor 5.
 */
#include "dsp/LibraryVersion.h"

namespace gravelmor::dsp {

LibraryVersion libraryVersion() {
    return {0, 5};
}

} // namespace gravelmor::dsp
