#pragma once

// What the bundle generator and the plug-in library agree on: the plug-in's URI, made from the
// module's vendor and effect id, and the order of the ports.

#include <cstdint>
#include <string>

namespace kyxlv2 {

// "urn:kyx:<vendor>:<effect id>": the vendor percent-encoded ("unknown" when the module names
// none), the effect id as its four characters when they are letters and digits, else as eight
// hexadecimal digits.
std::string pluginUri(const std::string& vendor, std::int32_t effectId);

// A preset made from factory program n.
std::string presetUri(const std::string& pluginUri, int program);

// The plug-in's user interface, the module's own editor.
std::string uiUri(const std::string& pluginUri);

// State keys.
std::string chunkKeyUri(const std::string& pluginUri);
std::string programKeyUri(const std::string& pluginUri);

// Ports: the module's audio inputs, then its audio outputs, then one control per parameter.
struct PortLayout {
    int inputs = 0;
    int outputs = 0;
    int parameters = 0;

    int firstOutput() const { return inputs; }
    int firstControl() const { return inputs + outputs; }
    int count() const { return inputs + outputs + parameters; }
};

} // namespace kyxlv2
