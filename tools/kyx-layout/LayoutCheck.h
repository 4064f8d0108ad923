#pragma once

#include "layout/LayoutCrypt.h"

#include <optional>
#include <string>
#include <vector>

namespace kyxlayout {

// One finding: the document's own line (1 for the first), 0 when the fault has no line.
struct Finding {
    std::string file;
    long line = 0;
    std::string message;
};

// Reads the documents in the given order into one reader, as an editor reads its layouts, and
// collects what would go wrong or surprise in the editor: parse errors, unknown control kinds,
// references to undeclared parameters and bitmaps, controls without a size, repeated control
// names, parameters whose number is not their place in the document, and texts that the
// reader's fields cut. With a key, the files are the stored (encrypted) form.
std::vector<Finding> checkLayouts(const std::vector<std::string>& files,
                                  const std::optional<gravelmor::layout::LayoutKey>& key);

// The kinds the control factory makes, compared without regard to letter case.
bool isControlKind(const char* kind);

} // namespace kyxlayout
