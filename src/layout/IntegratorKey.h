#pragma once

#include "layout/LayoutCrypt.h"

namespace gravelmor::layout {

// The key compiled into a binary by the build's gravelmor_layout_key(); only such binaries
// define it.
const LayoutKey& integratorLayoutKey();

} // namespace gravelmor::layout
