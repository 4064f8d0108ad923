/*
 * Checks layout documents by feeding them in order through one reader, and gathers what is wrong
 * as findings instead of stopping at the first. checkLayouts reads each file, decrypts it when
 * there is a key, and hands the text to a Checker, whose element handlers test the attributes
 * around the base reader's own work. The reader's state carries over between documents, so the
 * order of the files matters. beginDocument must come before each parse, endDocument only after
 * one that succeeded, and restarted after one that threw.
 */
#include "LayoutCheck.h"

#include "Documents.h"
#include "layout/LayoutError.h"
#include "layout/LayoutReader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <set>

using namespace gravelmor;
using namespace gravelmor::layout;

namespace kyxlayout {
namespace {

// Folds A to Z only, whatever the locale. The last comparison holds only when both strings end
// together, so "dial" does not match "dials".
bool equalNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        const auto la = char(*a >= 'A' && *a <= 'Z' ? *a - 'A' + 'a' : *a);
        const auto lb = char(*b >= 'A' && *b <= 'Z' ? *b - 'A' + 'a' : *b);
        if (la != lb)
            return false;
    }
    return *a == *b;
}

std::string quoted(const std::string& s) {
    return "\"" + s + "\"";
}

// Attributes come as name, value, name, value, closed by a null pointer. The result points at the
// caller's string and lasts only as long as that does; a null array gives null, like an absent
// name.
const char* attribute(const char** attributes, const char* name) {
    for (int i = 0; attributes && attributes[i] && attributes[i + 1]; i += 2)
        if (std::strcmp(attributes[i], name) == 0)
            return attributes[i + 1];
    return nullptr;
}

