#include "BundleWriter.h"

#include "Turtle.h"

#include <charconv>
#include <sstream>
#include <vector>

namespace kyxlv2 {

namespace {

const char* const Prefixes = "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
                             "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
                             "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
                             "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
                             "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                             "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
                             "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
                             "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                             "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
                             "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
                             "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
                             "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
                             "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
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

// A unit the vocabulary does not name, described by the module's label. Hosts print values
// with the render text as a printf format: a '%' of the label must not be read as one.
std::string customUnit(const std::string& label) {
    std::string literal;
    for (const char c : label) {
        literal += c;
        if (c == '%') {
            literal += '%';
        }
    }
    return "[ a units:Unit ; rdfs:label " + turtleString(label) + " ; units:symbol " +
           turtleString(label) + " ; units:render " + turtleString("%f " + literal) + " ]";
}

void writeControlPort(std::ostream& out, const ParameterDescription& p, int index) {
    out << "    [\n"
        << "        a lv2:ControlPort , lv2:InputPort ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol " << turtleString(p.symbol) << " ;\n"
        << "        lv2:name " << turtleString(p.name) << " ;\n"
        << "        lv2:default " << turtleNumber(p.defaultValue) << " ;\n"
        << "        lv2:minimum " << turtleNumber(p.scale.minimum) << " ;\n"
        << "        lv2:maximum " << turtleNumber(p.scale.maximum) << " ;\n";
    std::vector<std::string> properties;
    if (p.toggled()) {
        properties.push_back("lv2:toggled");
    } else if (p.integer) {
        properties.push_back("lv2:integer");
    }
    if (p.values == PortValues::StepNumbers && !p.toggled()) {
        properties.push_back("lv2:enumeration");
    }
    for (std::size_t k = 0; k < properties.size(); ++k) {
        out << (k == 0 ? "        lv2:portProperty " : " , ") << properties[k];
    }
    if (!properties.empty()) {
        out << " ;\n";
    }
    if (p.values == PortValues::Plain) {
        if (p.scale.steps > 0) {
            out << "        pprops:rangeSteps " << p.scale.steps + 1 << " ;\n";
        }
        if (!p.unit.empty()) {
            out << "        units:unit units:" << p.unit << " ;\n";
        } else if (!p.label.empty()) {
            out << "        units:unit " << customUnit(p.label) << " ;\n";
        }
    }
    if (!p.points.empty()) {
        out << "        lv2:scalePoint";
        for (std::size_t s = 0; s < p.points.size(); ++s) {
            out << (s == 0 ? " " : " ,\n            ") << "[ rdfs:label "
                << turtleString(p.points[s].label) << " ; rdf:value "
                << turtleNumber(p.points[s].value) << " ]";
        }
        out << " ;\n";
    }
    if (p.values == PortValues::Normalised) {
        // The port is the module's 0..1; the comment tells what its ends mean.
        out << "        rdfs:comment " << turtleString("0 is " + p.lowest + ", 1 is " + p.highest)
            << " ;\n";
    }
    out << "    ]";
}

} // namespace

std::optional<ReleaseVersion> parseReleaseVersion(const std::string& text) {
    int numbers[3] = {};
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            if (at == end || *at != '.') {
                return std::nullopt;
            }
            ++at;
        }
        if (at == end || *at < '0' || *at > '9') {
            return std::nullopt; // from_chars would take a sign
        }
        const auto [next, error] = std::from_chars(at, end, numbers[k]);
        if (error != std::errc()) {
            return std::nullopt;
        }
        at = next;
    }
    if (at != end) {
        return std::nullopt;
    }
    return ReleaseVersion{numbers[1], numbers[2]};
}

bool describesUi(const ModuleDescription& d, const BundleOptions& options) {
    return d.hasEditor && !options.uiBinary.empty();
}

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
    const ReleaseVersion version = options.version.value_or(ReleaseVersion{0, d.version});
    out << "    lv2:minorVersion " << version.minor << " ;\n"
        << "    lv2:microVersion " << version.micro << " ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable , urid:map , opts:options ;\n"
        << "    opts:supportedOption bufsz:maxBlockLength , bufsz:nominalBlockLength ;\n"
        << "    lv2:extensionData state:interface";
    if (describesUi(d, options)) {
        out << " ;\n    ui:ui " << iri(uiUri(d.uri()));
    }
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
    if (describesUi(d, options)) {
        // The module's editor in the host's window; it needs that window, idles through the
        // idle interface, tells its size where the host takes it and its gestures where the
        // host hears them, and draws at the scale the host tells among its options.
        out << "\n"
            << iri(uiUri(d.uri())) << "\n"
            << "    a ui:X11UI ;\n"
            << "    ui:binary " << relative(options.uiBinary) << " ;\n"
            << "    lv2:requiredFeature ui:parent ;\n"
            << "    lv2:optionalFeature ui:resize , ui:touch , ui:idleInterface , opts:options , "
               "urid:map ;\n"
            << "    opts:supportedOption ui:scaleFactor ;\n"
            << "    lv2:extensionData ui:idleInterface .\n";
    }
    return out.str();
}

std::string presetsTtl(const ModuleDescription& d) {
    std::ostringstream out;
    out << "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
        << "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
        << "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
        << "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
        << "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n";
    if (!d.programs.empty()) {
        out << "\n"
            << iri(programKeyUri(d.uri())) << "\n"
            << "    a rdf:Property ;\n"
            << "    rdfs:label \"program\" ;\n"
            << "    rdfs:comment \"The number of the module's program, from 0.\" ;\n"
            << "    rdfs:range xsd:int .\n";
    }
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
        out << " ;\n    state:state [ " << iri(programKeyUri(d.uri())) << " \"" << n
            << "\"^^xsd:int ] .\n";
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
        << "#define KYX_LV2_PARAMETERS " << d.ports.parameters << "\n"
        << "// Minimum, maximum and steps of each control port, as kyxlv2::PortScale "
           "initialisers,\n"
        << "// each followed by a comma.\n"
        << "#define KYX_LV2_PORT_SCALES";
    for (const ParameterDescription& p : d.parameters) {
        out << " {" << turtleNumber(p.scale.minimum) << "f, " << turtleNumber(p.scale.maximum)
            << "f, " << p.scale.steps << "},";
    }
    out << "\n";
    return out.str();
}

} // namespace kyxlv2
