/*
 * Builds the URNs that identify a plug-in, its presets, its UI and its state keys. The others
 * append a fixed suffix to the plug-in's URI, so changing that changes them all.
 */
#include "Identity.h"

#include "Turtle.h"

#include <cstdio>

namespace kyxlv2 {

std::string pluginUri(const std::string& vendor, std::int32_t effectId) {
    const auto id = static_cast<std::uint32_t>(effectId);
    std::string idText;
    // Takes the top byte first: 0x41426331 gives "ABc1".
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((id >> shift) & 0xFFu);
        const bool alnum =
            (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        // One other byte replaces the whole text with eight hex digits: 0x41420031 gives
        // "41420031".
        if (!alnum) {
            char hex[9];
            std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(id));
            idText = hex;
            break;
        }
        idText += c;
    }
    return "urn:kyx:" + iriComponent(vendor.empty() ? "unknown" : vendor) + ":" + idText;
}

std::string presetUri(const std::string& pluginUri, int program) {
    return pluginUri + ":program:" + std::to_string(program);
}

std::string uiUri(const std::string& pluginUri) {
    return pluginUri + ":ui";
}

std::string chunkKeyUri(const std::string& pluginUri) {
    return pluginUri + ":state:chunk";
}

std::string programKeyUri(const std::string& pluginUri) {
    return pluginUri + ":state:program";
}

} // namespace kyxlv2
