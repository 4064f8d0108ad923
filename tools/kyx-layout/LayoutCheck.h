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

// What a check found, and what the documents hold: controls over all documents, the bitmaps
// and parameters of the reader's stream.
struct CheckResult {
    std::vector<Finding> findings;
    std::size_t controls = 0;
    std::size_t bitmaps = 0;
    std::size_t parameters = 0;
};

// Reads the documents in the given order into one reader, as an editor reads its layouts, and
// collects what would go wrong or surprise in the editor: files that cannot be read, parse
// errors, an XML declaration, an element never closed, a document cut inside a tag, an empty
// document, unknown control kinds, references to undeclared parameters and bitmaps, controls
// without a size or with one that is not four numbers, parameter numbers that are not numbers
// and a minimum above its maximum, repeated control names, parameters whose number is not their
// place in the document, and texts that the reader's fields cut. The reader itself takes all of
// these as far as it can; the check is stricter. With a key, the files are the stored
// (encrypted) form.
CheckResult checkLayouts(const std::vector<std::string>& files,
                         const std::optional<gravelmor::layout::LayoutKey>& key);

// The kinds the control factory makes, compared without regard to letter case.
bool isControlKind(const char* kind);

} // namespace kyxlayout