// Takes any char value, where std::isspace would need a cast for bytes above 0x7f, and does not
// depend on the locale.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// A whole decimal number, as the reader's atof would read all of it; nullopt for anything else.
std::optional<double> wholeNumber(std::string_view text) {
    // from_chars takes neither leading white space nor a plus sign, both of which atof allows, so
    // they are removed first. It must then reach the end of the text: "0.5" gives 0.5, while
    // "0.5dB" stops at the d and gives nullopt.
    text = trimmed(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double v = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

// Exactly n integers separated by single commas, as "%d,%d,..." reads them when nothing is
// left over.
bool integerList(std::string_view text, int n) {
    // White space may stand before a number but not before a comma. For n = 4, "10, 20,30,40"
    // passes, "10 ,20,30,40" fails at its first comma, and "10,20,30" fails for want of a third
    // comma. Only the form is checked, not whether a number fits an int.
    for (int k = 0; k < n; ++k) {
        if (k > 0) {
            if (text.empty() || text.front() != ',')
                return false;
            text.remove_prefix(1);
        }
        while (!text.empty() && isSpace(text.front()))
            text.remove_prefix(1);
        if (!text.empty() && (text.front() == '+' || text.front() == '-'))
            text.remove_prefix(1);
        if (text.empty() || text.front() < '0' || text.front() > '9')
            return false;
        while (!text.empty() && text.front() >= '0' && text.front() <= '9')
            text.remove_prefix(1);
    }
    return trimmed(text).empty();
}

// The line of a document's leading XML declaration, and the text with the declaration blanked
// (its line ends kept), so that the rest is checked as if it were removed.
std::optional<long> blankXmlDeclaration(std::string& text) {
    // The declaration's name must end after "xml", so that an instruction such as xml-stylesheet
    // is left for the parser.
    const std::size_t at = text.find_first_not_of(" \t\r\n");
    if (at == std::string::npos || text.compare(at, 5, "<?xml") != 0 ||
        (at + 5 < text.size() && !isSpace(text[at + 5]) && text[at + 5] != '?'))
        return std::nullopt;
    // Without a closing mark the blanking runs to the end of the text. No character is removed and
    // line feeds stay, so lines counted later still match the file.
    const std::size_t end = text.find("?>", at);
    const std::size_t stop = end == std::string::npos ? text.size() : end + 2;
    for (std::size_t i = at; i < stop; ++i)
        if (text[i] != '\n')
            text[i] = ' ';
    // Two line feeds before the declaration give 3. This is already a line of the document, not of
    // the reader's stream.
    return 1 + long(std::count(text.begin(), text.begin() + std::ptrdiff_t(at), '\n'));
}

// The line at which a document that is otherwise well-formed is cut inside a tag, a comment or
// a section, as a parser of its own reads it to the end.
std::optional<long> cutInsideToken(const std::string& text) {
    XmlParser parser(true);
    if (!parser.parse("<start>", 7, false) || !parser.parse(text.data(), int(text.size()), false))
        return std::nullopt; // a syntax error, which the reader reports
    if (parser.parse("", 0, true) || !parser.endedInsideToken())
        return std::nullopt; // "no element found": the start element is open, as expected
    return parser.currentLineNumber();
}

// Keeps in openLines_ the start line of each element on the reader's stack. endDocument pairs the
// two by index, so both handlers must keep them in step. Lines are held as stream lines and
// converted when a finding is made. The findings vector belongs to the caller and must outlive the
// checker.
class Checker : public LayoutReader {
public:
    explicit Checker(std::vector<Finding>& findings) : findings_(findings) {}

    // Notes where the document begins in the running stream: its first line, and the depth already
    // open, so that elements an earlier document left open are not reported again. Control names
    // start afresh, so a repeat counts only within one document, while parameter lines and moved
    // names are kept for the whole run.
    void beginDocument(const std::string& file) {
        file_ = file;
        firstLine_ = currentLineNumber();
        controlLines_.clear();
        elements_ = 0;
        baseDepth_ = elementStack().size();
    }

    // After a document was read without a syntax error: the elements it opened and left open.
    void endDocument() {
        for (std::size_t i = baseDepth_; i < elementStack().size() && i < openLines_.size(); ++i)
            report(openLines_[i], "element " + quoted(elementStack()[i]) + " is never closed");
    }

    // After a syntax error the reader starts a fresh stream.
    void restarted() { openLines_.resize(std::min(openLines_.size(), elementStack().size())); }

    std::size_t elements() const { return elements_; }

    long documentLine(long streamLine) const {
        return streamLine > 0 ? streamLine - firstLine_ + 1 : 0;
    }

    void report(long streamLine, const std::string& message) {
        findings_.push_back({file_, documentLine(streamLine), message});
    }

    // The checks run before the base handler, so a reference is tested against what was declared
    // ahead of this element.
    void startElement(const char* name, const char** attributes) override {
        const long line = currentLineNumber();
        // A copy: the reader's stack grows below.
        const std::string parent = elementStack().empty() ? std::string() : elementStack().back();
        if (parent == "parameters")
            checkParameter(line, attributes);
        if (std::strcmp(name, "template") == 0)
            checkTemplate(line, attributes);
        if (parent == "template")
            checkControl(line, name, attributes);
        LayoutReader::startElement(name, attributes);
        // The base handler has pushed the element, so its line belongs at size - 1. The resize
        // drops lines left over beyond that, and puts 0 for any element that was opened without
        // coming through here.
        openLines_.resize(elementStack().size() - 1);
        openLines_.push_back(line);
        ++elements_;
        // Must follow the base handler, since the lookup needs the parameter's descriptor. The key
        // is the name as the descriptor holds it, which is what endElement searches for, and
        // emplace keeps the first definition.
        if (parent == "parameters")
            if (const char* p = attribute(attributes, "name"))
                parameterLines_.emplace(descriptors()[std::size_t(findParameter(p))].name,
                                        Finding{file_, documentLine(line), {}});
    }

    void endElement(const char* name) override {
        if (!openLines_.empty())
            openLines_.pop_back();
        if (std::strcmp(name, "parameters") != 0) {
            LayoutReader::endElement(name);
            return;
        }
        // Copies of the names, because the base handler reorders the descriptors as "parameters"
        // closes; the difference between the two orders shows what moved.
        std::vector<std::string> before;
        for (const ParameterDescriptor& d : descriptors())
            before.emplace_back(d.name);
        LayoutReader::endElement(name);
        // When b, a becomes a, b, the name a is now at 0 and was at 1, and b the reverse, so both
        // are reported. A name enters moved_ only once it is out of place, so one that keeps its
        // place now can still be reported at a later close, but none is reported twice.
        for (std::size_t i = 0; i < descriptors().size(); ++i) {
            const std::string n = descriptors()[i].name;
            if (n == before[i] || !moved_.insert(n).second)
                continue;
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
            findings_.push_back(std::move(f));
        }
    }

private:
    // The field's size counts the terminating zero: with a field of 8, a text of 7 bytes fits and
    // one of 8 is reported as longer than 7.
    void checkLength(long line, const char* what, const char* text, std::size_t field) {
        const std::size_t length = std::strlen(text);
        if (length >= field)
            report(line, std::string(what) + " is " + std::to_string(length) +
                             " characters, longer than its field of " + std::to_string(field - 1) +
                             ": it is cut");
    }

    void checkParameter(long line, const char** attributes) {
        const char* nameText = attribute(attributes, "name");
        const std::string label = "parameter " + quoted(nameText ? nameText : "");
        for (const char* a : {"name", "label"})
            if (const char* v = attribute(attributes, a))
                checkLength(line, (std::string("parameter ") + a).c_str(), v,
                            ParameterDescriptor::TextSize);
        // An absent max counts as 1, so a min of "2" alone is compared with 1. A value that is not
        // a number empties its slot, and the comparison below is then left out instead of being
        // made against a default.
        std::optional<double> range[2] = {0.0, 1.0};
        const char* const rangeNames[2] = {"min", "max"};
        for (const char* a : {"min", "max", "default", "step"}) {
            const char* v = attribute(attributes, a);
            if (!v)
                continue;
            const std::optional<double> number = wholeNumber(v);
            if (!number)
                report(line, label + " " + a + " " + quoted(v) + " is not a number");
            for (int k = 0; k < 2; ++k)
                if (std::strcmp(a, rangeNames[k]) == 0)
                    range[k] = number;
        }
        if (range[0] && range[1] && *range[0] > *range[1])
            report(line, label + " min " + attribute(attributes, "min") + " is above its max " +
                             (attribute(attributes, "max") ? attribute(attributes, "max") : "1"));
    }

    // A negative id means that no bitmap of this name is known at this point of the stream.
    void checkTemplate(long line, const char** attributes) {
        const char* background = attribute(attributes, "background");
        if (background && bitmapId(background) < 0)
            report(line, "template background names undeclared bitmap " + quoted(background));
    }

    void checkControl(long line, const char* kind, const char** attributes) {
        const char* nameText = attribute(attributes, "name");
        const std::string name = nameText ? nameText : "";
        const std::string label = "control " + quoted(name);
        checkLength(line, "control kind", kind, ControlRecord::KindSize);
        if (!isControlKind(kind))
            report(line, label + ": unknown control kind " + quoted(kind));
        if (const char* size = attribute(attributes, "size")) {
            if (!integerList(size, 4))
                report(line, label + " size " + quoted(size) +
                                 " is not four whole numbers left,top,width,height");
        } else {
            report(line, label + " has no \"size\"");
        }
        if (const char* fontSize = attribute(attributes, "fontsize"))
            if (!integerList(fontSize, 1))
                report(line, label + " fontsize " + quoted(fontSize) + " is not a whole number");
        // Pairs each attribute with the size of the field it has to fit, so that one loop measures
        // them all.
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
        // An empty value counts as no bitmap and is passed over.
        for (const char* a : {"background", "handle"}) {
            const char* v = attribute(attributes, a);
            if (v && *v && bitmapId(v) < 0)
                report(line, label + " " + a + " names undeclared bitmap " + quoted(v));
        }
        // A descriptor can be found by name while its index is still negative, so an undeclared
        // parameter and one used too early get separate messages.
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
        copyBounded(key, name.c_str());
        // Controls without a name share the empty key, so a second one in the document counts as a
        // repeat. The map keeps the first line, and a third control of the same name is again
        // reported against the first.
        const auto earlier = controlLines_.find(key);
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
    // The stream line at which the current document begins; the basis for documentLine.
    long firstLine_ = 1;
    // Stream lines of the current document's controls, by name as cut to the record's field.
    std::map<std::string, long> controlLines_;
    // The line each open element of the stream started at, innermost last.
    std::vector<long> openLines_;
    // Depth of the reader's stack when the current document began.
    std::size_t baseDepth_ = 0;
    std::size_t elements_ = 0;
    // Where each parameter was first defined, as a finding whose message is still empty;
    // endElement copies it and fills that in. The line is converted when stored, because
    // firstLine_ may belong to another document by the time it is used.
    std::map<std::string, Finding> parameterLines_;
    // Names already reported as out of place, over all documents.
    std::set<std::string> moved_;
};

} // namespace

// A kind missing from this list is reported by checkControl as unknown, so the list has to follow
// the control factory.
bool isControlKind(const char* kind) {
    static const char* const kinds[] = {"dial",           "knob",           "knob_log",
                                        "button",         "button_old",     "LED",
                                        "kickButton_old", "kickbutton",     "display",
                                        "edit",           "OptionMenu",     "HorizontalSlider",
                                        "HSlider",        "VerticalSlider", "VSlider",
                                        "AboutBox",       "MeterLED",       "MeterAnalog",
                                        "MovieBitmap",    "AnimKnob",       "User"};
    for (const char* k : kinds)
        if (equalNoCase(kind, k))
            return true;
    return false;
}

CheckResult checkLayouts(const std::vector<std::string>& files,
                         const std::optional<LayoutKey>& key) {
    CheckResult result;
    std::vector<Finding>& findings = result.findings;
    // One checker serves the whole list, so that a later document can refer to bitmaps and
    // parameters of an earlier one.
    Checker checker(findings);
    for (const std::string& file : files) {
        // The limit applies to the bytes on disk, before decryption, so the stored form has one of
        // its own.
        const std::size_t limit = key ? MaxStoredLayoutBytes : LayoutReader::MaxDocumentBytes;
        const FileBytes bytes = readFile(file, limit);
        // A file refused here or in the tests below is skipped before beginDocument, and the
        // reader's stream stays as the previous document left it.
        if (!bytes.ok()) {
            findings.push_back({file, 0, "cannot be read: " + bytes.error});
            continue;
        }
        if (bytes.bytes.size() > limit) {
            findings.push_back(
                {file, 0, "longer than the " + std::to_string(limit) + " bytes an editor reads"});
            continue;
        }
        std::string text;
        if (key) {
            text = decryptLayout(bytes.bytes, *key);
            if (!isLayoutText(text)) {
                findings.push_back({file, 0,
                                    "not a stored layout under this key: a wrong key, or a "
                                    "document's text (check that without --key)"});
                continue;
            }
            // isLayoutText has shown that only zeros follow the first zero, so this drops just the
            // block fill: 41 characters in 48 bytes become 41. Without a zero the length stays as
            // it is.
            text.resize(std::strlen(text.c_str()));
        } else if (looksStored(bytes.bytes)) {
            findings.push_back({file, 0,
                                "looks like a stored (encrypted) layout: check it with --key "
                                "and the key file it was encrypted with"});
            continue;
        } else {
            text = bytes.bytes;
        }
        // Marks where this document's findings begin, for the test for an empty document and for
        // the sort.
        const std::size_t first = findings.size();
        checker.beginDocument(file);
        // Must run before the parse: XML allows a declaration only at the very start, and this
        // text is read inside an element already open.
        if (const std::optional<long> declaration = blankXmlDeclaration(text))
            findings.push_back({file, *declaration,
                                "an XML declaration: a layout document has none (an editor "
                                "reads it inside an element of its own), remove it"});
        try {
            checker.parse(text);
            checker.endDocument();
            // Reached only when the parse did not throw, so a syntax error is not reported a
            // second time as a cut.
            if (const std::optional<long> cut = cutInsideToken(text))
                findings.push_back(
                    {file, *cut, "the document ends inside the tag or comment that starts here"});
        } catch (const LayoutError& e) {
            // The error's line counts through the stream and is converted while firstLine_ still
            // belongs to this document.
            findings.push_back({file, checker.documentLine(e.line()), e.message()});
            checker.restarted();
        } catch (const std::exception& e) {
            findings.push_back({file, 0, e.what()});
            checker.restarted();
        }
        // A document of blanks and comments parses without an error and is caught here. One that
        // already has a finding is not also called empty, so a lone XML declaration is reported
        // once.
        if (checker.elements() == 0 && findings.size() == first)
            findings.push_back({file, 0, "an empty document: no element in it"});
        result.controls += checker.controls().size();
        // Parameters are reported when their element closes; a file's findings go in line order.
        std::stable_sort(findings.begin() + std::ptrdiff_t(first), findings.end(),
                         [](const Finding& a, const Finding& b) { return a.line < b.line; });
    }
    // Taken once after the loop, since these totals are for the whole stream, whereas controls are
    // added up document by document.
    result.bitmaps = checker.bitmaps().size();
    result.parameters = checker.descriptors().size();
    return result;
}

} // namespace kyxlayout
