/*
 * Checks layout documents and returns a list of findings with file, line and message, instead of
 * stopping at the first problem. Each file is read up to a size limit, decrypted if a key is
 * given, and parsed by a single checker built on the editor's layout reader. The checker examines
 * each element before handing it on to the reader, and then uses the reader's own tables to
 * resolve bitmaps and parameters. Files are processed in the order given, and part of the
 * checker's state carries over from one to the next. Parse errors become findings too, so one
 * broken file does not keep the others from being checked.
 */
#include "LayoutCheck.h"

#include "layout/LayoutError.h"
#include "layout/LayoutReader.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

using namespace gravelmor;
using namespace gravelmor::layout;

namespace kyxlayout {
namespace {

// Folds only the letters A to Z, so the result does not depend on the locale.
bool equalNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        const auto la = char(*a >= 'A' && *a <= 'Z' ? *a - 'A' + 'a' : *a);
        const auto lb = char(*b >= 'A' && *b <= 'Z' ? *b - 'A' + 'a' : *b);
        if (la != lb)
            return false;
    }
    // True only if both strings ended together: "knob" against "knob_log" stops with one at its
    // end and the other at '_'.
    return *a == *b;
}

std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// The list alternates names and values and ends with a null pointer. A null list or an absent name
// gives null, which callers tell apart from an empty value.
const char* attribute(const char** attributes, const char* name) {
    for (int i = 0; attributes && attributes[i] && attributes[i + 1]; i += 2)
        if (std::strcmp(attributes[i], name) == 0)
            return attributes[i + 1];
    return nullptr;
}

class Checker : public LayoutReader {
public:
    explicit Checker(std::vector<Finding>& findings) : findings_(findings) {}

    void beginDocument(const std::string& file) {
        file_ = file;
        // The reader's line numbers run on from one document to the next, so the starting line is
        // noted here. This has to be called before each parse.
        firstLine_ = currentLineNumber();
        controlLines_.clear();
    }

    long documentLine(long streamLine) const {
        return streamLine > 0 ? streamLine - firstLine_ + 1 : 0;
    }

    void report(long streamLine, const std::string& message) {
        findings_.push_back({file_, documentLine(streamLine), message});
    }

    void startElement(const char* name, const char** attributes) override {
        const long line = currentLineNumber();
        // A copy: the reader's stack grows below.
        const std::string parent = elementStack().empty() ? std::string() : elementStack().back();
        // The checks run before the base call, while the reader's tables still describe the
        // document up to this element.
        if (parent == "parameters")
            checkParameter(line, attributes);
        if (std::strcmp(name, "template") == 0)
            checkTemplate(line, attributes);
        if (parent == "template")
            checkControl(line, name, attributes);
        LayoutReader::startElement(name, attributes);
        // Only after the base call can the parameter be looked up. The key is the name from the
        // descriptor, which may have been cut, so that endElement finds it again. emplace keeps
        // the place of the first definition.
        if (parent == "parameters")
            if (const char* p = attribute(attributes, "name"))
                parameterLines_.emplace(descriptors()[std::size_t(findParameter(p))].name,
                                        Finding{file_, documentLine(line), {}});
    }

    void endElement(const char* name) override {
        if (std::strcmp(name, "parameters") != 0) {
            LayoutReader::endElement(name);
            return;
        }
        // Closing this element makes the reader sort its parameters, so the names are copied in
        // their old order first.
        std::vector<std::string> before;
        for (const ParameterDescriptor& d : descriptors())
            before.emplace_back(d.name);
        LayoutReader::endElement(name);
        for (std::size_t i = 0; i < descriptors().size(); ++i) {
            const std::string n = descriptors()[i].name;
            // Position i still holding the same name means nothing moved there. The insert into
            // moved_ comes second, so only moved names are recorded, and each is reported once
            // over all files.
            if (n == before[i] || !moved_.insert(n).second)
                continue;
            // If the order A, B, C becomes C, A, B, then C is reported as sorting to index 0 and
            // not to its place 2; A and B have moved as well and get findings of their own.
            std::size_t was = 0;
            while (was < before.size() && before[was] != n)
                ++was;
            // Reported where the parameter was defined, which may be an earlier document.
            const auto at = parameterLines_.find(n);
            Finding f = at != parameterLines_.end()
                            ? at->second
                            : Finding{file_, documentLine(currentLineNumber()), {}};
            f.message = "parameter " + quoted(n) + " sorts to index " + std::to_string(i) +
                        ", not to its place " + std::to_string(was) +
                        " in the document (parameters sort by style)";
            // Added directly and not through report, which would put in the current file and not
            // the one that defined the parameter.
            findings_.push_back(std::move(f));
        }
    }

private:
    void checkLength(long line, const char* what, const char* text, std::size_t field) {
        const std::size_t length = std::strlen(text);
        // The field includes the terminating zero: a field of 16 holds 15 characters, and a text
        // of 16 is already reported.
        if (length >= field)
            report(line, std::string(what) + " is " + std::to_string(length) +
                             " characters, longer than its field of " + std::to_string(field - 1) +
                             ": it is cut");
    }

    void checkParameter(long line, const char** attributes) {
        for (const char* a : {"name", "label"})
            if (const char* v = attribute(attributes, a))
                checkLength(line, (std::string("parameter ") + a).c_str(), v,
                            ParameterDescriptor::TextSize);
    }

    void checkTemplate(long line, const char** attributes) {
        const char* background = attribute(attributes, "background");
        if (background && bitmapId(background) < 0)
            report(line, "template background names undeclared bitmap " + quoted(background));
    }

