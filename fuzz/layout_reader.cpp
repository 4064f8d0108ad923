// The layout reader over arbitrary bytes. The input is up to four documents, separated by the
// bytes FF FE, read one after another by one reader as an editor reads its documents and the
// files dropped on it: each may break the stream for the next.
#include "LayoutChecks.h"
#include "layout/LayoutError.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gravelmor;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    layout::LayoutReader reader;
    for (int document = 0; document < 4 && (document == 0 || !rest.empty()); ++document) {
        const std::size_t cut = rest.find("\xff\xfe");
        const std::string_view text = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 2);
        try {
            reader.parse(text);
        } catch (const layout::LayoutError&) {
        }
        fuzz::checkReader(reader);
    }
    return 0;
}
