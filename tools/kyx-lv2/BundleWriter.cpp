#include "BundleWriter.h"

#include "Turtle.h"

#include <sstream>

namespace kyxlv2 {

namespace {

const char* const Prefixes = "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
                             "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
                             "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                             "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                             "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
                             "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                             "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                             "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                             "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                             "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n\n";

// Built by appending: GCC 12 warns falsely (-Wrestrict) about "<" + text + ">" at -O3.
std::string bracketed(const std::string& inside) {
    std::string out = "<";
    out += inside;
    out += '>';
    return out;
}

std::string iri(const std::string& uri) {
    return bracketed(uri);
}

// A file name inside the bundle, relative to the .ttl that names it.
std::string relative(const std::string& file) {
    return bracketed(iriComponent(file));
}

void writeAudioPort(std::ostream& out, const ModuleDescription& d, int index) {
    const bool input = index < d.ports.inputs;
    out << "    [\n"
        << "        a lv2:AudioPort , " << (input ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << turtleString(d.audioSymbols[static_cast<std::size_t>(index)])
        << " ;\n"
        << "        lv2:name " << turtleString(d.audioNames[static_cast<std::size_t>(index)])
        << " ;\n"
        << "    ]";
}

void writeControlPort(std::ostream& out, const ParameterDescription& p, int index) {
    out << "    [\n"
        << "        a lv2:ControlPort , lv2:InputPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << turtleString(p.symbol) << " ;\n"
        << "        lv2:name " << turtleString(p.name) << " ;\n"
        << "        lv2:default " << turtleNumber(p.defaultValue) << " ;\n"
        << "        lv2:minimum 0.0 ;\n"
        << "        lv2:maximum 1.0 ;\n";
    if (!p.steps.empty()) {
        out << "        lv2:portProperty " << (p.toggled() ? "lv2:toggled" : "lv2:enumeration")
            << " ;\n";
        out << "        lv2:scalePoint";
        for (std::size_t s = 0; s < p.steps.size(); ++s) {
            out << (s == 0 ? " " : " ,\n            ") << "[ rdfs:label "
                << turtleString(p.steps[s].label) << " ; rdf:value "
                << turtleNumber(p.steps[s].value) << " ]";
        }
        out << " ;\n";
    } else {
        // The port is normalised; the comment tells what its ends mean in the module's units.
        out << "        rdfs:comment " << turtleString("0 is " + p.lowest + ", 1 is " + p.highest)
            << " ;\n";
    }
    out << "    ]";
}

} // namespace

std::string manifestTtl(const ModuleDescription& d, const BundleFiles& files) {
    std::ostringstream out;
    out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n\n";
    out << iri(d.uri()) << "\n"
        << "    a lv2:Plugin ;\n"
        << "    lv2:binary " << relative(files.pluginBinary) << " ;\n"
        << "    rdfs:seeAlso " << relative(files.pluginTtl) << " .\n";
    for (std::size_t n = 0; n < d.programs.size(); ++n) {
        out << "\n"
            << iri(presetUri(d.uri(), static_cast<int>(n))) << "\n"
            << "    a pset:Preset ;\n"
            << "    lv2:appliesTo " << iri(d.uri()) << " ;\n"
            << "    rdfs:seeAlso " << relative(files.presetsTtl) << " .\n";
    }
    return out.str();
}

std::string pluginTtl(const ModuleDescription& d, const BundleOptions& options) {
    std::ostringstream out;
    out << Prefixes;
    out << iri(d.uri()) << "\n"
        << "    a lv2:Plugin , doap:Project";
    if (!options.pluginClass.empty()) {
        out << " , lv2:" << options.pluginClass;
    }
    out << " ;\n"
        << "    doap:name " << turtleString(options.name) << " ;\n";
    if (!d.vendor.empty()) {
        out << "    doap:maintainer [ foaf:name " << turtleString(d.vendor) << " ] ;\n";
    }
    out << "    lv2:minorVersion 0 ;\n"
        << "    lv2:microVersion " << d.version << " ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options ;\n"
        << "    opts:supportedOption bufsz:maxBlockLength , bufsz:nominalBlockLength ;\n"
        << "    lv2:extensionData state:interface";
    for (int i = 0; i < d.ports.count(); ++i) {
        out << (i == 0 ? " ;\n    lv2:port\n" : " ,\n");
        if (i < d.ports.firstControl()) {
            writeAudioPort(out, d, i);
        } else {
            const auto p = static_cast<std::size_t>(i - d.ports.firstControl());
            writeControlPort(out, d.parameters[p], i);
        }
    }
    out << " .\n";
    return out.str();
}

std::string presetsTtl(const ModuleDescription& d) {
    std::ostringstream out;
    out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n";
    for (std::size_t n = 0; n < d.programs.size(); ++n) {
        const ProgramDescription& program = d.programs[n];
        out << "\n"
            << iri(presetUri(d.uri(), static_cast<int>(n))) << "\n"
            << "    a pset:Preset ;\n"
            << "    lv2:appliesTo " << iri(d.uri()) << " ;\n"
            << "    rdfs:label " << turtleString(program.name);
        for (std::size_t i = 0; i < d.parameters.size(); ++i) {
            out << (i == 0 ? " ;\n    lv2:port " : " ,\n        ") << "[ lv2:symbol "
                << turtleString(d.parameters[i].symbol) << " ; pset:value "
                << turtleNumber(program.values[i]) << " ]";
        }
        out << " .\n";
    }
    return out.str();
}

std::string identityHeader(const ModuleDescription& d, const std::string& moduleFile) {
    // Both texts are C string literals: the URI is percent-encoded already, the file name is
    // checked by the caller to be a plain name.
    std::ostringstream out;
    out << "#pragma once\n"
        << "// Written by kyx-lv2-bundle from the module; do not edit.\n"
        << "#define KYX_LV2_PLUGIN_URI \"" << d.uri() << "\"\n"
        << "#define KYX_LV2_MODULE_FILE \"" << moduleFile << "\"\n"
        << "#define KYX_LV2_INPUTS " << d.ports.inputs << "\n"
        << "#define KYX_LV2_OUTPUTS " << d.ports.outputs << "\n"
        << "#define KYX_LV2_PARAMETERS " << d.ports.parameters << "\n";
    return out.str();
}

} // namespace kyxlv2
