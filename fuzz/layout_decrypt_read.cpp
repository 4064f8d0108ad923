// A stored (encrypted) layout document as an editor loads it, decrypted with the development
// key and read. The stored form must also come back from the text unchanged, up to the zero
// fill of its last block.
#include "LayoutChecks.h"
#include "layout/IntegratorKey.h"
#include "layout/LayoutCrypt.h"
#include "layout/LayoutError.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace gravelmor;
    const std::string_view stored(reinterpret_cast<const char*>(data), size);
    const layout::LayoutKey& key = layout::integratorLayoutKey();
    std::string text;
    try {
        text = layout::decryptLayout(stored, key);
    } catch (const layout::LayoutError&) {
        if (size <= layout::MaxStoredLayoutBytes)
            std::abort();
        return 0;
    }
    if (text.size() % 16 != 0 || text.size() < size || text.size() >= size + 16)
        std::abort();
    std::string padded(stored);
    padded.resize(text.size(), '\0');
    // A short last block was filled with zeros before decryption, so it encrypts back to them.
    if (layout::encryptLayout(text, key) != padded)
        std::abort();

    layout::LayoutReader reader;
    try {
        reader.parse(text);
    } catch (const layout::LayoutError&) {
    }
    fuzz::checkReader(reader);
    return 0;
}