    void checkControl(long line, const char* kind, const char** attributes) {
        const char* nameText = attribute(attributes, "name");
        // A missing name is treated as an empty one, so a second control without a name is
        // reported as a repeat of the first.
        const std::string name = nameText ? nameText : "";
        const std::string label = "control " + quoted(name);
        checkLength(line, "control kind", kind, ControlRecord::KindSize);
        if (!isControlKind(kind))
            report(line, label + ": unknown control kind " + quoted(kind));
        if (!attribute(attributes, "size"))
            report(line, label + " has no \"size\"");
        struct Text {
            const char* attribute;
            std::size_t field;
        };
        for (const Text& t :
             {Text{"name", ControlRecord::NameSize}, Text{"style", ControlRecord::StyleSize},
              Text{"fgColor", ControlRecord::ColorSize}, Text{"bgColor", ControlRecord::ColorSize},
              Text{"group", ControlRecord::GroupSize},
              Text{"parameter", ParameterDescriptor::TextSize}})
            if (const char* v = attribute(attributes, t.attribute))
                checkLength(line, (label + " " + t.attribute).c_str(), v, t.field);
        for (const char* a : {"background", "handle"}) {
            const char* v = attribute(attributes, a);
            // An empty value counts as naming no bitmap and is not reported.
            if (v && *v && bitmapId(v) < 0)
                report(line, label + " " + a + " names undeclared bitmap " + quoted(v));
        }
        if (const char* p = attribute(attributes, "parameter")) {
            const int32_t found = findParameter(p);
            if (found < 0)
                report(line, label + " names undeclared parameter " + quoted(p));
            else if (descriptors()[std::size_t(found)].index < 0)
                report(line, label + " names parameter " + quoted(p) +
                                 " before its \"parameters\" element has closed");
        }
        // The record's name as the reader keeps it decides whether it replaces another.
        char key[ControlRecord::NameSize];
        // Names are cut to the record's field before they are compared, so two long names that
        // differ only beyond the cut count as the same control.
        copyBounded(key, name.c_str());
        const auto earlier = controlLines_.find(key);
        // The first control keeps its entry, so a third one with the same name is reported against
        // the first and not the second.
        if (earlier != controlLines_.end())
            report(line, label + " repeats the name of the control at line " +
                             std::to_string(documentLine(earlier->second)) +
                             ": it replaces that record and the panel build reports "
                             "iControlTag!=i");
        else
            controlLines_.emplace(key, line);
    }

    std::vector<Finding>& findings_;
    std::string file_;
    long firstLine_ = 1;
    // Maps the cut control name to its stream line. It is emptied for each document, so equal
    // names in different files are not repeats.
    std::map<std::string, long> controlLines_;
    // Where each parameter was first defined, as a finding with an empty message that endElement
    // fills in. It is kept across documents.
    std::map<std::string, Finding> parameterLines_;
    std::set<std::string> moved_;
};

std::optional<std::string> readFile(const std::string& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes;
    char buffer[4096];
    // The last, partly filled read sets the stream's failure state but still delivers bytes, which
    // the gcount test picks up.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, std::size_t(in.gcount()));
        // Stops once the limit is passed, by at most one buffer. The caller recognises a file that
        // is too long by a size above the limit, so nothing is cut silently.
        if (bytes.size() > limit)
            break;
    }
    return bytes;
}

} // namespace

bool isControlKind(const char* kind) {
    static const char* const kinds[] = {"dial",           "knob",           "knob_log",
                                        "button",         "button_old",     "LED",
                                        "kickButton_old", "kickbutton",     "display",
                                        "edit",           "OptionMenu",     "HorizontalSlider",
                                        "HSlider",        "VerticalSlider", "VSlider",
                                        "AboutBox",       "MeterLED",       "MeterAnalog",
                                        "MovieBitmap",    "AnimKnob",       "User"};
    // Case is ignored, so "led" is accepted for "LED".
    for (const char* k : kinds)
        if (equalNoCase(kind, k))
            return true;
    return false;
}

std::vector<Finding> checkLayouts(const std::vector<std::string>& files,
                                  const std::optional<LayoutKey>& key) {
    std::vector<Finding> findings;
    Checker checker(findings);
    for (const std::string& file : files) {
        // With a key the limit applies to the stored, encrypted bytes, otherwise to the document
        // text itself.
        const std::size_t limit = key ? MaxStoredLayoutBytes : LayoutReader::MaxDocumentBytes;
        std::optional<std::string> bytes = readFile(file, limit);
        if (!bytes) {
            findings.push_back({file, 0, "cannot be read"});
            continue;
        }
        if (bytes->size() > limit) {
            findings.push_back(
                {file, 0, "longer than the " + std::to_string(limit) + " bytes an editor reads"});
            continue;
        }
        checker.beginDocument(file);
        // Marks where this file's findings begin, so that the sort below leaves those of earlier
        // files in place.
        const std::size_t first = findings.size();
        try {
            const std::string text = key ? decryptLayout(*bytes, *key) : *bytes;
            checker.parse(text);
        } catch (const LayoutError& e) {
            // The findings made before the error stay in the list; the error is added as one more,
            // with its line converted to a line of this document.
            findings.push_back({file, checker.documentLine(e.line()), e.message()});
        } catch (const std::exception& e) {
            findings.push_back({file, 0, e.what()});
        }
        // Parameters are reported when their element closes; a file's findings go in line order.
        std::stable_sort(findings.begin() + std::ptrdiff_t(first), findings.end(),
                         [](const Finding& a, const Finding& b) { return a.line < b.line; });
    }
    return findings;
}

} // namespace kyxlayout
